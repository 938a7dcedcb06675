#include "orvane/view/VolumeSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace orvane::view {

namespace {

// The cache holds assembled parts of the image (rebuilt from the other members, or holding
// lost sectors) in pieces of this size: a file system's neighbouring metadata reads meet in
// one piece, and a random 4 KiB read rebuilds little more than itself. What reads straight
// from a member is not kept here: the system's page cache keeps the member's sectors.
constexpr std::uint64_t kPieceSectors = 64;
constexpr std::uint64_t kPieceBytes = kPieceSectors * kSectorBytes;

void AddRange(std::vector<SectorRange>& ranges, std::uint64_t start, std::uint64_t count) {
    if (!ranges.empty() && ranges.back().start + ranges.back().count == start)
        ranges.back().count += count;
    else
        ranges.push_back(SectorRange{start, count});
}

} // namespace

VolumeSource::VolumeSource(const ArrayGeometry& geometry, std::vector<const MemberDevice*> devices,
                           std::uint64_t cacheBytes)
    : geometry_(geometry), devices_(std::move(devices)),
      imageBytes_(geometry.imageSectors * kSectorBytes), mapping_(geometry), cache_(cacheBytes),
      failedFor_(devices_.size(), std::chrono::steady_clock::duration::zero()) {}

bool VolumeSource::AllMembersPresent() const {
    return std::ranges::none_of(devices_,
                                [](const MemberDevice* device) { return device == nullptr; });
}

bool VolumeSource::AnyMemberInMemory() const {
    return std::ranges::any_of(devices_, [](const MemberDevice* device) {
        struct statfs info {};
        return device != nullptr && ::statfs(device->Path().c_str(), &info) == 0 &&
               info.f_type == TMPFS_MAGIC;
    });
}

std::unique_ptr<ArrayReader> VolumeSource::TakeReader(SlotMask absent) {
    {
        const std::lock_guard lock(poolMutex_);
        for (auto it = pool_.begin(); it != pool_.end(); ++it) {
            if (it->first == absent) {
                std::unique_ptr<ArrayReader> reader = std::move(it->second);
                pool_.erase(it);
                return reader;
            }
        }
    }
    std::vector<const MemberDevice*> devices = devices_;
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        if ((absent >> slot & 1) != 0)
            devices[slot] = nullptr;
    }
    return std::make_unique<ArrayReader>(geometry_, std::move(devices));
}

void VolumeSource::GiveBack(SlotMask absent, std::unique_ptr<ArrayReader> reader) {
    const std::lock_guard lock(poolMutex_);
    pool_.emplace_back(absent, std::move(reader));
}

void VolumeSource::NoteRead(int slot, bool good, std::chrono::steady_clock::duration took,
                            VolumeRead* result) {
    const SlotMask bit = SlotMask{1} << slot;
    const std::lock_guard lock(healthMutex_);
    auto& failedFor = failedFor_[static_cast<std::size_t>(slot)];
    if (good) {
        failedFor = std::chrono::steady_clock::duration::zero();
        failing_.fetch_and(~bit, std::memory_order_acq_rel);
        return;
    }
    failing_.fetch_or(bit, std::memory_order_acq_rel);
    failedFor += took;
    if (failedFor < kGoneAfterFailing || (Gone() & bit) != 0)
        return;
    gone_.fetch_or(bit, std::memory_order_acq_rel);
    if (result != nullptr)
        result->notes.push_back(
            "member " + std::to_string(slot + 1) + " (" +
            devices_[static_cast<std::size_t>(slot)]->Path() + "): its failed reads took " +
            std::to_string(kGoneAfterFailing.count()) +
            " s with no good read in between; it counts as gone and is not read any more");
}

std::vector<SectorRange> VolumeSource::ReadWithout(SlotMask absent, std::uint64_t firstSector,
                                                   std::uint64_t sectorCount, std::byte* buffer,
                                                   VolumeRead& result) {
    std::unique_ptr<ArrayReader> reader = TakeReader(absent);
    ArrayRead read = reader->Read(firstSector, sectorCount, buffer);
    GiveBack(absent, std::move(reader));
    result.memberFaults.insert(result.memberFaults.end(), read.memberFaults.begin(),
                               read.memberFaults.end());
    return std::move(read.lost);
}

std::shared_ptr<const CachedPiece> VolumeSource::Piece(std::uint64_t index, VolumeRead& result) {
    if (std::shared_ptr<const CachedPiece> cached = cache_.Find(index))
        return cached;
    std::shared_ptr<CachedPiece> piece = cache_.Spare();
    if (!piece) {
        piece = std::make_shared<CachedPiece>();
        piece->bytes = std::make_unique_for_overwrite<std::byte[]>(kPieceBytes);
        piece->size = kPieceBytes;
    }
    piece->lost = ReadRange(index * kPieceSectors, kPieceSectors, piece->bytes.get(), result);
    // Kept even when a member failed on the way: what a dying disk would not give once is not
    // asked of it again on every read nearby, and the view answers the same each time.
    cache_.Insert(index, piece);
    return piece;
}

std::uint64_t VolumeSource::ReadStraight(std::uint64_t firstSector, std::uint64_t endSector,
                                         std::byte* buffer) {
    // Each data block from its first copy (the engine's mapping says where), while it reads
    // whole: not absent, no unreadable sector, not past the member's or the image's end.
    const std::uint64_t end = std::min(endSector, mapping_.Geometry().imageSectors);
    SpanRead span;
    std::uint64_t at = firstSector;
    while (at < end) {
        const SectorPlace place = mapping_.Locate(at);
        const MemberDevice* device = devices_[static_cast<std::size_t>(place.member)];
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(place.sectorsLeftInBlock, end - at));
        // A member gone or failing is left to ReadRange, which asks it once and rebuilds.
        if (device == nullptr || ((Gone() | Failing()) >> place.member & 1) != 0)
            break;
        span = SpanRead{};
        const auto start = std::chrono::steady_clock::now();
        device->ReadSpan(place.memberSector, count, buffer + (at - firstSector) * kSectorBytes,
                         span);
        const bool good = span.unreadable.empty() && !span.gone;
        NoteRead(place.member, good, std::chrono::steady_clock::now() - start, nullptr);
        if (!good || span.presentSectors != count)
            break;
        at += count;
    }
    return at;
}

bool VolumeSource::MoveStraight(std::uint64_t offset, std::size_t length, int pipeFd) {
    if (offset % kSectorBytes != 0 || length % kSectorBytes != 0)
        return false;
    const std::uint64_t firstSector = offset / kSectorBytes;
    const std::uint64_t endSector = firstSector + length / kSectorBytes;
    if (endSector > mapping_.Geometry().imageSectors)
        return false;
    // An absent member is found before anything is moved: a degraded array meets one in
    // almost every range. A member gone or failing is read the careful way, never twice.
    const SlotMask careful = Gone() | Failing();
    for (std::uint64_t at = firstSector; at < endSector;) {
        const SectorPlace place = mapping_.Locate(at);
        if (devices_[static_cast<std::size_t>(place.member)] == nullptr ||
            (careful >> place.member & 1) != 0)
            return false;
        at += place.sectorsLeftInBlock;
    }
    for (std::uint64_t at = firstSector; at < endSector;) {
        const SectorPlace place = mapping_.Locate(at);
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(place.sectorsLeftInBlock, endSector - at));
        if (!devices_[static_cast<std::size_t>(place.member)]->SpliceSpan(place.memberSector, count,
                                                                          pipeFd))
            return false;
        at += count;
    }
    return true;
}

std::vector<SectorRange> VolumeSource::ReadRange(std::uint64_t firstSector,
                                                 std::uint64_t sectorCount, std::byte* buffer,
                                                 VolumeRead& result) {
    // Each data block from its first copy in one large read, as the walk's first pass reads
    // it. What does not read whole is done again below through the row assembly: without the
    // member that failed (rebuilt at once, that member not asked again), or as the engine
    // reads it where nothing failed (past the member's end).
    struct Redo {
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        int failed = -1; // the slot whose read failed, or -1
    };
    std::vector<Redo> redo;
    const auto addRedo = [&redo](std::uint64_t start, std::uint64_t count, int failed) {
        if (!redo.empty() && redo.back().failed == failed &&
            redo.back().start + redo.back().count == start)
            redo.back().count += count;
        else
            redo.push_back({start, count, failed});
    };
    const std::uint64_t end = firstSector + sectorCount;
    const std::uint64_t imageEnd = std::min(end, mapping_.Geometry().imageSectors);
    // Where a member is absent or gone, the rows are assembled whole, each member read once.
    const SlotMask gone = Gone();
    for (std::uint64_t at = firstSector; at < imageEnd;) {
        const SectorPlace place = mapping_.Locate(at);
        if (devices_[static_cast<std::size_t>(place.member)] == nullptr ||
            (gone >> place.member & 1) != 0)
            return ReadWithout(gone, firstSector, sectorCount, buffer, result);
        at += place.sectorsLeftInBlock;
    }
    SpanRead span;
    for (std::uint64_t at = firstSector; at < imageEnd;) {
        const SectorPlace place = mapping_.Locate(at);
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(place.sectorsLeftInBlock, imageEnd - at));
        const MemberDevice* device = devices_[static_cast<std::size_t>(place.member)];
        span = SpanRead{};
        const auto start = std::chrono::steady_clock::now();
        device->ReadSpan(place.memberSector, count, buffer + (at - firstSector) * kSectorBytes,
                         span);
        const bool good = span.unreadable.empty() && !span.gone;
        NoteRead(place.member, good, std::chrono::steady_clock::now() - start, &result);
        result.memberFaults.insert(result.memberFaults.end(), span.faults.begin(),
                                   span.faults.end());
        if (!good)
            addRedo(at, count, place.member);
        else if (span.presentSectors != count)
            addRedo(at, count, -1);
        at += count;
    }
    if (imageEnd < end)
        std::memset(buffer + (std::max(imageEnd, firstSector) - firstSector) * kSectorBytes, 0,
                    (end - std::max(imageEnd, firstSector)) * kSectorBytes);

    std::vector<SectorRange> lost;
    for (const Redo& range : redo) {
        std::byte* into = buffer + (range.start - firstSector) * kSectorBytes;
        if (range.failed < 0) {
            for (const SectorRange& part :
                 ReadWithout(Gone(), range.start, range.count, into, result))
                AddRange(lost, part.start, part.count);
            continue;
        }
        const SlotMask without = Gone() | SlotMask{1} << range.failed;
        for (const SectorRange& part :
             ReadWithout(without, range.start, range.count, into, result)) {
            // Nothing else holds these: the failing member itself is asked, block by block
            // past its failing sectors (unless it is gone by now).
            for (const SectorRange& left :
                 ReadWithout(Gone(), part.start, part.count,
                             buffer + (part.start - firstSector) * kSectorBytes, result))
                AddRange(lost, left.start, left.count);
        }
    }
    return lost;
}

VolumeRead VolumeSource::Read(std::uint64_t offset, std::size_t length, std::byte* buffer) {
    VolumeRead result;
    const bool whole = offset % kSectorBytes == 0 && length % kSectorBytes == 0;
    const std::uint64_t firstSector = offset / kSectorBytes;
    const std::uint64_t endSector = firstSector + length / kSectorBytes;
    if (whole && length > kPieceBytes) {
        // Copying: straight, and what needs assembling is assembled once, not cached.
        result.lost = ReadRange(firstSector, endSector - firstSector, buffer, result);
        return result;
    }
    // A small read: what was assembled before comes from the cache; otherwise straight from
    // the member when it reads whole, else assembled through the cache.
    bool cached = false;
    for (std::uint64_t index = offset / kPieceBytes; index * kPieceBytes < offset + length; ++index)
        cached = cached || cache_.Contains(index);
    if (whole && !cached && ReadStraight(firstSector, endSector, buffer) == endSector)
        return result;
    const std::uint64_t end = offset + length;
    for (std::uint64_t at = offset; at < end;) {
        const std::uint64_t index = at / kPieceBytes;
        const std::uint64_t pieceStart = index * kPieceBytes;
        const std::uint64_t n = std::min(end, pieceStart + kPieceBytes) - at;
        const std::shared_ptr<const CachedPiece> piece = Piece(index, result);
        std::memcpy(buffer + (at - offset), piece->bytes.get() + (at - pieceStart), n);
        const std::uint64_t firstSector = at / kSectorBytes;
        const std::uint64_t endSector = (at + n + kSectorBytes - 1) / kSectorBytes;
        for (const SectorRange& lost : piece->lost) {
            const std::uint64_t from = std::max(lost.start, firstSector);
            const std::uint64_t to = std::min(lost.start + lost.count, endSector);
            if (from < to)
                AddRange(result.lost, from, to - from);
        }
        at += n;
    }
    return result;
}

} // namespace orvane::view
