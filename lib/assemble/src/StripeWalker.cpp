#include "orvane/assemble/StripeWalker.h"

#include "orvane/assemble/BandReader.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/ParityXor.h"
#include "orvane/geometry/RowAssembler.h"
#include "orvane/geometry/RowOrder.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/io/MemberSet.h"
#include "orvane/io/SectorReader.h"
#include "orvane/posix/ShownText.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

namespace {

// Each member is read in spans of at least this many bytes: a band of whole rows. Large
// enough for sequential disk reads; small enough that the two spans of every member stay in
// the processor's cache on their way from the page cache to the output (measured: 1 MiB
// spans walk a 4 GiB cached array about 8 % faster than 2 MiB spans).
constexpr std::size_t kSpanTargetBytes = std::size_t{1} << 20;

std::uint32_t RowsPerBand(std::uint32_t rowHeight, std::uint64_t rowCount) {
    const std::size_t rowBytes = std::size_t{rowHeight} * kSectorBytes;
    const std::uint64_t rows = (kSpanTargetBytes + rowBytes - 1) / rowBytes;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, rowCount));
}

// The member blocks of one row of a band, for the row assembly: pointers into the band's
// spans, and far copies (which lie outside the band) read when the assembly asks for them.
class BandRowSource : public RowSource {
public:
    BandRowSource(const ArrayMapping& mapping, const std::vector<const MemberDevice*>& devices,
                  std::function<void(const MemberFault&)> noteFault)
        : mapping_(mapping), devices_(devices), noteFault_(std::move(noteFault)) {}

    void SetRow(const Band& band, std::uint64_t row) {
        band_ = &band;
        row_ = row;
        farUsed_ = 0;
    }

    BlockView Block(const BlockCopy& where, std::uint32_t first, std::uint32_t count) override {
        const int member = where.member;
        if (devices_[member] == nullptr) {
            return {};
        }
        if (where.farCopy != 0) {
            return ReadFar(where, first, count);
        }
        const std::uint64_t sector = mapping_.CopySector(row_, where, first);
        const std::size_t inSpan = sector - band_->firstSector[member];
        const SpanRead& read = *band_->reads[member];
        return {band_->data[member] + inSpan * kSectorBytes,
                read.unreadable.empty() ? nullptr : read.unreadable.data() + inSpan};
    }

private:
    struct FarRead {
        std::vector<std::byte> bytes;
        SpanRead read;
    };

    BlockView ReadFar(const BlockCopy& where, std::uint32_t first, std::uint32_t count) {
        if (farUsed_ == far_.size()) {
            far_.emplace_back();
        }
        FarRead& far = far_[farUsed_++];
        far.bytes.resize(std::size_t{count} * kSectorBytes);
        devices_[where.member]->ReadSpan(mapping_.CopySector(row_, where, first), count,
                                         far.bytes.data(), far.read);
        for (const MemberFault& fault : far.read.faults) {
            noteFault_(fault);
        }
        return {far.bytes.data(),
                far.read.unreadable.empty() ? nullptr : far.read.unreadable.data()};
    }

    const ArrayMapping& mapping_;
    const std::vector<const MemberDevice*>& devices_;
    std::function<void(const MemberFault&)> noteFault_;
    const Band* band_ = nullptr;
    std::uint64_t row_ = 0;
    std::deque<FarRead> far_; // stable addresses while a row is assembled
    std::size_t farUsed_ = 0;
};

// One walk over the bands the reader delivers. Keeps the running figures; the row assembly
// keeps the scratch space of one row.
class Walk {
public:
    Walk(ArrangementJob& job, const ArrayMapping& mapping,
         const std::vector<const MemberDevice*>& devices, ChunkSink& sink, ProgressSink& progress,
         WalkReport& report)
        : job_(job), mapping_(mapping), devices_(devices), sink_(sink), progress_(progress),
          report_(report), totalBytes_(job.TotalBytes()), absent_(job.AbsentMembers()),
          source_(mapping, devices, [this](const MemberFault& fault) { NoteFault(fault); }) {}

    // The top of a row: the stop flag, then the sink's BeginRow(). False when the walk must
    // end (report_.end says why).
    bool BeginRow();

    // A band as read, before any of it is written: the stop flag again (the readers stop
    // between reads, leaving the band unfinished), and members declared gone while it was
    // read. False when the walk must end there (report_.end says why).
    bool Admit(const Band& band);

    // Walks every row of the band, whose first row has begun already; false when the walk
    // must end (report_.end says why).
    bool WalkBand(const Band& band);

private:
    bool WalkRow(const Band& band, std::uint64_t row);
    bool CopyBlock(const std::byte* block, std::uint32_t sectors);
    void NoteLost(std::uint64_t imageSector, std::uint32_t count);
    void NoteFault(const MemberFault& fault);

    ArrangementJob& job_;
    const ArrayMapping& mapping_;
    const std::vector<const MemberDevice*>& devices_;
    ChunkSink& sink_;
    ProgressSink& progress_;
    WalkReport& report_;
    const std::int64_t totalBytes_;
    const MemberMask absent_;
    MemberMask gone_ = 0;
    int failingShown_ = -1;
    BandRowSource source_;
    RowAssembler assembler_;
};

bool Walk::BeginRow() {
    job_.WaitWhilePaused();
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

bool Walk::Admit(const Band& band) {
    if (job_.stopRequested.load(std::memory_order_relaxed) != 0) {
        report_.end = WalkEnd::Stopped;
        return false;
    }
    for (std::size_t slot = 0; slot < devices_.size() && slot < kMaxMembers; ++slot) {
        const MemberMask bit = MemberMask{1} << slot;
        const SpanRead* read = band.reads[slot];
        if (read == nullptr || !read->gone || (gone_ & bit) != 0) {
            continue;
        }
        gone_ |= bit;
        GoneMember member;
        member.slot = static_cast<int>(slot);
        member.devicePath = devices_[slot]->Path();
        member.reason = devices_[slot]->GoneReason();
        member.imageSector = static_cast<std::uint64_t>(report_.bytesCopied) / kSectorBytes;
        report_.goneMembers.push_back(member);
        const std::string without = ValidateGeometry(mapping_.Geometry(), absent_ | gone_);
        progress_.ShowMemberGone(member, without.empty());
        if (!without.empty()) {
            report_.end = WalkEnd::MemberGone;
            report_.error = "member " + std::to_string(slot + 1) + " (" +
                            posix::ShownName(member.devicePath) + ") is gone: " + member.reason +
                            "; " + without;
            return false;
        }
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
        if (!WalkRow(band, band.firstRow + row)) {
            report_.end = WalkEnd::WriteFailed;
            return false;
        }
    }
    return true;
}

bool Walk::WalkRow(const Band& band, std::uint64_t row) {
    const RowPlan plan = mapping_.Plan(row);
    const std::uint64_t imageStart = mapping_.RowImageStart(row);
    const std::uint64_t imageSectors = mapping_.RowImageSectors(row);
    const std::uint32_t block = plan.blockSectors;
    // The image may end inside the row: only its blocks are assembled and written.
    const auto blocks = static_cast<int>((imageSectors + block - 1) / block);
    const auto lastSectors =
        static_cast<std::uint32_t>(imageSectors - std::uint64_t(blocks - 1) * block);
    source_.SetRow(band, row);
    assembler_.Assemble(plan, source_, 0, blocks, 0, block, lastSectors);
    for (int d = 0; d < blocks; ++d) {
        const std::uint32_t sectors = d + 1 == blocks ? lastSectors : block;
        const std::uint64_t blockImageStart = imageStart + std::uint64_t(d) * block;
        for (const LostRun& lost : assembler_.Lost(d)) {
            NoteLost(blockImageStart + lost.first, lost.count);
        }
        if (!CopyBlock(assembler_.Data(d), sectors)) {
            return false;
        }
    }
    report_.sectorsRecovered += assembler_.Recovered();
    return true;
}

// A run that continues the member's last run (it crossed a band boundary) extends it.
void Walk::NoteFault(const MemberFault& fault) {
    if (fault.slot != failingShown_) {
        failingShown_ = fault.slot;
        progress_.ShowFailingMember(fault.slot, fault.devicePath);
    }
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

void Walk::NoteLost(std::uint64_t imageSector, std::uint32_t count) {
    sink_.NoteLost(SectorRange{imageSector, count});
    report_.sectorsLost += count;
    auto& ranges = report_.lostRanges;
    if (!ranges.empty() && ranges.back().start + ranges.back().count == imageSector) {
        ranges.back().count += count;
    } else {
        ranges.push_back(SectorRange{imageSector, count});
    }
}

bool Walk::CopyBlock(const std::byte* block, std::uint32_t sectors) {
    for (std::uint32_t at = 0; at < sectors;) {
        const std::uint32_t chunk = ChunkSectorsAt(sectors, at);
        const std::size_t bytes = std::size_t{chunk} * kSectorBytes;
        if (!sink_.WriteChunk(block + std::size_t{at} * kSectorBytes, bytes)) {
            return false;
        }
        report_.bytesCopied += static_cast<std::int64_t>(bytes);
        progress_.ShowBytesCopied(report_.bytesCopied);
        at += chunk;
    }
    progress_.ShowPercent(
        totalBytes_ > 0 ? static_cast<int>(report_.bytesCopied * 100 / totalBytes_) : 0);
    return true;
}

} // namespace

WalkReport WalkStripes(ArrangementJob& job, ChunkSink& sink, ProgressSink& progress) {
    WalkReport report;
    const ArrayGeometry geometry = job.Geometry();
    report.error = ValidateGeometry(geometry, job.AbsentMembers());
    if (!report.error.empty()) {
        report.end = WalkEnd::OpenFailed;
        sink.Finish();
        return report;
    }
    MemberSet members;
    report.error = members.Open(job, geometry);
    if (!report.error.empty()) {
        report.end = WalkEnd::OpenFailed;
        sink.Finish();
        return report;
    }

    const ArrayMapping mapping(geometry);
    const std::uint64_t rowCount = mapping.RowCount();
    const std::uint64_t firstRow = std::min(job.startRow, rowCount);
    report.bytesCopied = static_cast<std::int64_t>(
        (firstRow < rowCount ? mapping.RowImageStart(firstRow) : geometry.imageSectors) *
        kSectorBytes);
    if (firstRow < rowCount) {
        try {
            BandReader reader(members.Slots(), mapping, firstRow, rowCount - firstRow,
                              RowsPerBand(mapping.RowHeight(), rowCount - firstRow));
            Walk walk(job, mapping, members.Slots(), sink, progress, report);
            try {
                // A band is taken only after its first row has begun: taking it hands the
                // previous band's buffers back to the readers, and the sink may point into
                // them until then.
                for (std::uint64_t band = 0; band < reader.BandCount(); ++band) {
                    if (!walk.BeginRow()) {
                        break;
                    }
                    const Band taken = reader.Take(band);
                    if (!walk.Admit(taken) || !walk.WalkBand(taken)) {
                        break;
                    }
                }
            } catch (const std::exception& error) {
                // The lost-range list or the rebuild's scratch space could not get memory.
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
                  std::uint32_t sectorCount) {
    // The XOR of every present member, parity included, is the absent member's chunk,
    // whichever slot holds parity in this row.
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
