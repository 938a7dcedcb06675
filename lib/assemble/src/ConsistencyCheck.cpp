#include "orvane/assemble/ConsistencyCheck.h"

#include "orvane/assemble/BandReader.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/GaloisField.h"
#include "orvane/geometry/ParityXor.h"
#include "orvane/io/MemberSet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

namespace orvane {

namespace {

// Bytes of each member a band holds: as the walk reads, large sequential spans.
constexpr std::size_t kSpanTargetBytes = std::size_t{1} << 20;

// Whether every byte is zero: the first few looked at, then the rest compared with itself
// shifted by them (memcmp is the library's vectorised loop; a byte loop with an early exit
// is not vectorised, and made the check half as fast as a copy).
bool AllZero(const std::byte* bytes, std::size_t length) {
    constexpr std::size_t kHead = 16;
    if (length <= kHead) {
        return std::all_of(bytes, bytes + length, [](std::byte b) { return b == std::byte{0}; });
    }
    return std::all_of(bytes, bytes + kHead, [](std::byte b) { return b == std::byte{0}; }) &&
           std::memcmp(bytes, bytes + kHead, length - kHead) == 0;
}

// log to the base g = 2 in GF(2^8), for the ratio of the two syndromes.
class FieldLog {
public:
    FieldLog() {
        for (int e = 0; e < 255; ++e)
            log_[gf::PowerOfTwo(e)] = static_cast<std::uint8_t>(e);
    }
    int Of(std::uint8_t value) const { return log_[value]; }

private:
    std::array<std::uint8_t, 256> log_{};
};

// The one block a RAID 6 row's syndromes point at: -2 none (the row agrees), -1 no single
// block explains them, else the data block's index; kP or kQ for the parity blocks.
constexpr int kAgrees = -2;
constexpr int kUnexplained = -1;
constexpr int kP = 1000;
constexpr int kQ = 1001;

int LocateSingleBlock(const std::byte* dP, const std::byte* dQ, std::size_t length,
                      const RowPlan& plan, const FieldLog& log) {
    const bool pAgrees = AllZero(dP, length);
    const bool qAgrees = AllZero(dQ, length);
    if (pAgrees && qAgrees)
        return kAgrees;
    if (qAgrees)
        return kP;
    if (pAgrees)
        return kQ;
    // One data block D_z off by e: dP = e and dQ = g^z x e at every byte, so dQ / dP = g^z
    // wherever e is not zero, and both are zero where it is.
    std::optional<int> exponent;
    for (std::size_t i = 0; i < length; ++i) {
        const auto p = static_cast<std::uint8_t>(dP[i]);
        const auto q = static_cast<std::uint8_t>(dQ[i]);
        if (p == 0 && q == 0)
            continue;
        if (p == 0 || q == 0)
            return kUnexplained;
        const int z = (log.Of(q) - log.Of(p) + 255) % 255;
        if (exponent && *exponent != z)
            return kUnexplained;
        exponent = z;
    }
    for (int d = 0; d < plan.dataCount; ++d) {
        if (plan.qIndex[d] == *exponent)
            return d;
    }
    return kUnexplained;
}

class Check {
public:
    Check(const ArrayMapping& mapping, ProgressSink& progress, ConsistencyReport& report)
        : mapping_(mapping), progress_(progress), report_(report),
          blockBytes_(std::size_t{mapping.RowHeight()} * kSectorBytes), p_(blockBytes_),
          q_(blockBytes_) {}

    void Band(const orvane::Band& band) {
        for (std::uint32_t i = 0; i < band.rowCount; ++i)
            Row(band, band.firstRow + i);
        const std::uint64_t last = band.firstRow + band.rowCount - 1;
        report_.checkedSectors = mapping_.RowImageStart(last) + mapping_.RowImageSectors(last);
        progress_.ShowBytesCopied(static_cast<std::int64_t>(report_.checkedSectors * kSectorBytes));
    }

private:
    // The row's block on the member, in the band's buffer; null when the member could not
    // deliver a sector of it.
    const std::byte* Block(const orvane::Band& band, std::uint64_t row, int member) const {
        const MemberSpan window = mapping_.Window(row, member);
        const std::uint64_t offset = window.firstSector - band.firstSector[member];
        const SpanRead* read = band.reads[member];
        if (read != nullptr &&
            read->HasUnreadableIn(static_cast<std::uint32_t>(offset),
                                  static_cast<std::uint32_t>(window.sectorCount)))
            return nullptr;
        return band.data[member] + offset * kSectorBytes;
    }

    void Row(const orvane::Band& band, std::uint64_t row) {
        const RowPlan plan = mapping_.Plan(row);
        std::array<const std::byte*, kMaxMembers> data{};
        for (int d = 0; d < plan.dataCount; ++d) {
            data[d] = Block(band, row, plan.DataMember(d));
            if (data[d] == nullptr) {
                ++report_.rowsUnreadable;
                return;
            }
        }
        const std::byte* p = Block(band, row, plan.pMember);
        const std::byte* q = plan.qMember >= 0 ? Block(band, row, plan.qMember) : nullptr;
        if (p == nullptr || (plan.qMember >= 0 && q == nullptr)) {
            ++report_.rowsUnreadable;
            return;
        }
        ++report_.rowsChecked;

        // dP = P xor the data; for RAID 6 also dQ = Q xor the data's syndrome.
        std::array<const std::byte*, kMaxMembers + 1> sources{};
        std::copy(data.begin(), data.begin() + plan.dataCount, sources.begin());
        sources[plan.dataCount] = p;
        XorSources(p_.data(), sources.data(), plan.dataCount + 1, blockBytes_);
        int located = AllZero(p_.data(), blockBytes_) ? kAgrees : kUnexplained;
        if (plan.redundancy == Redundancy::ParityQ) {
            std::array<const std::byte*, 256> byIndex{};
            int count = 0;
            for (int d = 0; d < plan.dataCount; ++d) {
                byIndex[plan.qIndex[d]] = data[d];
                count = std::max(count, plan.qIndex[d] + 1);
            }
            gf::QSyndrome(q_.data(), byIndex.data(), count, blockBytes_);
            const std::byte* both[2] = {q_.data(), q};
            XorSources(q_.data(), both, 2, blockBytes_);
            located = LocateSingleBlock(p_.data(), q_.data(), blockBytes_, plan, log_);
        }
        if (located == kAgrees)
            return;

        ++report_.rowsInconsistent;
        const std::uint64_t start = mapping_.RowImageStart(row);
        const std::uint64_t count = mapping_.RowImageSectors(row);
        auto& ranges = report_.inconsistentRanges;
        if (!ranges.empty() && ranges.back().start + ranges.back().count == start)
            ranges.back().count += count;
        else
            ranges.push_back({start, count});

        int member = -1;
        if (plan.redundancy == Redundancy::ParityQ) {
            if (located == kP)
                member = plan.pMember;
            else if (located == kQ)
                member = plan.qMember;
            else if (located >= 0)
                member = plan.DataMember(located);
            else
                ++report_.rowsUnexplained;
        }
        if (member >= 0) {
            MemberBlame& blame = report_.blame[member];
            if (blame.rows == 0)
                blame.firstImageSector = start;
            blame.lastImageSector = start;
            ++blame.rows;
        }
    }

    const ArrayMapping& mapping_;
    ProgressSink& progress_;
    ConsistencyReport& report_;
    std::size_t blockBytes_;
    std::vector<std::byte> p_;
    std::vector<std::byte> q_;
    FieldLog log_;
};

} // namespace

ConsistencyReport CheckConsistency(ArrangementJob& job, ProgressSink& progress) {
    ConsistencyReport report;
    const ArrayGeometry geometry = job.Geometry();
    report.imageSectors = geometry.imageSectors;
    if (job.AbsentMembers() != 0) {
        report.error = "the check reads a complete array: every member must be given";
        return report;
    }
    report.error = ValidateGeometry(geometry, job.AbsentMembers());
    if (!report.error.empty())
        return report;
    const ArrayMapping mapping(geometry);
    if (mapping.RowCount() == 0)
        return report;
    const Redundancy redundancy = mapping.Plan(0).redundancy;
    if (redundancy != Redundancy::Parity && redundancy != Redundancy::ParityQ) {
        report.error = "only an array with parity (RAID 4, 5 or 6) can be checked";
        return report;
    }
    MemberSet members;
    report.error = members.Open(job, geometry);
    if (!report.error.empty())
        return report;
    try {
        const std::size_t rowBytes = std::size_t{mapping.RowHeight()} * kSectorBytes;
        const auto rowsPerBand = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
            (kSpanTargetBytes + rowBytes - 1) / rowBytes, 1, mapping.RowCount()));
        BandReader reader(members.Slots(), mapping, 0, mapping.RowCount(), rowsPerBand);
        Check check(mapping, progress, report);
        for (std::uint64_t band = 0; band < reader.BandCount(); ++band) {
            if (job.stopRequested.load() != 0) {
                report.stopped = true;
                break;
            }
            check.Band(reader.Take(band));
        }
    } catch (const std::exception& error) {
        report.error = std::string("Out of memory while checking the array: ") + error.what();
    }
    return report;
}

} // namespace orvane
