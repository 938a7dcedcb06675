#include "VolumeSource.h"

#include <algorithm>
#include <cstring>

namespace orvane::view {

namespace {

// The cache holds the image in pieces of this size: small enough that a random 4 KiB read
// costs little more than itself, large enough that a file system's neighbouring metadata
// reads meet in one piece.
constexpr std::uint64_t kPieceSectors = 32;
constexpr std::uint64_t kPieceBytes = kPieceSectors * kSectorBytes;
// Reads of this size and more are sequential copying: they go straight to the members
// without passing through (and flushing) the cache.
constexpr std::size_t kStraightBytes = 4 * kPieceBytes;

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
    const std::size_t faultsBefore = result.memberFaults.size();
    piece->lost = ReadRange(index * kPieceSectors, kPieceSectors, piece->bytes.get(), result);
    // A piece with unreadable member sectors is not kept: a disk that failed once may
    // deliver on the next try, and each try is reported.
    if (result.memberFaults.size() == faultsBefore)
        cache_.Insert(index, piece);
    return piece;
}

std::vector<SectorRange> VolumeSource::ReadRange(std::uint64_t firstSector,
                                                 std::uint64_t sectorCount, std::byte* buffer,
                                                 VolumeRead& result) {
    // Straight from the member into the buffer while every data block reads whole from its
    // first copy (the engine's mapping says where); the reader assembles the rest: absent
    // members, unreadable sectors, the image's end.
    const std::uint64_t end = firstSector + sectorCount;
    std::uint64_t at = firstSector;
    SpanRead span;
    while (at < end && at < mapping_.Geometry().imageSectors) {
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
    if (at == end)
        return {};
    std::unique_ptr<ArrayReader> reader = TakeReader();
    ArrayRead read = reader->Read(at, end - at, buffer + (at - firstSector) * kSectorBytes);
    GiveBack(std::move(reader));
    result.memberFaults.insert(result.memberFaults.end(), read.memberFaults.begin(),
                               read.memberFaults.end());
    return std::move(read.lost);
}

VolumeRead VolumeSource::Read(std::uint64_t offset, std::size_t length, std::byte* buffer) {
    VolumeRead result;
    if (length >= kStraightBytes && offset % kSectorBytes == 0 && length % kSectorBytes == 0) {
        result.lost = ReadRange(offset / kSectorBytes, length / kSectorBytes, buffer, result);
        return result;
    }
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
