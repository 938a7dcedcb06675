/*
 * Reads the members ahead of the walk in bands of rowsPerBand rows. Each present member gets its
 * own thread and two buffers, used in turn. Take(index) tells the threads that the walk is done
 * with bands before index, then waits until every present member has read band index. Each band
 * goes into the buffer of the band two before it, so Take's pointers stay valid only until the
 * next Take. Calls must use rising indexes. The shared counters are guarded by mutex_ and
 * signalled through changed_.
 */
#include "BandReader.h"

#include <algorithm>

namespace orvane {

BandReader::BandReader(const std::vector<const MemberDevice*>& devices,
                       std::uint64_t dataStartSector, std::uint32_t blockSectors,
                       std::uint64_t rowCount, std::uint32_t rowsPerBand)
    : dataStartSector_(dataStartSector), blockSectors_(blockSectors), rowCount_(rowCount),
      rowsPerBand_(rowsPerBand), bandCount_((rowCount + rowsPerBand - 1) / rowsPerBand),
      streams_(devices.size()) {
    // Each row holds one block per member, so one member's band is rowsPerBand × blockSectors
    // sectors.
    const std::size_t spanBytes = std::size_t{rowsPerBand} * blockSectors * kSectorBytes;
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        MemberStream& stream = streams_[slot];
        stream.device = devices[slot];
        if (stream.device == nullptr) {
            continue;
        }
        for (auto& buffer : stream.buffers) {
            // The bytes start uninitialized; ReadSpan fills a buffer before Take hands it out.
            buffer = std::make_unique_for_overwrite<std::byte[]>(spanBytes);
        }
    }
    try {
        for (MemberStream& stream : streams_) {
            if (stream.device != nullptr) {
                // Threads keep &stream; streams_ is never resized after this, so the addresses
                // stay put.
                stream.thread = std::thread([this, &stream] { ReadMember(stream); });
            }
        }
    } catch (...) {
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
        // stopping_ is set under the lock so a thread cannot miss it between its check and its
        // wait.
        stopping_ = true;
    }
    changed_.notify_all();
    for (MemberStream& stream : streams_) {
        if (stream.thread.joinable()) {
            stream.thread.join();
        }
    }
}

void BandReader::ReadMember(MemberStream& stream) {
    for (std::uint64_t band = 0; band < bandCount_; ++band) {
        {
            // Band b goes into the buffer that band b - 2 used: wait until the walk is done
            // with that one.
            std::unique_lock lock(mutex_);
            // Bands 0 and 1 start at once; band 2 waits for Take(1).
            changed_.wait(lock, [&] { return stopping_ || band < bandsReleased_ + 2; });
            if (stopping_) {
                return;
            }
        }
        const std::uint64_t firstRow = band * rowsPerBand_;
        const auto rows =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerBand_, rowCount_ - firstRow));
        // Row r of a member starts at dataStartSector + r × blockSectors, since each row takes one
        // block per member.
        const std::uint64_t firstSector = dataStartSector_ + firstRow * blockSectors_;
        stream.device->ReadSpan(firstSector, rows * blockSectors_, stream.buffers[band % 2].get(),
                                stream.reads[band % 2]);
        {
            std::lock_guard lock(mutex_);
            // Updated under the lock so Take's wait sees it.
            stream.bandsRead = band + 1;
        }
        changed_.notify_all();
    }
}

Band BandReader::Take(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    // Setting the released count frees the buffer of band index - 1 for band index + 1.
    bandsReleased_ = index;
    changed_.notify_all();
    changed_.wait(lock, [&] {
        return std::all_of(streams_.begin(), streams_.end(), [&](const MemberStream& stream) {
            // Members without a device are skipped, so Take waits only for present ones.
            return stream.device == nullptr || stream.bandsRead > index;
        });
    });
    Band band;
    band.firstRow = index * rowsPerBand_;
    band.rowCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(rowsPerBand_, rowCount_ - band.firstRow));
    for (std::size_t slot = 0; slot < streams_.size(); ++slot) {
        MemberStream& stream = streams_[slot];
        if (stream.device != nullptr) {
            // The buffer stays valid until Take(index + 1) lets band index + 2 overwrite it.
            band.data[slot] = stream.buffers[index % 2].get();
            band.reads[slot] = &stream.reads[index % 2];
        }
    }
    return band;
}

} // namespace orvane
