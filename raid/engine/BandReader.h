#pragma once

#include "ArrangementJob.h"
#include "MemberDevice.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

// A band: a run of consecutive rows, read from every member in one span per member.
struct Band {
    std::uint64_t firstRow = 0;
    std::uint32_t rowCount = 0;
    // Per slot: the span's bytes (row k of the band starts k x blockSectors sectors in) and
    // what the read found; null for the absent slot. The walk may change the bytes in place
    // (a recovered or zeroed sector) until it takes the next band.
    std::array<std::byte*, kMaxMembers> data{};
    std::array<const SpanRead*, kMaxMembers> reads{};
};

// Reads the members band after band, one thread per member, so that every member streams
// sequentially and in parallel with the others while the walk works on the previous band.
//
// Two buffers per member: the threads fill band b + 1 while the walk holds band b. Memory is
// 2 x rowsPerBand x blockSectors x 512 bytes per member, whatever the size of the array.
class BandReader {
public:
    // devices: one entry per slot, null for the absent slot; they must outlive the reader.
    // Row k of the walk starts at member sector dataStartSector + k x blockSectors.
    BandReader(const std::vector<const MemberDevice*>& devices, std::uint64_t dataStartSector,
               std::uint32_t blockSectors, std::uint64_t rowCount, std::uint32_t rowsPerBand);
    BandReader(const BandReader&) = delete;
    BandReader& operator=(const BandReader&) = delete;
    // Throws std::bad_alloc or std::system_error when the buffers or threads cannot be had.
    // Stops the threads after their current read and waits for them.
    ~BandReader();

    std::uint64_t BandCount() const { return bandCount_; }

    // Waits until band `index` is read and returns it. Bands are taken in order, 0, 1, 2 ...;
    // taking a band hands the buffers of the one before back to the reading threads.
    Band Take(std::uint64_t index);

private:
    struct MemberStream {
        const MemberDevice* device = nullptr;
        // Filled completely by every span read, so never initialised.
        std::array<std::unique_ptr<std::byte[]>, 2> buffers;
        std::array<SpanRead, 2> reads;
        std::uint64_t bandsRead = 0; // guarded by mutex_
        std::thread thread;
    };

    void ReadMember(MemberStream& stream);
    void StopThreads();

    std::uint64_t dataStartSector_;
    std::uint32_t blockSectors_;
    std::uint64_t rowCount_;
    std::uint32_t rowsPerBand_;
    std::uint64_t bandCount_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t bandsReleased_ = 0; // bands the walk is done with
    bool stopping_ = false;
    std::vector<MemberStream> streams_;
};

} // namespace orvane
