/*
 * Reads md superblocks from the given members, picks one md array among them and turns its
 * assembled geometry into a detection candidate. ScanMembers reads each member through a
 * span-reading lambda and appends notes for members it cannot use. The scans are grouped into
 * arrays, and the array held by the most members (ties going to the one with the most data) is
 * chosen, with a note for each other array. The chosen array's members are then assembled, and the
 * resulting geometry fills a Candidate. Slots are mapped back to indices in the given path list,
 * and per-slot starts and sizes collapse to one value when every slot agrees.
 */
#include "orvane/detect/MdEvidence.h"

#include "orvane/cli/MdAssembly.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/ondisk/MdSuperblock.h"
#include "orvane/ondisk/PartitionTable.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace orvane::detect {

namespace {

// Each member searched for md superblocks, whole and in its partitions, by the search
// raid-linearize --from-md makes. A member whose md signature leads to no sound superblock (a
// bad checksum, a copy left from another layout), or that cannot be read where one would be,
// is named in a note and left to the data.
std::vector<ondisk::MdMemberScan> ScanMembers(const std::vector<std::string>& paths,
                                              const std::vector<std::uint64_t>& memberSectors,
                                              std::vector<std::string>& notes) {
    std::vector<ondisk::MdMemberScan> scans(paths.size());
    for (std::size_t m = 0; m < paths.size(); ++m) {
        MemberDevice device;
        // Open returns an empty string on success. A member that fails to open keeps a default
        // scan and gets no note here.
        if (!device.Open(paths[m], static_cast<int>(m)).empty()) {
            continue;
        }
        std::string failure;
        // Succeeds only when every requested sector is present and none is unreadable. Only the
        // first failing read's reason is kept for the note.
        const auto read = [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
            SpanRead result;
            device.ReadSpan(first, count, out, result);
            if (result.presentSectors == count && result.unreadable.empty()) {
                return true;
            }
            if (failure.empty()) {
                failure = result.faults.empty()
                              ? std::string("its data ends before the size measured")
                              : result.faults.front().reason;
            }
            return false;
        };
        // Expects memberSectors to hold one entry per path, indexed the same way.
        ondisk::MdMemberScan scan = ondisk::ScanMdMember(read, memberSectors[m]);
        if (scan.readFailed) {
            notes.push_back(paths[m] + " cannot be read at sector " +
                            std::to_string(scan.failedSector) + " (" + failure +
                            "), so its md superblocks are not looked for: it is weighed by its "
                            "data alone.");
            continue;
        }
        // A problem is reported only when nothing sound was found, so a member with one good
        // superblock and one bad copy gets no such note.
        if (scan.found.empty() && !scan.problem.empty()) {
            notes.push_back(paths[m] + " carries no sound md superblock (" + scan.problem +
                            "): it is weighed by its data alone.");
        }
        for (const std::string& note : scan.notes) {
            notes.push_back(paths[m] + ": " + note + ".");
        }
        // Skipped members leave their default scan in place, so scans stays index-aligned with
        // paths for the grouping.
        scans[m] = std::move(scan);
    }
    return scans;
}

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
    // Reached only by a value outside the listed enumerators.
    return 0;
}

} // namespace

MdEvidence ReadMdEvidence(const std::vector<std::string>& paths,
                          const std::vector<std::uint64_t>& memberSectors) {
    MdEvidence evidence;
    const std::vector<ondisk::MdMemberScan> scans =
        ScanMembers(paths, memberSectors, evidence.notes);
    const std::vector<cli::MdArrayFound> arrays = cli::GroupMdArrays(scans);
    // With no array there is no candidate: only the scan notes come back.
    if (arrays.empty()) {
        return evidence;
    }
    // The array most members hold; of equals (a NAS disk's system, swap and data arrays) the
    // one with the most data. The others are named, each with the way to read it.
    const auto weight = [](const cli::MdArrayFound& a) {
        // Weighs by member count first, then by the largest used size among placements, using
        // dataSize where usedSectors is 0. Arrays of 4 and 3 members: the 4 wins whatever the
        // sizes. Two 4-member arrays of 1000 and 5000 sectors: the 5000 wins.
        std::uint64_t size = 0;
        for (const ondisk::MdPlacement& p : a.placements) {
            size = std::max(size, p.superblock.usedSectors != 0 ? p.superblock.usedSectors
                                                                : p.superblock.dataSize);
        }
        return std::make_pair(a.given.size(), size);
    };
    const cli::MdArrayFound* best = &arrays.front();
    for (const cli::MdArrayFound& a : arrays) {
        // The strict comparison keeps the earliest array on a tie of both count and size.
        if (weight(a) > weight(*best)) {
            best = &a;
        }
    }
    if (arrays.size() > 1) {
        // A scratch superblock, used only so UuidText can format each array's UUID.
        ondisk::MdSuperblock named;
        named.setUuid = best->uuid;
        evidence.notes.push_back("The members hold " + std::to_string(arrays.size()) +
                                 " md arrays; the candidates are those of " + named.UuidText() +
                                 ", the one most of them hold (of equals, the largest).");
        for (const cli::MdArrayFound& a : arrays) {
            if (&a != best) {
                named.setUuid = a.uuid;
                evidence.notes.push_back("Also md array " + cli::DescribeMdArrayFound(a, paths) +
                                         ": raid-linearize --from-md --md-array " +
                                         named.UuidText() + " reads it.");
            }
        }
    }
    std::vector<cli::MdMember> members;
    std::vector<std::size_t> sources; // the given member of each
    for (std::size_t k = 0; k < best->given.size(); ++k) {
        // Assumes given and placements are parallel lists of equal length.
        const ondisk::MdPlacement& p = best->placements[k];
        members.push_back(
            {paths[best->given[k]], p.areaSectors, p.superblock, p.areaStart, p.partition});
        sources.push_back(best->given[k]);
    }
    const cli::MdArray array = cli::AssembleMdMembers(members);
    // On failure, neither a candidate nor any exclusions are recorded.
    if (!array.error.empty()) {
        evidence.notes.push_back("The members carry md superblocks, but " + array.error +
                                 ": the geometry is looked for in the data instead.");
        return evidence;
    }
    // Every path outside the chosen array is excluded, including members that failed to open or
    // read.
    for (std::size_t m = 0; m < paths.size(); ++m) {
        if (std::find(sources.begin(), sources.end(), m) == sources.end()) {
            evidence.excluded.push_back(
                {paths[m], "it carries no md superblock of the array the others belong to."});
        }
    }
    const ArrayGeometry& g = array.geometry;
    Candidate c;
    c.level = LevelNumber(g.level);
    c.layout = g.layout;
    // Only RAID 10 takes its copies text from the layout; every other level gets "n2".
    c.copies = g.level == ArrayLevel::Raid10 ? orvane::LayoutName(g) : std::string("n2");
    c.blockSectors = g.blockSectors;
    c.parityDelay = g.parityDelay;
    // -1 marks a slot that no given member fills.
    c.order.assign(g.memberCount, -1);
    c.dataStarts.assign(g.memberCount, 0);
    c.memberSectors.assign(g.memberCount, 0);
    for (int slot = 0; slot < g.memberCount; ++slot) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            // An empty slot path marks an absent slot, and skipping it keeps that slot at -1.
            if (!array.slotPaths[slot].empty() && members[i].path == array.slotPaths[slot]) {
                c.order[slot] = static_cast<int>(sources[i]);
            }
        }
        // Counted from the member's start (a partition's start included); an absent slot's
        // as the assembly placed it.
        c.dataStarts[slot] = g.members[slot].dataStart;
        // End of the data on the member, for example a dataStart of 2048 and 1000000 data sectors
        // give 1002048.
        c.memberSectors[slot] = c.dataStarts[slot] + g.members[slot].dataSectors;
    }
    // The full per-slot list is kept here even when the candidate's copy is cleared below.
    evidence.dataStarts = c.dataStarts;
    c.dataStart = c.dataStarts.front();
    if (std::all_of(c.dataStarts.begin(), c.dataStarts.end(),
                    [&](std::uint64_t s) { return s == c.dataStart; })) {
        // With every slot at 2048, the list empties and dataStart alone carries 2048. One slot at
        // 4096 keeps the whole list.
        c.dataStarts.clear();
    }
    if (std::all_of(c.memberSectors.begin(), c.memberSectors.end(),
                    [&](std::uint64_t s) { return s == c.memberSectors.front(); })) {
        // When all sizes agree, one entry stands for every slot.
        c.memberSectors.resize(1);
    }
    // The version and UUID in the evidence text come from the first chosen member's superblock.
    const ondisk::MdSuperblock& sb = members.front().superblock;
    std::string where;
    for (const cli::MdMember& member : members) {
        // Reports the partition start of the first member that lies inside a partition; the others
        // are not checked.
        if (member.areaStart != 0) {
            where =
                " (in partitions, the first from sector " + std::to_string(member.areaStart) + ")";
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
