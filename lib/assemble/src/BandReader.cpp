/*
 * Streams the members band by band, with one thread per present slot, into two band buffers used
 * in turn: band b goes into buffer b % 2. Place works out where each band lies on every member and
 * at what offset in the buffer, and both the threads and Take compute it the same way.
 * bandsReleased_ and each stream's bandsRead, guarded by mutex_, hand buffers between the threads
 * and the walk. A thread fills band b only after Take(b - 1), and Take(b) returns only once every
 * present thread has read band b.
 */
#include "orvane/assemble/BandReader.h"

#include <algorithm>

namespace orvane {

BandReader::BandReader(const std::vector<const MemberDevice*>& devices, const ArrayMapping& mapping,
                       std::uint64_t firstRow, std::uint64_t rowCount, std::uint32_t rowsPerBand)
    : mapping_(mapping), firstRow_(firstRow), rowCount_(rowCount), rowsPerBand_(rowsPerBand),
      bandCount_((rowCount + rowsPerBand - 1) / rowsPerBand), streams_(devices.size()) {
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        streams_[slot].device = devices[slot];
    }
    // The largest band: a full one, or for spans the one that reaches furthest into a
    // member; every band of a span of members holds at most rowsPerBand blocks.
    std::size_t bandSectors = 0;
    // A linear array's band needs only one member's share; other levels need a share for each
    // present member.
    if (mapping.Geometry().level == ArrayLevel::Linear) {
        bandSectors = std::size_t{rowsPerBand} * mapping.RowHeight();
    } else {
        for (const MemberStream& stream : streams_) {
            bandSectors +=
                stream.device != nullptr ? std::size_t{rowsPerBand} * mapping.RowHeight() : 0;
        }
    }
    for (auto& buffer : buffers_) {
        buffer = std::make_unique_for_overwrite<std::byte[]>(bandSectors * kSectorBytes);
    }
    try {
        for (std::size_t slot = 0; slot < streams_.size(); ++slot) {
            if (streams_[slot].device != nullptr) {
                streams_[slot].thread = std::thread([this, slot] { ReadMember(slot); });
            }
        }
    } catch (...) {
        // A joinable std::thread destroyed during unwinding would call std::terminate, so the
        // started threads are joined before rethrowing.
        StopThreads(); // the destructor does not run for a half-built reader
        throw;
    }
}

BandReader::~BandReader() {
    StopThreads();
}

void BandReader::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (MemberStream& stream : streams_) {
        if (stream.thread.joinable()) {
            stream.thread.join();
        }
    }
}

BandReader::Placement BandReader::Place(std::uint64_t index) const {
    Placement placement;
    placement.firstRow = firstRow_ + index * rowsPerBand_;
    // The last band takes only the rows left, so it may be shorter than rowsPerBand.
    placement.rowCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(rowsPerBand_, firstRow_ + rowCount_ - placement.firstRow));
    std::size_t offset = 0;
    for (std::size_t slot = 0; slot < streams_.size(); ++slot) {
        if (streams_[slot].device == nullptr) {
            continue;
        }
        const MemberSpan span =
            mapping_.BandSpan(static_cast<int>(slot), placement.firstRow, placement.rowCount);
        placement.spans[slot] = span;
        // Present slots are packed one after another in slot order; absent slots take no room.
        placement.offsets[slot] = offset;
        offset += span.sectorCount;
    }
    return placement;
}

void BandReader::ReadMember(std::size_t slot) {
    MemberStream& stream = streams_[slot];
    for (std::uint64_t band = 0; band < bandCount_; ++band) {
        {
            // Band b goes into the buffer that band b - 2 used: wait until the walk is done
            // with that one.
            std::unique_lock lock(mutex_);
            // bandsReleased_ starts at 0, so bands 0 and 1 are read at once, and band 2 waits for
            // Take(1).
            changed_.wait(lock, [&] { return stopping_ || band < bandsReleased_ + 2; });
            if (stopping_) {
                return;
            }
        }
        const Placement placement = Place(band);
        const MemberSpan& span = placement.spans[slot];
        // The read record alternates with the buffer, so the record Take hands out for band b is
        // not rewritten until band b + 2.
        SpanRead& read = stream.reads[band % 2];
        read.sectorCount = 0;
        read.presentSectors = 0;
        read.unreadable.clear();
        read.faults.clear();
        // A member with nothing in this band still marks it read, so Take does not wait on it.
        if (span.sectorCount > 0) {
            stream.device->ReadSpan(
                span.firstSector, static_cast<std::uint32_t>(span.sectorCount),
                buffers_[band % 2].get() + placement.offsets[slot] * kSectorBytes, read);
        }
        {
            std::lock_guard lock(mutex_);
            stream.bandsRead = band + 1;
        }
        changed_.notify_all();
    }
}

Band BandReader::Take(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    // Taking band index frees the buffer of index - 1, which the threads then fill with band index
    // + 1.
    bandsReleased_ = index;
    changed_.notify_all();
    changed_.wait(lock, [&] {
        return std::all_of(streams_.begin(), streams_.end(), [&](const MemberStream& stream) {
            return stream.device == nullptr || stream.bandsRead > index;
        });
    });
    const Placement placement = Place(index);
    Band band;
    band.firstRow = placement.firstRow;
    band.rowCount = placement.rowCount;
    for (std::size_t slot = 0; slot < streams_.size(); ++slot) {
        const MemberStream& stream = streams_[slot];
        // A slot with no device or an empty span stays null in the band.
        if (stream.device != nullptr && placement.spans[slot].sectorCount > 0) {
            band.data[slot] = buffers_[index % 2].get() + placement.offsets[slot] * kSectorBytes;
            band.firstSector[slot] = placement.spans[slot].firstSector;
            band.reads[slot] = &stream.reads[index % 2];
        }
    }
    return band;
}

} // namespace orvane
