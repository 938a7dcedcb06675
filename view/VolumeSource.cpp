#include "VolumeSource.h"

#include <algorithm>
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
      imageBytes_(geometry.imageSectors * kSectorBytes), mapping_(geometry), cache_(cacheBytes) {}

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

std::unique_ptr<ArrayReader> VolumeSource::TakeReader() {
    {
        const std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            std::unique_ptr<ArrayReader> reader = std::move(pool_.back());
            pool_.pop_back();
            return reader;
        }
    }
    return std::make_unique<ArrayReader>(geometry_, devices_);
}

void VolumeSource::GiveBack(std::unique_ptr<ArrayReader> reader) {
    const std::lock_guard lock(poolMutex_);
    pool_.push_back(std::move(reader));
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
        if (device == nullptr)
            break;
        span = SpanRead{};
        device->ReadSpan(place.memberSector, count, buffer + (at - firstSector) * kSectorBytes,
                         span);
        if (!span.unreadable.empty() || span.presentSectors != count)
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
    // almost every range.
    for (std::uint64_t at = firstSector; at < endSector;) {
        const SectorPlace place = mapping_.Locate(at);
        if (devices_[static_cast<std::size_t>(place.member)] == nullptr)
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
    std::unique_ptr<ArrayReader> reader = TakeReader();
    ArrayRead read = reader->Read(firstSector, sectorCount, buffer);
    GiveBack(std::move(reader));
    result.memberFaults.insert(result.memberFaults.end(), read.memberFaults.begin(),
                               read.memberFaults.end());
    return std::move(read.lost);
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
