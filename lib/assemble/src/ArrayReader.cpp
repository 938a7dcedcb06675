/*
 * Serves random reads of the assembled image. Read walks the requested sectors row by row, takes
 * each row's plan from the mapping, and lets the RowAssembler build the wanted data blocks from a
 * Source that reads member blocks on demand. The Source writes the first copy of a wanted data
 * block straight into the caller's buffer. It also keeps every block it read for the current row,
 * so a block asked for again is not read twice. ReadBytes breaks any byte range into whole-sector
 * reads plus at most one cut sector at each end, and merges the partial results.
 */
#include "orvane/assemble/ArrayReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

namespace orvane {

namespace {

// Extends the last range when the new one begins exactly where it ends; callers add ranges in
// ascending order, so adjacent runs become one.
void AddRange(std::vector<SectorRange>& ranges, std::uint64_t start, std::uint64_t count) {
    if (!ranges.empty() && ranges.back().start + ranges.back().count == start) {
        ranges.back().count += count;
    } else {
        ranges.push_back(SectorRange{start, count});
    }
}

// A fault merges into any earlier fault of the same slot and reason that ends where it starts, not
// only the last one; otherwise it is appended in the order found.
void AddFault(std::vector<MemberFault>& faults, const MemberFault& fault) {
    for (MemberFault& known : faults) {
        if (known.slot == fault.slot && known.reason == fault.reason &&
            known.firstSector + known.sectorCount == fault.firstSector) {
            known.sectorCount += fault.sectorCount;
            return;
        }
    }
    faults.push_back(fault);
}

} // namespace

// Reads the blocks the assembly asks for, once per row. The wanted data blocks are read
// straight into the caller's buffer (where the assembly also rebuilds their unreadable
// sectors); parity, copies and the data blocks only needed for a rebuild into buffers of
// its own.
class ArrayReader::Source : public RowSource {
public:
    Source(const ArrayMapping& mapping, const std::vector<const MemberDevice*>& devices)
        : mapping_(mapping), devices_(devices) {}

    // into[d]: where sectors [first, first + count) of data block d go, or null.
    void SetRow(std::uint64_t row, const RowPlan& plan, std::byte* const* into, std::uint32_t first,
                std::uint32_t count, ArrayRead& result) {
        // Resetting used_ empties the row's cache, while the entries and their byte buffers stay
        // allocated for reuse in the next row.
        row_ = row;
        plan_ = &plan;
        into_ = into;
        first_ = first;
        count_ = count;
        used_ = 0;
        result_ = &result;
    }

    BlockView Block(const BlockCopy& where, std::uint32_t first, std::uint32_t count) override {
        const MemberDevice* device = devices_[where.member];
        // A slot with no device is not read and yields an empty view.
        if (device == nullptr) {
            return {};
        }
        // The same copy and sector range asked for again within the row returns the first read's
        // bytes and unreadable list.
        for (std::size_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[i];
            if (entry.where == where && entry.first == first && entry.count == count) {
                return View(entry);
            }
        }
        if (used_ == entries_.size()) {
            entries_.emplace_back();
        }
        Entry& entry = entries_[used_++];
        entry.where = where;
        entry.first = first;
        entry.count = count;
        entry.data = Destination(where, first, count);
        // Any other block, or a wanted block asked for with a different range, gets the entry's
        // own buffer, sized to count sectors.
        if (entry.data == nullptr) {
            entry.bytes.resize(std::size_t{count} * kSectorBytes);
            entry.data = entry.bytes.data();
        }
        device->ReadSpan(mapping_.CopySector(row_, where, first), count, entry.data, entry.read,
                         ReadMode::Exact);
        // Every fault of the read is folded into the result of the current Read call, merged with
        // runs already there.
        for (const MemberFault& fault : entry.read.faults) {
            AddFault(result_->memberFaults, fault);
        }
        return View(entry);
    }

private:
    struct Entry {
        BlockCopy where;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::byte* data = nullptr; // bytes, or the caller's buffer
        std::vector<std::byte> bytes;
        SpanRead read;
    };

    // The caller's buffer when `where` is the first copy of a wanted data block.
    std::byte* Destination(const BlockCopy& where, std::uint32_t first, std::uint32_t count) const {
        // Only a request for exactly the range SetRow named may land in the caller's buffer, since
        // into[d] has room for just those count sectors.
        if (first != first_ || count != count_) {
            return nullptr;
        }
        for (int d = 0; d < plan_->dataCount; ++d) {
            // Only copy 0 of a wanted block goes to the caller; other copies of the same data are
            // read into entry buffers.
            if (into_[d] != nullptr && plan_->Copy(d, 0) == where) {
                return into_[d];
            }
        }
        return nullptr;
    }

    static BlockView View(Entry& entry) {
        return {entry.data, entry.read.unreadable.empty() ? nullptr : entry.read.unreadable.data()};
    }

    const ArrayMapping& mapping_;
    const std::vector<const MemberDevice*>& devices_;
    std::uint64_t row_ = 0;
    const RowPlan* plan_ = nullptr;
    std::byte* const* into_ = nullptr;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
    ArrayRead* result_ = nullptr;
    std::deque<Entry> entries_; // stable addresses; reused from row to row
    std::size_t used_ = 0;
};

ArrayReader::ArrayReader(const ArrayGeometry& geometry, std::vector<const MemberDevice*> devices)
    : mapping_(geometry), devices_(std::move(devices)),
      source_(std::make_unique<Source>(mapping_, devices_)) {
    // Padding with nulls to memberCount lets Source index devices_ by any slot; Source holds a
    // reference to this vector, so it sees the resize.
    devices_.resize(static_cast<std::size_t>(geometry.memberCount), nullptr);
}

ArrayReader::~ArrayReader() = default;

ArrayRead ArrayReader::Read(std::uint64_t firstSector, std::uint64_t sectorCount,
                            std::byte* buffer) {
    ArrayRead result;
    const std::uint64_t image = ImageSectors();
    const std::uint64_t end = firstSector + sectorCount;
    // Only sectors below the image's end are assembled; the rest are zero-filled after the loop.
    const std::uint64_t dataEnd = std::min(end, image);
    std::array<std::byte*, kMaxMembers> into{};
    for (std::uint64_t s = firstSector; s < dataEnd;) {
        const std::uint64_t row = mapping_.RowOfImageSector(s);
        const RowPlan plan = mapping_.Plan(row);
        const std::uint64_t inRow = s - mapping_.RowImageStart(row);
        const std::uint64_t rowSectors = std::uint64_t{plan.blockSectors} * plan.dataCount;
        // A whole row wanted is assembled at once: each member block read once, however many
        // of its data blocks need rebuilding. Otherwise the data block s lies in.
        const bool wholeRow =
            inRow == 0 && s + rowSectors <= dataEnd && mapping_.RowImageSectors(row) == rowSectors;
        // Example: with 128-sector blocks and 3 data blocks, s at inRow 200 is not a whole row, so
        // firstData 1, offset 72 and count min(56, sectors left); s then advances 56 to the next
        // block boundary. A whole row takes count 128 for all 3 blocks and advances 384.
        const int firstData = wholeRow ? 0 : static_cast<int>(inRow / plan.blockSectors);
        const int endData = wholeRow ? plan.dataCount : firstData + 1;
        const auto offset = static_cast<std::uint32_t>(wholeRow ? 0 : inRow % plan.blockSectors);
        const auto count = static_cast<std::uint32_t>(
            wholeRow ? plan.blockSectors
                     : std::min<std::uint64_t>(plan.blockSectors - offset, dataEnd - s));
        into.fill(nullptr);
        for (int d = firstData; d < endData; ++d) {
            // Block d starts blockSectors x (d - firstData) sectors past s in the buffer; only a
            // whole row fills more than one entry.
            into[static_cast<std::size_t>(d)] =
                buffer + (s - firstSector + std::uint64_t{plan.blockSectors} * (d - firstData)) *
                             kSectorBytes;
        }
        source_->SetRow(row, plan, into.data(), offset, count, result);
        assembler_.Assemble(plan, *source_, firstData, endData, offset, count);
        for (int d = firstData; d < endData; ++d) {
            std::byte* target = into[static_cast<std::size_t>(d)];
            // The assembler may hand back bytes held outside the caller's buffer; those are copied
            // in.
            if (assembler_.Data(d) != target) {
                std::memcpy(target, assembler_.Data(d), std::size_t{count} * kSectorBytes);
            }
            // Lost runs are offsets within the block, so they are placed from the block's first
            // image sector, s - offset.
            const std::uint64_t blockStart =
                s - offset +
                std::uint64_t{plan.blockSectors} * static_cast<std::uint64_t>(d - firstData);
            for (const LostRun& lost : assembler_.Lost(d)) {
                AddRange(result.lost, blockStart + lost.first, lost.count);
            }
        }
        result.sectorsRecovered += assembler_.Recovered();
        s += std::uint64_t{count} * static_cast<std::uint64_t>(endData - firstData);
    }
    if (end > dataEnd) {
        // from is at least dataEnd, so only sectors past the image are cleared and none are
        // counted lost; a range that starts past the end is cleared whole.
        const std::uint64_t from = std::max(firstSector, dataEnd);
        std::memset(buffer + (from - firstSector) * kSectorBytes, 0, (end - from) * kSectorBytes);
    }
    return result;
}

ArrayRead ArrayReader::ReadBytes(std::uint64_t offset, std::size_t length, std::byte* buffer) {
    ArrayRead result;
    if (length == 0) {
        return result;
    }
    const std::uint64_t first = offset / kSectorBytes;
    const std::uint64_t last = (offset + length - 1) / kSectorBytes;
    // Whole sectors go straight into the caller's buffer; a sector cut by the range's start
    // or end is read into our own and copied in part.
    const auto merge = [&result](ArrayRead part) {
        // Parts arrive in ascending sector order, so their lost ranges still merge with the
        // earlier ones.
        for (const SectorRange& range : part.lost) {
            AddRange(result.lost, range.start, range.count);
        }
        result.sectorsRecovered += part.sectorsRecovered;
        for (const MemberFault& fault : part.memberFaults) {
            AddFault(result.memberFaults, fault);
        }
    };
    edge_.resize(kSectorBytes);
    std::uint64_t sector = first;
    std::size_t done = 0;
    // Example: offset 1000 and length 1100 cut sector 1 (24 bytes from byte 488), read sectors 2
    // and 3 whole, then take the first 52 bytes of sector 4.
    while (sector <= last) {
        const std::size_t inSector = (offset + done) % kSectorBytes;
        const std::size_t left = length - done;
        if (inSector == 0 && left >= kSectorBytes) {
            const std::uint64_t whole = left / kSectorBytes;
            merge(Read(sector, whole, buffer + done));
            sector += whole;
            done += whole * kSectorBytes;
            continue;
        }
        // A cut sector is read whole into edge_, and only the wanted bytes are copied out.
        merge(Read(sector, 1, edge_.data()));
        const std::size_t n = std::min(kSectorBytes - inSector, left);
        std::memcpy(buffer + done, edge_.data() + inSector, n);
        done += n;
        ++sector;
    }
    return result;
}

} // namespace orvane
