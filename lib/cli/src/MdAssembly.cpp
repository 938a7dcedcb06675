/*
 * Turns the md superblocks found on a set of member devices or image files into an ArrayGeometry
 * and the image size for reading one md array. AssembleMd uses each member's descriptor (or opens
 * the member by path), scans it through a sector-reading callback, groups the placements found by
 * set UUID, chooses one array by the --md-array UUID or because no member holds two arrays, and
 * then builds one MdMember per path for AssembleMdMembers. AssembleMdMembers votes on the set
 * UUID, checks every superblock, takes the one with the highest event count as the reference,
 * derives the shape, assigns slots, computes each slot's extent, handles stale members, validates
 * the geometry and computes the image size. It returns an error in MdArray.error at the first
 * problem; otherwise notes build up in order, with a summary note placed first.
 */
#include "orvane/cli/MdAssembly.h"

#include "orvane/cli/MdFields.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/posix/OpenChecked.h"
#include "orvane/posix/ReadAll.h"
#include "orvane/posix/ShownText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <system_error>
#include <unistd.h>

namespace orvane::cli {

namespace {

// Members are shown counted from 1, and partition 0 means the whole member, so no suffix is added:
// index 0 in partition 2 reads "member 1 (...) partition 2".
std::string MemberName(const std::string& path, std::size_t index, int partition) {
    return "member " + std::to_string(index + 1) + " (" + posix::ShownName(path) + ")" +
           (partition == 0 ? std::string() : " partition " + std::to_string(partition));
}

std::string Name(const MdMember& member, std::size_t index) {
    return MemberName(member.path, index, member.partition);
}

// Fills a scratch superblock only so that the superblock's own UUID formatting can be reused.
std::string UuidText(const std::array<std::uint8_t, 16>& uuid) {
    ondisk::MdSuperblock sb;
    sb.setUuid = uuid;
    return sb.UuidText();
}

std::string LevelText(std::int32_t level) {
    return level == -1 ? std::string("linear") : "RAID " + std::to_string(level);
}

// md's layout numbers for RAID 4, 5 and 6.
bool ParityLayoutOf(std::uint32_t number, bool raid6, ParityLayout& layout) {
    switch (number) {
    case 0:
        layout = ParityLayout::LeftAsymmetric;
        return true;
    case 1:
        layout = ParityLayout::RightAsymmetric;
        return true;
    case 2:
        layout = ParityLayout::LeftSymmetric;
        return true;
    case 3:
        layout = ParityLayout::RightSymmetric;
        return true;
    case 4:
        layout = ParityLayout::ParityFirst;
        return true;
    case 5:
        layout = ParityLayout::ParityLast;
        return true;
    default:
        break;
    }
    if (!raid6) {
        return false;
    }
    switch (number) {
    case 16:
        layout = ParityLayout::LeftAsymmetric6;
        return true;
    case 17:
        layout = ParityLayout::RightAsymmetric6;
        return true;
    case 18:
        layout = ParityLayout::LeftSymmetric6;
        return true;
    case 19:
        layout = ParityLayout::RightSymmetric6;
        return true;
    case 20:
        layout = ParityLayout::ParityFirst6;
        return true;
    default:
        return false;
    }
}

// The kind, layout and block size an md superblock gives; empty, or why it cannot be read.
std::string ShapeOf(const ondisk::MdSuperblock& sb, ArrayGeometry& g) {
    switch (sb.level) {
    case -1:
        g.level = ArrayLevel::Linear;
        break;
    case 0:
        g.level = ArrayLevel::Raid0;
        break;
    case 1:
        g.level = ArrayLevel::Raid1;
        break;
    case 4:
        g.level = ArrayLevel::Raid4;
        break;
    case 5:
        g.level = ArrayLevel::Raid5;
        break;
    case 6:
        g.level = ArrayLevel::Raid6;
        break;
    case 10:
        g.level = ArrayLevel::Raid10;
        break;
    default:
        return "md level " + std::to_string(sb.level) + " holds no array data this program reads";
    }
    if (g.level == ArrayLevel::Raid4) {
        // The layout field of a RAID 4 superblock is not consulted: parity is always taken as the
        // last member.
        g.layout = ParityLayout::ParityLast;
    } else if (g.level == ArrayLevel::Raid5 || g.level == ArrayLevel::Raid6) {
        // DDF layouts are refused by name before the general lookup would report them as unknown.
        if (sb.layout >= 8 && sb.layout <= 10) {
            return "the md array uses a DDF layout (" + std::to_string(sb.layout) +
                   "), which this program does not read";
        }
        if (!ParityLayoutOf(sb.layout, g.level == ArrayLevel::Raid6, g.layout)) {
            return "md layout " + std::to_string(sb.layout) + " is not a RAID " +
                   LevelName(g.level) + " layout this program knows";
        }
    } else if (g.level == ArrayLevel::Raid10) {
        // Only the low 17 bits may be set: the low byte gives near copies, the next byte far
        // copies, and bit 16 selects offset copies; 0x102 gives 2 near, 1 far, no offset.
        if ((sb.layout & ~std::uint32_t{0x1ffff}) != 0) {
            return "md RAID 10 layout " + std::to_string(sb.layout) +
                   " uses far copy sets, which this program does not read";
        }
        g.nearCopies = static_cast<int>(sb.layout & 0xff);
        g.farCopies = static_cast<int>((sb.layout >> 8) & 0xff);
        g.offsetCopies = (sb.layout & 0x10000) != 0;
    }
    // Mirrors and spans have no stripes: the walk still goes in blocks. The chunk of the
    // others was checked with the superblock's fields (MdFieldProblem).
    const bool striped = g.level != ArrayLevel::Raid1 && g.level != ArrayLevel::Linear;
    // Mirrors and spans walk in blocks of 128 sectors, which is 64 KiB of 512-byte sectors.
    g.blockSectors = striped ? sb.chunkSectors : 128;
    return {};
}

// Slot roles are shown counted from 1, so role 0 is "slot 1"; the spare, faulty and journal roles
// are named instead.
std::string RoleName(int role) {
    switch (role) {
    case ondisk::kMdSpare:
        return "a spare";
    case ondisk::kMdFaulty:
        return "marked faulty";
    case ondisk::kMdJournal:
        return "a journal";
    default:
        return "slot " + std::to_string(role + 1);
    }
}

} // namespace

// Arrays come out in the order their UUID is first seen; given holds scan indexes and placements
// holds the matching superblocks, index for index.
std::vector<MdArrayFound> GroupMdArrays(const std::vector<ondisk::MdMemberScan>& scans) {
    std::vector<MdArrayFound> arrays;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        for (const ondisk::MdPlacement& placement : scans[i].found) {
            const auto uuid = placement.superblock.setUuid;
            auto array = std::find_if(arrays.begin(), arrays.end(),
                                      [&](const MdArrayFound& a) { return a.uuid == uuid; });
            if (array == arrays.end()) {
                array = arrays.insert(arrays.end(), MdArrayFound{uuid, {}, {}});
            }
            // Each member counts once per array: a later placement of the same array on the same
            // member, such as in another partition, is dropped, which keeps given and placements
            // the same length.
            if (std::find(array->given.begin(), array->given.end(), i) == array->given.end()) {
                array->given.push_back(i);
                array->placements.push_back(placement);
            }
        }
    }
    return arrays;
}

std::string DescribeMdArrayFound(const MdArrayFound& array, const std::vector<std::string>& paths) {
    // Every array GroupMdArrays makes gets its first placement as it is created, so front() has an
    // element to return.
    const ondisk::MdSuperblock& first = array.placements.front().superblock;
    std::string line = UuidText(array.uuid) + ": md " + first.VersionName() + " " +
                       LevelText(first.level) + " of " + std::to_string(first.raidDisks) +
                       " members";
    if (!first.setName.empty()) {
        line += " named " + posix::ShellWord(first.setName);
    }
    line += "; here";
    for (std::size_t k = 0; k < array.given.size(); ++k) {
        const ondisk::MdPlacement& p = array.placements[k];
        line += std::string(k == 0 ? " " : ", ") +
                MemberName(paths[array.given[k]], array.given[k], p.partition) + " as " +
                RoleName(p.superblock.role);
    }
    return line;
}

MdArray AssembleMd(const std::vector<std::string>& paths,
                   const std::vector<std::uint64_t>& deviceSectors, const std::vector<int>& opened,
                   const std::optional<std::array<std::uint8_t, 16>>& pick) {
    std::vector<ondisk::MdMemberScan> scans;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The member the caller opened and measured is read, not its name again; without one,
        // it is opened under the same rules (never waiting, a disk or an image file only).
        posix::CheckedFile own;
        // A negative entry, or a path beyond the end of opened, means the member is opened here by
        // path.
        int fd = i < opened.size() ? opened[i] : -1;
        if (fd < 0) {
            own = posix::OpenMemberFile(paths[i]);
            if (!own.IsOpen()) {
                MdArray refused;
                refused.error = "cannot open " + MemberName(paths[i], i, 0) + ": " + own.Problem();
                return refused;
            }
            fd = own.fd.Get();
        }
        int readError = 0;
        // The callback counts in 512-byte sectors; it fails on an error or on a short read, and
        // keeps the error number so the message below can tell the two apart.
        const auto read = [fd, &readError](std::uint64_t first, std::uint32_t count,
                                           std::byte* out) {
            const std::size_t length = std::size_t{count} * 512;
            std::size_t got = 0;
            readError = posix::ReadAllAt(fd, out, length, first * 512, &got);
            return readError == 0 && got == length;
        };
        ondisk::MdMemberScan scan = ondisk::ScanMdMember(read, deviceSectors[i]);
        if (scan.readFailed) {
            MdArray refused;
            refused.error =
                "cannot read " + MemberName(paths[i], i, 0) + " at sector " +
                std::to_string(scan.failedSector) + ": " +
                (readError != 0 ? std::system_category().message(readError)
                                : std::string("its data ends before the size measured")) +
                "; its md superblocks cannot be looked for";
            return refused;
        }
        scans.push_back(std::move(scan));
    }
    const std::vector<MdArrayFound> arrays = GroupMdArrays(scans);
    // Marks that a choice is needed and describes every array found, so the user can pick one by
    // its UUID.
    const auto listed = [&](MdArray& refused) {
        refused.pickNeeded = true;
        for (const MdArrayFound& array : arrays) {
            refused.arraysFound.push_back(DescribeMdArrayFound(array, paths));
        }
        return refused;
    };
    const MdArrayFound* chosen = nullptr;
    if (pick) {
        for (const MdArrayFound& array : arrays) {
            // UUIDs are unique among arrays because GroupMdArrays makes one entry per UUID, so at
            // most one entry can match.
            if (array.uuid == *pick) {
                chosen = &array;
            }
        }
        if (chosen == nullptr) {
            MdArray refused;
            refused.error = "no member holds the md array " + UuidText(*pick) +
                            " that --md-array "
                            "names; the members hold " +
                            std::to_string(arrays.size()) +
                            (arrays.size() == 1 ? " md array" : " md arrays");
            return listed(refused);
        }
    } else {
        // A member holding superblocks of two arrays: which one is meant, only the user knows.
        for (std::size_t i = 0; i < scans.size(); ++i) {
            // Only a member that holds two or more arrays stops the reading here; members that
            // each hold one different array pass and are caught later by the UUID vote in
            // AssembleMdMembers.
            const int holding = static_cast<int>(
                std::count_if(arrays.begin(), arrays.end(), [&](const MdArrayFound& a) {
                    return std::find(a.given.begin(), a.given.end(), i) != a.given.end();
                }));
            if (holding > 1) {
                MdArray refused;
                refused.error = "the members hold " + std::to_string(arrays.size()) +
                                " md arrays (" + MemberName(paths[i], i, 0) + " holds " +
                                std::to_string(holding) +
                                "): give --md-array UUID to read one of those listed; nothing "
                                "was read";
                return listed(refused);
            }
        }
    }
    std::vector<MdMember> members;
    std::vector<std::string> scanNotes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const ondisk::MdPlacement* placement =
            scans[i].found.empty() ? nullptr : &scans[i].found.front();
        if (chosen != nullptr) {
            placement = nullptr;
            for (std::size_t k = 0; k < chosen->given.size(); ++k) {
                if (chosen->given[k] == i) {
                    placement = &chosen->placements[k];
                }
            }
            if (placement == nullptr) {
                MdArray refused;
                refused.error = MemberName(paths[i], i, 0) +
                                " carries no md superblock of the array " + UuidText(*pick) +
                                " that --md-array names";
                return refused;
            }
        }
        if (placement == nullptr) {
            MdArray refused;
            refused.error =
                MemberName(paths[i], i, 0) + " carries no md superblock" +
                (scans[i].problem.empty() ? std::string() : " (" + scans[i].problem + ")");
            return refused;
        }
        MdMember member;
        member.path = paths[i];
        // The size of the area holding the superblock (the partition, or the whole member), not of
        // the device.
        member.deviceSectors = placement->areaSectors;
        member.superblock = placement->superblock;
        member.areaStart = placement->areaStart;
        member.partition = placement->partition;
        members.push_back(std::move(member));
        for (const std::string& note : scans[i].notes) {
            scanNotes.push_back(MemberName(paths[i], i, 0) + ": " + note);
        }
    }
    MdArray array = AssembleMdMembers(members);
    // The scan notes come after the assembly's own notes.
    array.notes.insert(array.notes.end(), scanNotes.begin(), scanNotes.end());
    return array;
}

MdArray AssembleMdMembers(const std::vector<MdMember>& members) {
    MdArray array;
    if (members.empty()) {
        array.error = "no members";
        return array;
    }
    // The array is the one most members belong to (the first member's, in a tie).
    std::map<std::array<std::uint8_t, 16>, int> votes;
    for (const MdMember& member : members) {
        ++votes[member.superblock.setUuid];
    }
    std::array<std::uint8_t, 16> uuid = members.front().superblock.setUuid;
    for (const MdMember& member : members) {
        if (votes[member.superblock.setUuid] > votes[uuid]) {
            uuid = member.superblock.setUuid;
        }
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ondisk::MdSuperblock& sb = members[i].superblock;
        // One member of a losing UUID refuses the whole array rather than being left out.
        if (sb.setUuid != uuid) {
            ondisk::MdSuperblock other;
            other.setUuid = uuid;
            array.error = Name(members[i], i) + " belongs to another md array (set UUID " +
                          sb.UuidText() + ", the others " + other.UuidText() + ")";
            return array;
        }
        if (sb.reshaping) {
            array.error = Name(members[i], i) +
                          ": the md array was being reshaped, so its blocks follow two "
                          "geometries; this program reads one";
            return array;
        }
        // Every field against its meaning and the member's size, before any arithmetic.
        if (std::string why = MdFieldProblem(sb, members[i].deviceSectors); !why.empty()) {
            array.error = Name(members[i], i) + ": " + why;
            return array;
        }
    }
    // The newest superblock speaks for the array.
    std::size_t newest = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        // Strictly greater, so among equal event counts the earliest member is the reference.
        if (members[i].superblock.events > members[newest].superblock.events) {
            newest = i;
        }
    }
    const ondisk::MdSuperblock& reference = members[newest].superblock;
    // Superblocks written together (one event count) describe one geometry: md refuses
    // members that disagree, and so does this program, rather than follow whichever was
    // named first.
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Only members at the reference's event count are compared; older ones are handled as
        // stale further down.
        if (i == newest || members[i].superblock.events != reference.events) {
            continue;
        }
        if (std::string field = MdDisagreement(reference, members[i].superblock); !field.empty()) {
            array.error = Name(members[newest], newest) + " and " + Name(members[i], i) +
                          " disagree on the md array's " + field +
                          " at one event count; md would not put them together";
            return array;
        }
    }
    ArrayGeometry& g = array.geometry;
    if (std::string why = ShapeOf(reference, g); !why.empty()) {
        array.error = Name(members[newest], newest) + ": " + why;
        return array;
    }
    // raidDisks, as checked by MdFieldProblem, sets how many slots there are.
    g.memberCount = static_cast<int>(reference.raidDisks);

    // Slots: current members first; a rebuilt member before one still being rebuilt.
    std::vector<int> slotOwner(g.memberCount, -1);
    std::vector<std::size_t> stale;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ondisk::MdSuperblock& sb = members[i].superblock;
        // Roles outside 0 to memberCount-1 (spare, faulty, journal or a slot beyond raidDisks) are
        // noted and take no slot.
        if (sb.role < 0 || sb.role >= g.memberCount) {
            array.notes.push_back(Name(members[i], i) + " is " +
                                  (sb.role < 0 ? RoleName(sb.role)
                                               : "in slot " + std::to_string(sb.role + 1) +
                                                     ", beyond the array's " +
                                                     std::to_string(g.memberCount)) +
                                  ": left out");
            continue;
        }
        // Stale members take no slot here; they are only reported after every current member has
        // been placed.
        if (sb.events < reference.events) {
            stale.push_back(i);
            continue;
        }
        int& owner = slotOwner[sb.role];
        if (owner >= 0) {
            const bool ownerRecovering = members[owner].superblock.recovering;
            // Two current members in one slot are allowed only when exactly one is still being
            // rebuilt; the one not recovering keeps the slot whichever of the two came first.
            if (ownerRecovering == sb.recovering) {
                array.error = Name(members[owner], owner) + " and " + Name(members[i], i) +
                              " both hold " + RoleName(sb.role) + " of the md array";
                return array;
            }
            const std::size_t left = ownerRecovering ? owner : i;
            array.notes.push_back(Name(members[left], left) + " is a replacement of " +
                                  RoleName(sb.role) + " still being filled: left out");
            if (ownerRecovering) {
                owner = static_cast<int>(i);
            }
            continue;
        }
        owner = static_cast<int>(i);
    }
    MemberMask absent = 0;
    for (int slot = 0; slot < g.memberCount; ++slot) {
        if (slotOwner[slot] < 0) {
            // Every slot without a current member is marked absent; ValidateGeometry decides
            // whether the level can do without them.
            absent |= MemberMask{1} << slot;
        }
    }

    // Extents: each member's data offset; the array's used size per member.
    const std::uint64_t block = g.blockSectors;
    // Only RAID 0 and spans take each member's own data size; the other levels use the array's
    // per-member used size.
    const bool wholeMembers = g.level == ArrayLevel::Raid0 || g.level == ArrayLevel::Linear;
    array.slotPaths.assign(g.memberCount, std::string());
    for (int slot = 0; slot < g.memberCount; ++slot) {
        MemberExtent& extent = g.members[slot];
        const MdMember* member = slotOwner[slot] >= 0 ? &members[slotOwner[slot]] : nullptr;
        const ondisk::MdSuperblock& sb = member != nullptr ? member->superblock : reference;
        // Counted from the member's start: in a partition, from the partition's. An absent
        // member's starts where the newest one's does, as on disks partitioned alike.
        extent.dataStart =
            (member != nullptr ? member->areaStart : members[newest].areaStart) + sb.dataOffset;
        if (wholeMembers) {
            // RAID 0 and spans use each member's whole data area, in whole chunks.
            const std::uint64_t rounding = reference.chunkSectors != 0 ? reference.chunkSectors : 1;
            // Rounded down to whole chunks: with a 128-sector chunk, a data size of 1000 gives
            // 896.
            extent.dataSectors = sb.dataSize / rounding * rounding;
        } else {
            extent.dataSectors = reference.usedSectors;
        }
        if (member == nullptr) {
            // An absent slot's device size is made just large enough to hold its data extent.
            extent.deviceSectors = extent.dataStart + extent.dataSectors;
            continue;
        }
        array.slotPaths[slot] = member->path;
        // The data area lies inside the member, or its partition (MdFieldProblem).
        extent.deviceSectors = member->areaStart + member->deviceSectors;
        if (sb.recovering) {
            // Sectors from recoveryOffset upward are not trusted on this member.
            extent.validSectors = sb.recoveryOffset;
            array.notes.push_back(Name(*member, static_cast<std::size_t>(slotOwner[slot])) +
                                  " was being rebuilt: trusted only below data sector " +
                                  std::to_string(sb.recoveryOffset) +
                                  ", the rest rebuilt from the others where they allow");
        }
        const std::string name = Name(*member, static_cast<std::size_t>(slotOwner[slot]));
        if (!sb.badBlockLogProblem.empty()) {
            // A list wrong in part cannot say which of its entries to trust; the member's
            // data itself is not in question, so it is read as if nothing were listed.
            array.notes.push_back(name + ": md's " + sb.badBlockLogProblem +
                                  "; not used: the member is read as if it listed nothing");
        }
        if (!sb.badBlocks.empty()) {
            std::uint64_t sectors = 0;
            for (const ondisk::MdBadRange& range : sb.badBlocks) {
                // Inside the area (ParseMdBadBlockLog), which lies inside the member.
                extent.knownBad.push_back(
                    {member->areaStart + range.firstSector, range.sectorCount});
                sectors += range.sectorCount;
            }
            const std::size_t runs = sb.badBlocks.size();
            array.notes.push_back(name + ": md's bad-block log lists " + std::to_string(runs) +
                                  (runs == 1 ? " range, " : " ranges, ") + std::to_string(sectors) +
                                  (sectors == 1 ? " sector" : " sectors") + "; read as unreadable");
        }
    }

    // Stale members: left out when the array can do without them.
    for (std::size_t i : stale) {
        const ondisk::MdSuperblock& sb = members[i].superblock;
        const std::string lag = Name(members[i], i) + " is stale (event count " +
                                std::to_string(sb.events) + ", the array's " +
                                std::to_string(reference.events) + ")";
        // role is in range here, because out-of-range roles were skipped before any member was
        // added to stale.
        if (slotOwner[sb.role] >= 0) {
            array.notes.push_back(lag + ": left out, " + RoleName(sb.role) +
                                  " is held by a current member");
            continue;
        }
        array.notes.push_back(lag + ": left out, its slot rebuilt from the others");
    }
    // A stale member's slot stays absent, so this check decides whether the array can be read
    // without it.
    if (std::string why = ValidateGeometry(g, absent); !why.empty()) {
        if (!stale.empty()) {
            array.error = "without its stale members the md array cannot be read (" + why + "); " +
                          array.notes.back();
        } else {
            array.error = "the md array cannot be read with the members given: " + why;
        }
        return array;
    }
    // The image is exactly the array's size. The sizes were checked against the members,
    // so these stay far inside 64 bits; each step is checked all the same.
    std::uint64_t imageSectors = 0;
    bool fits = true;
    // Once one step overflows, fits stays false; the sums after that carry no meaning and are
    // discarded by the check below.
    const auto add = [&fits](std::uint64_t a, std::uint64_t b) {
        std::uint64_t sum = 0;
        fits = fits && !__builtin_add_overflow(a, b, &sum);
        return sum;
    };
    const auto times = [&fits](std::uint64_t a, std::uint64_t b) {
        std::uint64_t product = 0;
        fits = fits && !__builtin_mul_overflow(a, b, &product);
        return product;
    };
    switch (g.level) {
    case ArrayLevel::Linear:
        for (int slot = 0; slot < g.memberCount; ++slot) {
            imageSectors = add(imageSectors, g.members[slot].dataSectors);
        }
        break;
    case ArrayLevel::Raid0: {
        const std::uint64_t first = g.members[0].dataSectors;
        for (int slot = 1; slot < g.memberCount; ++slot) {
            // Equal data sizes are required: with 896 sectors each, 128-sector blocks and 4
            // members, the image is 896 × 4 = 3584 sectors.
            if (g.members[slot].dataSectors != first) {
                array.error =
                    "the md RAID 0 array's members hold different amounts of data (" +
                    std::to_string(first) + " and " + std::to_string(g.members[slot].dataSectors) +
                    " sectors): its later zones are striped over fewer members, which this "
                    "program does not read; nothing was written";
                return array;
            }
        }
        imageSectors = times(first / block * block, static_cast<std::uint64_t>(g.memberCount));
        break;
    }
    case ArrayLevel::Raid1:
        // A mirror's image is one member's used size.
        imageSectors = reference.usedSectors;
        break;
    case ArrayLevel::Raid10:
        imageSectors = DerivedImageSectors(g);
        break;
    default:
        imageSectors =
            times(reference.usedSectors / block * block,
                  static_cast<std::uint64_t>(g.memberCount - ParityBlocksPerRow(g.level)));
        break;
    }
    // An image of zero sectors is refused as well as one that overflows.
    if (!fits || imageSectors == 0) {
        array.error = Name(members[newest], newest) +
                      ": the sizes in its md superblock give the array " +
                      (fits ? "no data" : "more sectors than 64 bits count") + " (size field " +
                      std::to_string(reference.usedSectors) + ", data_size field " +
                      std::to_string(reference.dataSize) + ")";
        return array;
    }
    g.imageSectors = imageSectors;

    const std::string name =
        reference.setName.empty() ? "" : " " + posix::ShellWord(reference.setName);
    // Where the members hold it, when that is in partitions: the data starts count from there.
    std::string where;
    const int firstPartition = members.front().partition;
    // When every member uses the same partition, that partition is named once, and nothing is
    // named for whole members; when they differ, each member is listed by name.
    if (std::all_of(members.begin(), members.end(),
                    [&](const MdMember& m) { return m.partition == firstPartition; })) {
        if (firstPartition != 0) {
            where = "; in partition " + std::to_string(firstPartition) + " of each member";
        }
    } else {
        for (std::size_t i = 0; i < members.size(); ++i) {
            where += (where.empty() ? "; in " : ", ") + Name(members[i], i);
        }
    }
    // Inserted at the front, so the summary comes before every note gathered above.
    array.notes.insert(array.notes.begin(), "md " + reference.VersionName() + " array" + name +
                                                ": " + DescribeGeometry(g) + ", " +
                                                std::to_string(g.imageSectors) + " sectors" +
                                                where);
    return array;
}

} // namespace orvane::cli
