#pragma once

#include "orvane/detect/DetectJob.h"
#include "orvane/detect/SampleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::detect {

// A range of member sectors that was read; every member is read over the same ranges, so that
// sector s of one member can be set against sector s of every other.
struct SampleSpan {
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
};

// What detection read of the members: the same spans of each, held in memory. Besides the
// members as given it can hold one more, computed member: the XOR of all of them, which is
// the absent member's data when the members are a RAID 5 with one member absent.
class SampleSet {
public:
    // Spans to read of members whose smallest has memberSectors sectors, within
    // budgetBytes per member: the whole member when it fits; otherwise its first 160 MiB
    // (data starts up to 264192 sectors, and the start of the volume behind them), its last
    // MiB, and 1 MiB windows spread evenly over the rest.
    // Partition starts (areaStarts) share the head's part of the budget with the member's
    // start: a NAS disk holds the array in a partition far into the disk.
    static std::vector<SampleSpan> PlanSpans(std::uint64_t memberSectors, std::uint64_t budgetBytes,
                                             std::vector<std::uint64_t> areaStarts = {});

    // Reads the spans of every member (one thread per member). Unreadable sectors read as
    // zeros. Returns an empty string, or why a member cannot be opened. With a job, counts the
    // bytes read there and ends at its Stop, with the samples incomplete: not to be used.
    std::string Read(const std::vector<std::string>& paths, const std::vector<SampleSpan>& spans,
                     DetectJob* job = nullptr);

    // Forgets member `member` (a foreign disk); the members after it move down by one. Any
    // computed member is dropped too.
    void RemoveMember(int member);

    // Adds the computed member: the XOR of all members read.
    void AddXorMember();
    bool HasXorMember() const { return xorMember_; }

    int MemberCount() const { return static_cast<int>(data_.size()); } // with the XOR member
    const std::vector<SampleSpan>& Spans() const { return spans_; }
    // Sectors [sector, sector + count) of member, when they lie within one span; else null.
    const std::byte* At(int member, std::uint64_t sector, std::uint64_t count = 1) const;
    const SampleBuffer& SpanBytes(int member, std::size_t span) const {
        return data_[member][span];
    }
    std::uint64_t BytesRead() const { return bytesRead_; }
    std::uint64_t SampledSectors() const;

    // For tests: members given as bytes, read over the whole length.
    void SetMembers(std::vector<std::vector<std::byte>> members);

private:
    std::vector<SampleSpan> spans_;
    std::vector<std::vector<SampleBuffer>> data_; // [member][span] bytes
    std::uint64_t bytesRead_ = 0;
    bool xorMember_ = false;
};

} // namespace orvane::detect
