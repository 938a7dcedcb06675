#pragma once

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/RowSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

// A run of sectors of one data block, counted from the block's first sector.
struct LostRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const LostRun&, const LostRun&) = default;
};

// Turns one row's member blocks into its data blocks, in logical order, rebuilding what the
// redundancy allows and listing the rest as lost. The one recovery path of the engine: the
// stripe walk and the random-access reader both assemble every row through it, so they
// agree to the byte and to the lost sector.
//
// Per sector offset of the row, with the erased blocks there (absent members, unreadable
// sectors, a member that ended early):
//   RAID 4/5  one erased data block is the XOR of P and the other data blocks;
//   RAID 6    one erased data block from P, or from Q when P is erased too; two from P and Q;
//   mirrors   each block from the first copy that reads;
//   otherwise the erased data sectors are lost: zeros, listed.
// A row with no erased data block costs nothing: its data blocks are the member blocks.
//
// Rebuilt sectors of a present member are written into that member's bytes (the source's
// buffers); blocks of an absent member go to the assembler's own buffers.
class RowAssembler {
public:
    // Assembles sectors [first, first + count) of data blocks [firstData, endData) of the row
    // the source serves. Of the last of them only the first lastCount sectors count (the
    // image ends there; default: all): lost and recovered sectors past them are not counted.
    void Assemble(const RowPlan& plan, RowSource& source, int firstData, int endData,
                  std::uint32_t first, std::uint32_t count, std::uint32_t lastCount = UINT32_MAX);

    // After Assemble, for data blocks it was asked for: the assembled sectors (valid until
    // the next Assemble and while the source's blocks live) ...
    const std::byte* Data(int data) const { return data_[data]; }
    // ... the lost sectors, ascending ...
    const std::vector<LostRun>& Lost(int data) const { return lost_[data]; }
    // ... and how many sectors of present members were unreadable and rebuilt.
    std::uint64_t Recovered() const { return recovered_; }

private:
    struct Run {
        std::uint32_t first;
        std::uint32_t count;
        std::uint64_t erased; // bit d: data block d; kP, kQ: the parity blocks
    };
    static constexpr std::uint64_t kP = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kQ = std::uint64_t{1} << 63;

    bool Wanted(int data) const { return data >= firstData_ && data < endData_; }
    // Sectors [0, n) of the assembled range of data block d that count.
    std::uint32_t Counted(int data) const { return data + 1 == endData_ ? lastCount_ : count_; }
    // Of a run of the assembled range, the sectors that count.
    std::uint32_t CountedOf(int data, std::uint32_t sector, std::uint32_t count) const;
    std::byte* Target(int data);
    std::byte* Scratch(std::vector<std::byte>& buffer);
    void AddLost(int data, std::uint32_t sector, std::uint32_t count);
    void FromParity(const RowPlan& plan, RowSource& source);
    void SolveRun(const RowPlan& plan, const Run& run);
    void FromCopies(const RowPlan& plan, RowSource& source, int data);
    std::vector<Run> ErasureRuns(int dataCount) const;

    int firstData_ = 0;
    int endData_ = 0;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t lastCount_ = 0;
    std::uint64_t recovered_ = 0;
    std::array<BlockView, kMaxMembers> views_{};
    BlockView p_{};
    BlockView q_{};
    std::array<const std::byte*, kMaxMembers> data_{};
    std::array<std::vector<LostRun>, kMaxMembers> lost_{};
    // Blocks of absent members, and work space for P and Q sums.
    std::array<std::vector<std::byte>, kMaxMembers> scratch_{};
    std::vector<std::byte> work1_;
    std::vector<std::byte> work2_;
    std::vector<std::uint8_t> pending_;
};

} // namespace orvane
