#include "StripeWalker.h"

#include "BandReader.h"
#include "MemberDevice.h"
#include "ParityXor.h"
#include "RowOrder.h"
#include "SectorReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace orvane {

namespace {

// Each member is read in spans of at least this many bytes: a band of whole rows. Large
// enough for sequential disk reads; small enough that the two spans of every member stay in
// the processor's cache on their way from the page cache to the output (measured: 1 MiB
// spans walk a 4 GiB cached array about 8 % faster than 2 MiB spans).
constexpr std::size_t kSpanTargetBytes = std::size_t{1} << 20;

std::uint32_t RowsPerBand(std::uint32_t blockSectors, std::uint64_t rowCount) {
    const std::size_t blockBytes = std::size_t{blockSectors} * kSectorBytes;
    const std::uint64_t rows = (kSpanTargetBytes + blockBytes - 1) / blockBytes;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, rowCount));
}

// One walk over the bands the reader delivers. Keeps the running figures and the scratch
// space of one row: the rebuilt block of the absent member.
class Walk {
public:
    Walk(ArrangementJob& job, ChunkSink& sink, ProgressSink& progress, WalkReport& report,
         int blankSlot)
        : job_(job), sink_(sink), progress_(progress), report_(report), blankSlot_(blankSlot),
          memberCount_(job.memberCount), blockSectors_(job.blockSectors),
          totalBytes_(job.TotalBytes()),
          rebuilt_(blankSlot >= 0 ? std::size_t{job.blockSectors} * kSectorBytes : 0) {}

    // The top of a row: the stop flag, then the sink's BeginRow(). False when the walk must
    // end (report_.end says why).
    bool BeginRow();

    // Walks every row of the band, whose first row has begun already; false when the walk
    // must end (report_.end says why).
    bool WalkBand(const Band& band);

private:
    bool WalkRow(const Band& band, std::uint64_t rowIndex, std::uint32_t rowInBand);
    void RebuildBlankBlock(const Band& band, std::uint32_t rowSector);
    void RepairBlock(const Band& band, int slot, std::uint32_t rowSector);
    bool CopyBlock(const std::byte* block);
    void NoteLost(std::uint32_t sectorInBlock);
    void NoteFault(const MemberFault& fault);
    // The slots other than `slot` and the absent one, whose blocks XOR to `slot`'s block.
    int CollectOthers(const Band& band, int slot, std::uint32_t rowSector,
                      const std::byte** sources) const;

    ArrangementJob& job_;
    ChunkSink& sink_;
    ProgressSink& progress_;
    WalkReport& report_;
    const int blankSlot_;
    const int memberCount_;
    const std::uint32_t blockSectors_;
    const std::int64_t totalBytes_;
    std::vector<std::byte> rebuilt_;
    std::vector<std::uint32_t> rebuiltLost_; // sectors of rebuilt_ that could not be rebuilt
    std::vector<std::uint32_t> blockLost_;   // lost sectors of the block being copied
};

bool Walk::BeginRow() {
    if (job_.stopRequested.load(std::memory_order_relaxed) != 0) {
        report_.end = WalkEnd::Stopped;
        return false;
    }
    if (!sink_.BeginRow()) {
        report_.end = WalkEnd::SinkDeclined;
        return false;
    }
    return true;
}

bool Walk::WalkBand(const Band& band) {
    for (const SpanRead* read : band.reads) {
        if (read == nullptr) {
            continue;
        }
        for (const MemberFault& fault : read->faults) {
            NoteFault(fault);
        }
    }
    for (std::uint32_t row = 0; row < band.rowCount; ++row) {
        if (row > 0 && !BeginRow()) {
            return false;
        }
        if (!WalkRow(band, band.firstRow + row, row)) {
            report_.end = WalkEnd::WriteFailed;
            return false;
        }
    }
    return true;
}

bool Walk::WalkRow(const Band& band, std::uint64_t rowIndex, std::uint32_t rowInBand) {
    const RowPlan plan = PlanRow(job_.raidLevel, job_.parityLayout, memberCount_, rowIndex);
    // The row's first sector within each member's span.
    const std::uint32_t rowSector = rowInBand * blockSectors_;
    if (blankSlot_ >= 0 && blankSlot_ != plan.paritySlot) {
        RebuildBlankBlock(band, rowSector);
    }
    for (int k = 0; k < plan.dataCount; ++k) {
        const int slot = plan.dataSlots[k];
        blockLost_.clear();
        const std::byte* block = nullptr;
        if (slot == blankSlot_) {
            block = rebuilt_.data();
            blockLost_ = rebuiltLost_;
        } else {
            if (band.reads[slot]->HasUnreadableIn(rowSector, blockSectors_)) {
                RepairBlock(band, slot, rowSector);
            }
            block = band.data[slot] + std::size_t{rowSector} * kSectorBytes;
        }
        if (!CopyBlock(block)) {
            return false;
        }
    }
    return true;
}

int Walk::CollectOthers(const Band& band, int slot, std::uint32_t rowSector,
                        const std::byte** sources) const {
    int count = 0;
    for (int other = 0; other < memberCount_; ++other) {
        if (other != slot && other != blankSlot_) {
            sources[count++] = band.data[other] + std::size_t{rowSector} * kSectorBytes;
        }
    }
    return count;
}

// The absent member's block is the XOR of the same block of every other member, parity
// included. A sector that some member could not deliver cannot be rebuilt: it stays zeros.
void Walk::RebuildBlankBlock(const Band& band, std::uint32_t rowSector) {
    const std::byte* sources[kMaxMembers];
    const int count = CollectOthers(band, blankSlot_, rowSector, sources);
    XorSources(rebuilt_.data(), sources, count, rebuilt_.size());
    rebuiltLost_.clear();
    bool anyFault = false;
    for (int slot = 0; slot < memberCount_; ++slot) {
        anyFault = anyFault || (band.reads[slot] != nullptr &&
                                band.reads[slot]->HasUnreadableIn(rowSector, blockSectors_));
    }
    if (!anyFault) {
        return;
    }
    for (std::uint32_t s = 0; s < blockSectors_; ++s) {
        for (int slot = 0; slot < memberCount_; ++slot) {
            if (band.reads[slot] != nullptr && band.reads[slot]->IsUnreadable(rowSector + s)) {
                std::memset(rebuilt_.data() + std::size_t{s} * kSectorBytes, 0, kSectorBytes);
                rebuiltLost_.push_back(s);
                break;
            }
        }
    }
}

// A data block with unreadable sectors (already zeros). On a complete RAID 5 array each such
// sector is rebuilt from the other members when all of them hold that sector; the rest are
// lost and stay zeros.
void Walk::RepairBlock(const Band& band, int slot, std::uint32_t rowSector) {
    const SpanRead& read = *band.reads[slot];
    std::byte* block = band.data[slot] + std::size_t{rowSector} * kSectorBytes;
    for (std::uint32_t s = 0; s < blockSectors_; ++s) {
        if (!read.IsUnreadable(rowSector + s)) {
            continue;
        }
        bool rebuildable = job_.raidLevel == 1 && blankSlot_ < 0;
        for (int other = 0; rebuildable && other < memberCount_; ++other) {
            rebuildable = other == slot || band.reads[other]->IsReadable(rowSector + s);
        }
        if (!rebuildable) {
            blockLost_.push_back(s);
            continue;
        }
        const std::byte* sources[kMaxMembers];
        const int count = CollectOthers(band, slot, rowSector + s, sources);
        XorSources(block + std::size_t{s} * kSectorBytes, sources, count, kSectorBytes);
        ++report_.sectorsRecovered;
    }
}

// A run that continues the member's last run (it crossed a band boundary) extends it.
void Walk::NoteFault(const MemberFault& fault) {
    auto& faults = report_.memberFaults;
    for (auto it = faults.rbegin(); it != faults.rend() && it - faults.rbegin() < kMaxMembers;
         ++it) {
        if (it->slot == fault.slot) {
            if (it->firstSector + it->sectorCount == fault.firstSector &&
                it->reason == fault.reason) {
                it->sectorCount += fault.sectorCount;
                return;
            }
            break;
        }
    }
    if (faults.size() < WalkReport::kMaxMemberFaults) {
        faults.push_back(fault);
    }
}

void Walk::NoteLost(std::uint32_t sectorInBlock) {
    // Image sector: the block starts at byte bytesCopied of the arrangement file.
    const std::uint64_t sector =
        static_cast<std::uint64_t>(report_.bytesCopied) / kSectorBytes + sectorInBlock;
    ++report_.sectorsLost;
    auto& ranges = report_.lostRanges;
    if (!ranges.empty() && ranges.back().start + ranges.back().count == sector) {
        ++ranges.back().count;
    } else {
        ranges.push_back(SectorRange{sector, 1});
    }
}

bool Walk::CopyBlock(const std::byte* block) {
    for (std::uint32_t s : blockLost_) {
        NoteLost(s);
    }
    for (std::uint32_t at = 0; at < blockSectors_;) {
        const std::uint32_t sectors = ChunkSectorsAt(blockSectors_, at);
        const std::size_t bytes = std::size_t{sectors} * kSectorBytes;
        if (!sink_.WriteChunk(block + std::size_t{at} * kSectorBytes, bytes)) {
            return false;
        }
        report_.bytesCopied += static_cast<std::int64_t>(bytes);
        progress_.ShowBytesCopied(report_.bytesCopied);
        at += sectors;
    }
    progress_.ShowPercent(
        totalBytes_ > 0 ? static_cast<int>(report_.bytesCopied * 100 / totalBytes_) : 0);
    return true;
}

// The absent RAID 5 slot, or -1. RAID 0 has none (the front ends refuse one).
int BlankSlot(const ArrangementJob& job) {
    for (int slot = 0; slot < job.memberCount; ++slot) {
        if (job.members[slot] == kBlankMember) {
            return slot;
        }
    }
    return -1;
}

std::string CheckGeometry(const ArrangementJob& job, int blankSlot) {
    if (job.memberCount < 2 || job.memberCount > kMaxMembers) {
        return "the array must have 2 to 32 members";
    }
    if (job.blockSectors == 0 || job.blockSectors % 8 != 0) {
        return "the block size must be a non-zero multiple of 8 sectors";
    }
    if (job.raidLevel != 1 && blankSlot >= 0) {
        return "a RAID 0 array cannot be rebuilt without member " + std::to_string(blankSlot + 1);
    }
    return {};
}

} // namespace

WalkReport WalkStripes(ArrangementJob& job, ChunkSink& sink, ProgressSink& progress) {
    WalkReport report;
    const int blankSlot = BlankSlot(job);
    report.error = CheckGeometry(job, blankSlot);
    if (!report.error.empty()) {
        report.end = WalkEnd::OpenFailed;
        sink.Finish();
        return report;
    }
    std::vector<MemberDevice> devices(job.memberCount);
    std::vector<const MemberDevice*> slots(job.memberCount, nullptr);
    for (int slot = 0; slot < job.memberCount; ++slot) {
        if (slot == blankSlot) {
            continue;
        }
        const std::string& path = job.DevicePath(job.members[slot]);
        const std::string reason = devices[slot].Open(path, slot);
        if (!reason.empty()) {
            report.end = WalkEnd::OpenFailed;
            report.error =
                "Cannot open member " + std::to_string(slot + 1) + " (" + path + "): " + reason;
            sink.Finish();
            return report;
        }
        slots[slot] = &devices[slot];
    }

    const std::uint64_t rowCount =
        WalkedRowCount(job.dataStartSector, job.blockSectors, job.memberSectors);
    if (rowCount > 0) {
        try {
            BandReader reader(slots, job.dataStartSector, job.blockSectors, rowCount,
                              RowsPerBand(job.blockSectors, rowCount));
            Walk walk(job, sink, progress, report, blankSlot);
            try {
                // A band is taken only after its first row has begun: taking it hands the
                // previous band's buffers back to the readers, and the sink may point into
                // them until then.
                for (std::uint64_t band = 0; band < reader.BandCount(); ++band) {
                    if (!walk.BeginRow() || !walk.WalkBand(reader.Take(band))) {
                        break;
                    }
                }
            } catch (const std::exception& error) {
                // The lost-range list could not get its memory.
                report.end = WalkEnd::OpenFailed;
                report.error =
                    std::string("Out of memory while walking the array: ") + error.what();
            }
            // The sink lets go of the last row's bytes while the buffers still exist.
            sink.Finish();
            return report;
        } catch (const std::exception& error) {
            // The system could not give the reader its buffers or threads: no row was walked.
            report.end = WalkEnd::OpenFailed;
            report.error =
                std::string("Out of memory or threads while reading the members: ") + error.what();
        }
    }
    sink.Finish();
    return report;
}

void RebuildChunk(const ArrangementJob& job, std::byte* buffer, std::uint64_t sector,
                  std::uint32_t sectorCount, int parityIndex) {
    // The XOR of every present member, parity included, is the absent member's chunk,
    // whichever slot holds parity in this row.
    static_cast<void>(parityIndex);
    const std::size_t bytes = std::size_t{sectorCount} * kSectorBytes;
    std::vector<std::byte> scratch(bytes);
    std::memset(buffer, 0, bytes);
    for (int slot = 0; slot < job.memberCount; ++slot) {
        if (job.members[slot] == kBlankMember) {
            continue;
        }
        std::fill(scratch.begin(), scratch.end(), std::byte{0});
        ReadSectors(job.DevicePath(job.members[slot]), sector, sectorCount, scratch.data());
        const std::byte* sources[] = {buffer, scratch.data()};
        XorSources(buffer, sources, 2, bytes);
    }
}

} // namespace orvane
