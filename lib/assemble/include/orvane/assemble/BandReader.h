#pragma once

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/io/MemberDevice.h"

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
    // Per slot: the span's bytes, the member sector they start at, and what the read found;
    // null for the absent slot and for a member the band has nothing on (spans). The walk may
    // change the bytes in place (a recovered or zeroed sector) until it takes the next band.
    std::array<std::byte*, kMaxMembers> data{};
    std::array<std::uint64_t, kMaxMembers> firstSector{};
    std::array<const SpanRead*, kMaxMembers> reads{};
};

// Reads the members band after band, one thread per member, so that every member streams
// sequentially and in parallel with the others while the walk works on the previous band.
// What each member holds of a band's rows comes from the mapping (ArrayMapping::BandSpan).
//
// Two buffers: the threads fill band b + 1 while the walk holds band b. Memory is twice the
// largest band's spans (rowsPerBand x RowHeight() x 512 bytes per present member; a span of
// members needs only one member's share), whatever the size of the array.
class BandReader {
public:
    // devices: one entry per slot, null for an absent slot; they and the mapping must outlive
    // the reader. Reads rows [firstRow, firstRow + rowCount).
    // Throws std::bad_alloc or std::system_error when the buffers or threads cannot be had.
    BandReader(const std::vector<const MemberDevice*>& devices, const ArrayMapping& mapping,
               std::uint64_t firstRow, std::uint64_t rowCount, std::uint32_t rowsPerBand);
    BandReader(const BandReader&) = delete;
    BandReader& operator=(const BandReader&) = delete;
    // Stops the threads after their current read and waits for them.
    ~BandReader();

    std::uint64_t BandCount() const { return bandCount_; }

    // Waits until band `index` is read and returns it. Bands are taken in order, 0, 1, 2 ...;
    // taking a band hands the buffers of the one before back to the reading threads.
    Band Take(std::uint64_t index);

private:
    struct MemberStream {
        const MemberDevice* device = nullptr;
        std::array<SpanRead, 2> reads;
        std::uint64_t bandsRead = 0; // guarded by mutex_
        std::thread thread;
    };
    // Where band `index` lies on each member: its span and its place in the band's buffer.
    struct Placement {
        std::uint64_t firstRow = 0;
        std::uint32_t rowCount = 0;
        std::array<MemberSpan, kMaxMembers> spans{};
        std::array<std::size_t, kMaxMembers> offsets{}; // sectors into the buffer
    };

    Placement Place(std::uint64_t index) const;
    void ReadMember(std::size_t slot);
    void StopThreads();

    const ArrayMapping& mapping_;
    std::uint64_t firstRow_;
    std::uint64_t rowCount_;
    std::uint32_t rowsPerBand_;
    std::uint64_t bandCount_;
    // Filled completely by every span read, so never initialised.
    std::array<std::unique_ptr<std::byte[]>, 2> buffers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t bandsReleased_ = 0; // bands the walk is done with
    bool stopping_ = false;
    std::vector<MemberStream> streams_;
};

} // namespace orvane
