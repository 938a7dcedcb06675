/*
 * Reads md superblocks from the members, searching each whole member and then each of its
 * partitions, so the geometry can come straight from metadata. FindSuperblocks collects every
 * sound superblock with the area it sits in, and notes members whose md signature leads to nothing
 * sound. ReadMdEvidence picks one array by set UUID, passes its members to AssembleMdMembers, and
 * turns the assembled geometry into a Candidate with per-slot data starts and ends, plus notes,
 * exclusions and a consistency flag. When no superblock is found or assembly fails, only notes are
 * filled in.
 */
#include "MdEvidence.h"

#include "MdAssembly.h"
#include "engine/MemberDevice.h"
#include "ondisk/MdSuperblock.h"
#include "ondisk/PartitionTable.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace orvane::detect {

namespace {

// One superblock found on a member: in which area of it (the whole member or a partition).
struct Found {
    int member = 0;
    std::uint64_t areaStart = 0;
    std::uint64_t areaSectors = 0;
    ondisk::MdSuperblock superblock;
};

// The superblocks on the members, and a note for each member whose md signature leads to no
// sound superblock (a bad checksum, a copy left from another layout): that member is left to
// the data.
std::vector<Found> FindSuperblocks(const std::vector<std::string>& paths,
                                   const std::vector<std::uint64_t>& memberSectors,
                                   std::vector<std::string>& notes) {
    // A member that fails to open is skipped without a note. A member with superblocks in several
    // areas yields several entries, and the whole-member one comes first.
    std::vector<Found> found;
    for (std::size_t m = 0; m < paths.size(); ++m) {
        MemberDevice device;
        if (!device.Open(paths[m], static_cast<int>(m)).empty()) {
            continue;
        }
        const std::uint64_t size = memberSectors[m];
        std::vector<std::pair<std::uint64_t, std::uint64_t>> areas = {{0, size}};
        const auto read = [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
            SpanRead result;
            device.ReadSpan(first, count, out, result);
            // A read counts only when every requested sector is present.
            return result.presentSectors == count;
        };
        // A partition's start and length come from the table as written: compared without a
        // sum that could wrap.
        for (const ondisk::Partition& p : ondisk::ReadPartitionTable(read, size).partitions) {
            // An entry starting at sector 0 is skipped, since that area is already the whole
            // member.
            if (p.firstSector > 0 && p.firstSector < size &&
                p.sectorCount <= size - p.firstSector) {
                areas.emplace_back(p.firstSector, p.sectorCount);
            }
        }
        std::string unsound;
        for (const auto& [start, sectors] : areas) {
            // Offsets reads by the area start, so the superblock search sees the partition as a
            // device starting at sector 0.
            const auto readArea = [&, start = start](std::uint64_t first, std::uint32_t count,
                                                     std::byte* out) {
                return read(start + first, count, out);
            };
            std::string problem;
            if (auto sb = ondisk::FindMdSuperblock(readArea, sectors, &problem)) {
                found.push_back({static_cast<int>(m), start, sectors, *sb});
            } else if (unsound.empty() && !problem.empty()) {
                unsound = start == 0
                              ? problem
                              : problem + " of the partition from sector " + std::to_string(start);
            }
        }
        const bool any = std::any_of(found.begin(), found.end(), [&](const Found& f) {
            return f.member == static_cast<int>(m);
        });
        // The note is made only when no area held a sound superblock and some area reported a
        // problem.
        if (!any && !unsound.empty()) {
            notes.push_back(paths[m] + " carries no sound md superblock (" + unsound +
                            "): it is weighed by its data alone.");
        }
    }
    return found;
}

// Maps the assembled level to Candidate's level numbers; a value outside the listed cases falls
// through to 0.
int LevelNumber(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Linear:
        return Candidate::kLinear;
    case ArrayLevel::Raid0:
        return 0;
    case ArrayLevel::Raid1:
        return 1;
    case ArrayLevel::Raid4:
        return 4;
    case ArrayLevel::Raid5:
        return 5;
    case ArrayLevel::Raid6:
        return 6;
    case ArrayLevel::Raid10:
        return 10;
    }
    return 0;
}

} // namespace

MdEvidence ReadMdEvidence(const std::vector<std::string>& paths,
                          const std::vector<std::uint64_t>& memberSectors) {
    MdEvidence evidence;
    const std::vector<Found> found = FindSuperblocks(paths, memberSectors, evidence.notes);
    if (found.empty()) {
        return evidence;
    }
    // The array most members carry; of equals (a NAS disk's system, swap and data arrays) the
    // one with the most data.
    std::map<std::array<std::uint8_t, 16>, std::pair<std::set<int>, std::uint64_t>> arrays;
    for (const Found& f : found) {
        // Counts distinct members per set UUID, so a member holding the same array twice counts
        // once, and keeps the largest size, using dataSize when usedSectors is 0.
        auto& [members, size] = arrays[f.superblock.setUuid];
        members.insert(f.member);
        size = std::max(size, f.superblock.usedSectors != 0 ? f.superblock.usedSectors
                                                            : f.superblock.dataSize);
    }
    auto best = arrays.begin();
    // Compares member count first and size second; on an exact tie the earlier UUID in map order
    // stays chosen.
    for (auto it = arrays.begin(); it != arrays.end(); ++it) {
        if (std::make_pair(it->second.first.size(), it->second.second) >
            std::make_pair(best->second.first.size(), best->second.second)) {
            best = it;
        }
    }
    std::vector<cli::MdMember> members;
    std::vector<const Found*> sources;
    // Takes one superblock per member, the first one found, which is the whole-member copy when
    // there is one. members[i] and sources[i] stay parallel.
    for (const Found& f : found) {
        const bool taken = std::any_of(sources.begin(), sources.end(),
                                       [&](const Found* s) { return s->member == f.member; });
        if (f.superblock.setUuid == best->first && !taken) {
            members.push_back({paths[f.member], f.areaSectors, f.superblock});
            sources.push_back(&f);
        }
    }
    const cli::MdArray array = cli::AssembleMdMembers(members);
    if (!array.error.empty()) {
        evidence.notes.push_back("The members carry md superblocks, but " + array.error +
                                 ": the geometry is looked for in the data instead.");
        return evidence;
    }
    // Members whose superblocks name another array, or that carry none, are listed as excluded.
    for (std::size_t m = 0; m < paths.size(); ++m) {
        if (!best->second.first.contains(static_cast<int>(m))) {
            evidence.excluded.push_back(
                {paths[m], "it carries no md superblock of the array the others belong to."});
        }
    }
    const ArrayGeometry& g = array.geometry;
    Candidate c;
    c.level = LevelNumber(g.level);
    c.layout = g.layout;
    // Only RAID 10 gets its copy layout name; every other level carries n2.
    c.copies = g.level == ArrayLevel::Raid10 ? orvane::LayoutName(g) : std::string("n2");
    c.blockSectors = g.blockSectors;
    c.parityDelay = g.parityDelay;
    c.order.assign(g.memberCount, -1);
    c.dataStarts.assign(g.memberCount, 0);
    c.memberSectors.assign(g.memberCount, 0);
    // Slots are matched to members by path; a slot whose path is empty or unmatched stays at -1.
    for (int slot = 0; slot < g.memberCount; ++slot) {
        std::uint64_t areaStart = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!array.slotPaths[slot].empty() && members[i].path == array.slotPaths[slot]) {
                c.order[slot] = sources[i]->member;
                areaStart = sources[i]->areaStart;
            }
        }
        // An absent slot's area starts where the others' do, as on disks partitioned alike.
        if (c.order[slot] < 0 && !sources.empty()) {
            areaStart = sources.front()->areaStart;
        }
        c.dataStarts[slot] = areaStart + g.members[slot].dataStart;
        // memberSectors holds the end of each slot's data, its start plus its length.
        c.memberSectors[slot] = c.dataStarts[slot] + g.members[slot].dataSectors;
    }
    // evidence keeps the per-slot starts even when the candidate drops them below.
    evidence.dataStarts = c.dataStarts;
    c.dataStart = c.dataStarts.front();
    if (std::all_of(c.dataStarts.begin(), c.dataStarts.end(),
                    [&](std::uint64_t s) { return s == c.dataStart; })) {
        // Equal starts are carried by dataStart alone, so an empty dataStarts means every slot
        // shares it.
        c.dataStarts.clear();
    }
    if (std::all_of(c.memberSectors.begin(), c.memberSectors.end(),
                    [&](std::uint64_t s) { return s == c.memberSectors.front(); })) {
        // Equal ends likewise collapse to one entry.
        c.memberSectors.resize(1);
    }
    // sources is never empty here: the chosen UUID came from a found superblock, and each matching
    // member adds one source.
    const ondisk::MdSuperblock& sb = sources.front()->superblock;
    std::string where;
    for (const Found* f : sources) {
        // The first chosen member found inside a partition supplies the start sector shown.
        if (f->areaStart != 0) {
            where = " (in partitions, the first from sector " + std::to_string(f->areaStart) + ")";
            break;
        }
    }
    c.evidence.push_back(std::to_string(members.size()) + " of the members carry md " +
                         sb.VersionName() + " superblocks of one array (set UUID " + sb.UuidText() +
                         ")" + where +
                         " that name its geometry and each "
                         "member's slot.");
    for (const std::string& note : array.notes) {
        c.evidence.push_back(note + ".");
    }
    // The first note names the array; any further one leaves a member out or trusts it only
    // in part.
    evidence.consistent = array.notes.size() <= 1;
    evidence.candidate = c;
    return evidence;
}

} // namespace orvane::detect
