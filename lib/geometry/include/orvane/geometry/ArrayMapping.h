#pragma once

#include "orvane/geometry/ArrayGeometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orvane {

// Where one copy of a data block lies in a row: on which member, which of that member's
// blocks in the row's window (RAID 10 near and offset rows are several blocks high), and for
// far copies how many copy sections further on.
struct BlockCopy {
    std::uint8_t member = 0;
    std::uint8_t blockInRow = 0;
    std::uint8_t farCopy = 0;
    friend bool operator==(const BlockCopy&, const BlockCopy&) = default;
};

// How the blocks of one row hold the array's data and its redundancy.
enum class Redundancy : std::uint8_t {
    None,    // RAID 0, spans
    Parity,  // RAID 4/5: P is the XOR of the row's data blocks
    ParityQ, // RAID 6: P, and Q = sum of g^i x D_i over GF(2^8)
    Copies,  // RAID 1/10: every block has copyCount copies
};

// One row: its data blocks in logical order, and where their redundancy is.
struct RowPlan {
    Redundancy redundancy = Redundancy::None;
    int dataCount = 0;
    int copyCount = 1;
    // Sectors of each data block (the block size; a span's last piece of a member is shorter).
    std::uint32_t blockSectors = 0;
    int pMember = -1; // Parity, ParityQ: member of the row's P block
    int qMember = -1; // ParityQ: member of the row's Q block
    // dataCount x copyCount entries, the copies of data block d at d x copyCount; copy 0 is
    // the one read first. Point into the mapping, valid while it lives.
    const BlockCopy* copies = nullptr;
    // ParityQ: the exponent i of data block d's coefficient g^i in Q.
    const std::uint8_t* qIndex = nullptr;

    const BlockCopy& Copy(int data, int copy) const { return copies[data * copyCount + copy]; }
    int DataMember(int data) const { return Copy(data, 0).member; }
};

// A run of member sectors.
struct MemberSpan {
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
};

// Where one image sector lies, with its redundancy partners.
struct SectorPlace {
    std::uint64_t row = 0;
    int dataIndex = 0; // the block's place among the row's data blocks
    std::uint32_t sectorInBlock = 0;
    std::uint32_t sectorsLeftInBlock = 0; // this sector and the ones after it in the block
    int member = 0;                       // the copy read first
    std::uint64_t memberSector = 0;
    RowPlan plan;
    // Same sector offset within the row on the P and Q members (when the plan has them).
    std::uint64_t pSector = 0;
    std::uint64_t qSector = 0;
};

// The single mapping between the image and the members: which member sector holds an image
// sector, what the walk reads and rebuilds row by row. Built once from a valid geometry
// (ValidateGeometry), then read-only and safe to share between threads. A geometry of no
// members or of more than kMaxMembers, no more members than parity blocks, no block size or
// a RAID 10 without copies gives a mapping with no rows and no data blocks: nothing it
// answers reaches past the geometry's tables.
//
// A row is the unit of the walk: a window of RowHeight() sectors at the same offset of every
// member's data area that holds a whole number of data blocks with all their redundancy
// (far copies excepted: they lie whole sections further on). RAID 0/4/5/6, RAID 1, RAID 10 far:
// one block high. RAID 10 near with n copies over k members: n / gcd(n, k) blocks holding
// k / gcd(n, k) data blocks; offset with f copies: f blocks holding k data blocks. Spans: one
// member's block (the last of each member may be shorter).
//
// Delayed parity: row r is laid out as stripe r / parityDelay of the rotation; data still
// advances every row. With delay 2 and 4 members (left-symmetric) rows 0 and 1 keep P on
// member 3, rows 2 and 3 on member 2.
class ArrayMapping {
public:
    explicit ArrayMapping(const ArrayGeometry& geometry);

    const ArrayGeometry& Geometry() const { return geometry_; }
    std::uint64_t RowCount() const { return rowCount_; }
    // Sectors of a row's window on each member.
    std::uint32_t RowHeight() const { return rowHeight_; }
    // Image sectors a full row holds (not spans, whose rows differ).
    std::uint64_t RowDataSectors() const { return rowDataSectors_; }

    RowPlan Plan(std::uint64_t row) const;
    // First image sector of the row.
    std::uint64_t RowImageStart(std::uint64_t row) const;
    // Image sectors in the row: its data blocks, less what lies past the image's end.
    std::uint64_t RowImageSectors(std::uint64_t row) const;
    std::uint64_t RowOfImageSector(std::uint64_t imageSector) const;

    // The member's window in the row; sectorCount 0 when the row has nothing on it (spans).
    MemberSpan Window(std::uint64_t row, int member) const;
    // What the member holds of rows [firstRow, firstRow + rowCount): one contiguous span.
    MemberSpan BandSpan(int member, std::uint64_t firstRow, std::uint64_t rowCount) const;
    // Member sector of sector `offset` of a block copy in the row.
    std::uint64_t CopySector(std::uint64_t row, const BlockCopy& copy, std::uint32_t offset) const;

    SectorPlace Locate(std::uint64_t imageSector) const;

    // Whether every data block keeps a copy, or few enough of its row are absent for parity,
    // with the members of absentMask absent.
    bool Survives(MemberMask absentMask) const;

private:
    void BuildParityCycle();
    void BuildCopies();
    void BuildSpans();
    std::size_t CycleIndex(std::uint64_t row) const;
    bool IsMember(int member) const;
    // The member's extent; an empty one for a number that names no member.
    const MemberExtent& Extent(int member) const;
    int SpanMemberOfRow(std::uint64_t row) const;

    ArrayGeometry geometry_;
    std::uint32_t rowHeight_ = 0;
    std::uint64_t rowDataSectors_ = 0;
    std::uint64_t rowCount_ = 0;
    std::uint64_t farStrideRows_ = 0;
    int dataPerRow_ = 0;
    int copyCount_ = 1;
    Redundancy redundancy_ = Redundancy::None;
    // Parity layouts: one entry per stripe of the rotation's cycle; other levels: one entry.
    std::size_t cycleLength_ = 1;
    std::vector<BlockCopy> copies_;      // cycleLength_ x dataPerRow_ x copyCount_
    std::vector<std::uint8_t> qIndex_;   // cycleLength_ x dataPerRow_
    std::vector<std::array<int, 2>> pq_; // cycleLength_ entries: P and Q member
    // Spans: each member's first row and first image sector.
    std::vector<std::uint64_t> spanFirstRow_;
    std::vector<std::uint64_t> spanFirstImage_;
};

} // namespace orvane
