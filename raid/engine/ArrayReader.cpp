/*
 * Reads sector or byte ranges of the assembled array image. Read splits a range into pieces of one
 * data block each. ArrayMapping gives each piece's row and position, the assembler rebuilds the
 * block from member copies that Source fetches, and the bytes are copied out. Lost runs are merged
 * into image ranges, and recovered sectors are summed. Sectors past the image's end come back as
 * zeros. ReadBytes lays byte offsets over Read, passing partial sectors through a one-sector edge
 * buffer. Source keeps the reads of the current row, so a block span asked for twice in one row is
 * read once, and member faults from each read are merged into the result.
 */
#include "ArrayReader.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace orvane {

namespace {

void AddRange(std::vector<SectorRange>& ranges, std::uint64_t start, std::uint64_t count) {
    // Merges only with the last range: {100, 8} then (108, 4) gives {100, 12}; a gap or an earlier
    // start adds a new range.
    if (!ranges.empty() && ranges.back().start + ranges.back().count == start) {
        ranges.back().count += count;
    } else {
        ranges.push_back(SectorRange{start, count});
    }
}

void AddFault(std::vector<MemberFault>& faults, const MemberFault& fault) {
    for (MemberFault& known : faults) {
        // Unlike AddRange, this searches every known fault for one of the same slot and reason
        // that ends where the new one starts.
        if (known.slot == fault.slot && known.reason == fault.reason &&
            known.firstSector + known.sectorCount == fault.firstSector) {
            known.sectorCount += fault.sectorCount;
            return;
        }
    }
    faults.push_back(fault);
}

} // namespace

// Reads the blocks the assembly asks for, once per row.
class ArrayReader::Source : public RowSource {
public:
    Source(const ArrayMapping& mapping, const std::vector<const MemberDevice*>& devices)
        : mapping_(mapping), devices_(devices) {}

    void SetRow(std::uint64_t row, ArrayRead& result) {
        // Resetting used_ limits the cache to one row; the entries' memory is reused for the next
        // row.
        row_ = row;
        used_ = 0;
        result_ = &result;
    }

    BlockView Block(const BlockCopy& where, std::uint32_t first, std::uint32_t count) override {
        const MemberDevice* device = devices_[where.member];
        // A slot with no device gives an empty view.
        if (device == nullptr) {
            return {};
        }
        // A linear search among this row's entries returns the same bytes for a repeated request
        // without reading again.
        for (std::size_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[i];
            if (entry.where == where && entry.first == first && entry.count == count) {
                return View(entry);
            }
        }
        // The deque grows only when every entry is in use, and emplace_back keeps existing entries
        // at their addresses, which views returned earlier in the row point into.
        if (used_ == entries_.size()) {
            entries_.emplace_back();
        }
        Entry& entry = entries_[used_++];
        entry.where = where;
        entry.first = first;
        entry.count = count;
        entry.bytes.resize(std::size_t{count} * kSectorBytes);
        device->ReadSpan(mapping_.CopySector(row_, where, first), count, entry.bytes.data(),
                         entry.read, ReadMode::Exact);
        // Faults are merged into the result of the current Read call, which SetRow pointed result_
        // at.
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
        std::vector<std::byte> bytes;
        SpanRead read;
    };

    static BlockView View(Entry& entry) {
        // The unreadable pointer is null when the read found no unreadable sectors.
        return {entry.bytes.data(),
                entry.read.unreadable.empty() ? nullptr : entry.read.unreadable.data()};
    }

    const ArrayMapping& mapping_;
    const std::vector<const MemberDevice*>& devices_;
    std::uint64_t row_ = 0;
    ArrayRead* result_ = nullptr;
    std::deque<Entry> entries_; // stable addresses; reused from row to row
    std::size_t used_ = 0;
};

ArrayReader::ArrayReader(const ArrayGeometry& geometry, std::vector<const MemberDevice*> devices)
    : mapping_(geometry), devices_(std::move(devices)),
      source_(std::make_unique<Source>(mapping_, devices_)) {
    // Slots the caller did not supply are padded with nullptr up to memberCount. Source holds a
    // reference to this same vector, so it sees the padding.
    devices_.resize(static_cast<std::size_t>(geometry.memberCount), nullptr);
}

ArrayReader::~ArrayReader() = default;

ArrayRead ArrayReader::Read(std::uint64_t firstSector, std::uint64_t sectorCount,
                            std::byte* buffer) {
    ArrayRead result;
    const std::uint64_t image = ImageSectors();
    const std::uint64_t end = firstSector + sectorCount;
    // The range is clipped to the image; the part beyond it is zero-filled after the loop.
    const std::uint64_t dataEnd = std::min(end, image);
    for (std::uint64_t s = firstSector; s < dataEnd;) {
        const std::uint64_t row = mapping_.RowOfImageSector(s);
        const RowPlan plan = mapping_.Plan(row);
        const std::uint64_t inRow = s - mapping_.RowImageStart(row);
        // With 128-sector blocks and inRow 300: data block 2, offset 44, count at most 84, fewer
        // if the range ends sooner.
        const auto data = static_cast<int>(inRow / plan.blockSectors);
        const auto offset = static_cast<std::uint32_t>(inRow % plan.blockSectors);
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(plan.blockSectors - offset, dataEnd - s));
        source_->SetRow(row, result);
        // Only data block `data` is assembled, for sectors offset to offset + count.
        assembler_.Assemble(plan, *source_, data, data + 1, offset, count);
        std::memcpy(buffer + (s - firstSector) * kSectorBytes, assembler_.Data(data),
                    std::size_t{count} * kSectorBytes);
        // Lost runs count from the block's first sector, so they are shifted to image sectors from
        // here.
        const std::uint64_t blockStart = s - offset;
        for (const LostRun& lost : assembler_.Lost(data)) {
            AddRange(result.lost, blockStart + lost.first, lost.count);
        }
        result.sectorsRecovered += assembler_.Recovered();
        s += count;
    }
    if (end > dataEnd) {
        // Taking the max covers a request that starts past the end: image 1000, sectors 990 to
        // 1010 zeroes the last 10.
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
    // Offset 700, length 1000 touches sectors 1 to 3.
    const std::uint64_t first = offset / kSectorBytes;
    const std::uint64_t last = (offset + length - 1) / kSectorBytes;
    // Whole sectors go straight into the caller's buffer; a sector cut by the range's start
    // or end is read into our own and copied in part.
    const auto merge = [&result](ArrayRead part) {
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
    while (sector <= last) {
        // Offset 700, length 1000: sector 1 has inSector 188, so 324 bytes come through edge_.
        // Sector 2 is whole (676 left) and is read straight into the buffer. Sector 3 supplies the
        // last 164 bytes through edge_.
        const std::size_t inSector = (offset + done) % kSectorBytes;
        const std::size_t left = length - done;
        if (inSector == 0 && left >= kSectorBytes) {
            const std::uint64_t whole = left / kSectorBytes;
            merge(Read(sector, whole, buffer + done));
            sector += whole;
            done += whole * kSectorBytes;
            continue;
        }
        merge(Read(sector, 1, edge_.data()));
        const std::size_t n = std::min(kSectorBytes - inSector, left);
        std::memcpy(buffer + done, edge_.data() + inSector, n);
        done += n;
        ++sector;
    }
    return result;
}

} // namespace orvane
