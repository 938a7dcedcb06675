/*
 * Locates and reads md RAID superblocks through a SectorSource of 512-byte sectors, covering both
 * the 0.90 format near an area's end and the 1.x formats at fixed or end-relative places.
 * ScanMdMember reads the partition table, then runs FindMdSuperblock on the whole device and on
 * each partition. FindMdSuperblock tries each candidate place with ParseMd1 or ParseMd090, which
 * check magic, placement and checksum and report why a block was refused. A found 1.x superblock
 * then gets its bad-block log through ReadMdBadBlockLog and ParseMdBadBlockLog. Finally,
 * SettleWholeMemberReading chooses between a whole-device reading and a partition reading of the
 * same block.
 */
#include "orvane/ondisk/MdSuperblock.h"

#include "orvane/posix/ReadAll.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace orvane::ondisk {

namespace {

// Both formats share this magic. kArea is the 4096 bytes, 8 sectors, read at each candidate place
// and checked by both parsers.
constexpr std::uint32_t kMdMagic = 0xa92b4efc;
constexpr std::size_t kArea = 4096;

// Field offsets of the 1.x superblock.
namespace v1 {
constexpr std::size_t kMagic = 0;
constexpr std::size_t kMajor = 4;
constexpr std::size_t kFeatureMap = 8;
constexpr std::size_t kSetUuid = 16;
constexpr std::size_t kSetName = 32;
constexpr std::size_t kLevel = 72;
constexpr std::size_t kLayout = 76;
constexpr std::size_t kSize = 80;
constexpr std::size_t kChunk = 88;
constexpr std::size_t kRaidDisks = 92;
constexpr std::size_t kDataOffset = 128;
constexpr std::size_t kDataSize = 136;
constexpr std::size_t kSuperOffset = 144;
constexpr std::size_t kRecoveryOffset = 152;
constexpr std::size_t kDevNumber = 160;
constexpr std::size_t kBblogShift = 185;
constexpr std::size_t kBblogSize = 186;
constexpr std::size_t kBblogOffset = 188;
constexpr std::size_t kEvents = 200;
constexpr std::size_t kChecksum = 216;
constexpr std::size_t kMaxDev = 220;
constexpr std::size_t kRoles = 256;
constexpr std::uint32_t kRecoveryValid = 2;
constexpr std::uint32_t kReshapeActive = 4;
constexpr std::uint32_t kBadBlocks = 8;
} // namespace v1

// Field offsets of the 0.90 superblock (32-bit words).
namespace v090 {
constexpr std::size_t kMagic = 0;
constexpr std::size_t kMajor = 4;
constexpr std::size_t kMinor = 8;
constexpr std::size_t kUuid0 = 20;
constexpr std::size_t kLevel = 28;
constexpr std::size_t kSizeKiB = 32;
constexpr std::size_t kRaidDisks = 40;
constexpr std::size_t kUuid1 = 52;
constexpr std::size_t kUuid2 = 56;
constexpr std::size_t kUuid3 = 60;
constexpr std::size_t kChecksum = 152;
constexpr std::size_t kEvents = 156;
constexpr std::size_t kLayout = 256;
constexpr std::size_t kChunkBytes = 260;
constexpr std::size_t kThisDisk = 3968; // number, major, minor, raid_disk, state
constexpr std::uint32_t kFaulty = 1u << 0;
constexpr std::uint32_t kSync = 1u << 2;
} // namespace v090

std::string SectorText(std::uint64_t sector) {
    return "sector " + std::to_string(sector);
}

// Says why a superblock was not taken, where the caller asked to know.
void Tell(std::string* problem, std::string why) {
    if (problem != nullptr) {
        *problem = std::move(why);
    }
}

} // namespace

// Major 0 always shows as 0.90; 1.x shows its minor, so minor 2 gives 1.2.
std::string MdSuperblock::VersionName() const {
    return major == 0 ? "0.90" : "1." + std::to_string(minor);
}

// Prints the 16 bytes as lowercase hex with a colon after every fourth byte, giving four groups of
// eight digits; ParseMdUuid accepts this form back.
std::string MdSuperblock::UuidText() const {
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < setUuid.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            text += ':';
        }
        std::snprintf(hex, sizeof hex, "%02x", setUuid[i]);
        text += hex;
    }
    return text;
}

// The 1.0 place is 16 sectors before the end, rounded down to a multiple of 8: 1003 sectors give
// 987, rounded to 984. Fewer than 16 sectors give 0.
std::uint64_t Md10Sector(std::uint64_t deviceSectors) {
    return deviceSectors < 16 ? 0 : (deviceSectors - 16) & ~std::uint64_t{7};
}

// The 0.90 place is the size rounded down to a multiple of 128, less 128: 1000 sectors give
// 896-128 = 768. Anything under 256 sectors gives 0.
std::uint64_t Md090Sector(std::uint64_t deviceSectors) {
    const std::uint64_t rounded = deviceSectors & ~std::uint64_t{127};
    return rounded < 128 ? 0 : rounded - 128;
}

// A wrong magic or major returns nothing without a reason, so FindMdSuperblock passes over empty
// places quietly; every later refusal sets problem.
std::optional<MdSuperblock> ParseMd1(ByteView area, std::uint64_t sector, int minor,
                                     std::string* problem) {
    if (area.Le32(v1::kMagic) != kMdMagic || area.Le32(v1::kMajor) != 1) {
        return std::nullopt;
    }
    const std::string where =
        "md 1." + std::to_string(minor) + " superblock at " + SectorText(sector);
    // The block must name the very sector it was read from; a copy found at any other place is
    // refused.
    if (area.Le64(v1::kSuperOffset) != sector) {
        Tell(problem, where + " names sector " + std::to_string(area.Le64(v1::kSuperOffset)) +
                          " as its own place (a copy left from another layout)");
        return std::nullopt;
    }
    const std::uint32_t maxDev = area.Le32(v1::kMaxDev);
    const std::size_t length = v1::kRoles + 2 * std::size_t{maxDev};
    // maxDev may be at most (4096-256)/2 = 1920, so the role table ends inside the 4096-byte area.
    if (maxDev > (kArea - v1::kRoles) / 2 || !area.Has(0, length)) {
        Tell(problem, where + " claims " + std::to_string(maxDev) + " device roles, more than fit");
        return std::nullopt;
    }
    // The le32 words (sb_csum as 0) summed in 64 bits, a last le16 when two bytes remain,
    // then the high half folded into the low.
    std::uint64_t sum = 0;
    std::size_t at = 0;
    for (; at + 4 <= length; at += 4) {
        sum += at == v1::kChecksum ? 0 : area.Le32(at);
    }
    // An odd maxDev leaves two bytes over: maxDev 3 gives length 262, whole words up to byte 260,
    // then one le16 at 260.
    if (at + 2 <= length) {
        sum += area.Le16(at);
    }
    // Folding adds the carries above bit 32 back into the low word once.
    const auto folded = static_cast<std::uint32_t>((sum & 0xffffffffu) + (sum >> 32));
    if (folded != area.Le32(v1::kChecksum)) {
        Tell(problem, where + " has a wrong checksum");
        return std::nullopt;
    }
    MdSuperblock sb;
    sb.major = 1;
    sb.minor = minor;
    sb.superSector = sector;
    for (std::size_t i = 0; i < 16; ++i) {
        sb.setUuid[i] = area.U8(v1::kSetUuid + i);
    }
    // The name takes at most 32 bytes and stops at the first zero byte.
    for (std::size_t i = 0; i < 32 && area.U8(v1::kSetName + i) != 0; ++i) {
        sb.setName += static_cast<char>(area.U8(v1::kSetName + i));
    }
    sb.level = static_cast<std::int32_t>(area.Le32(v1::kLevel));
    sb.layout = area.Le32(v1::kLayout);
    sb.usedSectors = area.Le64(v1::kSize);
    sb.chunkSectors = area.Le32(v1::kChunk);
    sb.raidDisks = area.Le32(v1::kRaidDisks);
    sb.dataOffset = area.Le64(v1::kDataOffset);
    sb.dataSize = area.Le64(v1::kDataSize);
    sb.events = area.Le64(v1::kEvents);
    sb.featureMap = area.Le32(v1::kFeatureMap);
    sb.reshaping = (sb.featureMap & v1::kReshapeActive) != 0;
    sb.recovering = (sb.featureMap & v1::kRecoveryValid) != 0;
    sb.recoveryOffset = area.Le64(v1::kRecoveryOffset);
    sb.hasBadBlockLog = (sb.featureMap & v1::kBadBlocks) != 0;
    sb.bblogShift = area.U8(v1::kBblogShift);
    sb.bblogSectors = area.Le16(v1::kBblogSize);
    // Read as signed, since the log offset counts from the superblock and may point before it.
    sb.bblogOffset = static_cast<std::int32_t>(area.Le32(v1::kBblogOffset));
    const std::uint32_t devNumber = area.Le32(v1::kDevNumber);
    // devNumber indexes the role table, so it must lie below maxDev.
    if (devNumber >= maxDev) {
        Tell(problem, where + " gives its device number " + std::to_string(devNumber) +
                          " outside its " + std::to_string(maxDev) + " roles");
        return std::nullopt;
    }
    const std::uint16_t role = area.Le16(v1::kRoles + 2 * std::size_t{devNumber});
    // The three top values map to the spare, faulty and journal markers; any other value is the
    // member's slot number.
    switch (role) {
    case 0xffff:
        sb.role = kMdSpare;
        break;
    case 0xfffe:
        sb.role = kMdFaulty;
        break;
    case 0xfffd:
        sb.role = kMdJournal;
        break;
    default:
        sb.role = role;
        break;
    }
    return sb;
}

// Needs the whole 4096 bytes. The checksum sums 1024 le32 words with the stored word taken as 0,
// and is accepted either cut to 32 bits or with the carries folded back in.
std::optional<MdSuperblock> ParseMd090(ByteView area, std::uint64_t sector, std::string* problem) {
    if (area.Le32(v090::kMagic) != kMdMagic || area.Le32(v090::kMajor) != 0 ||
        !area.Has(0, kArea)) {
        return std::nullopt;
    }
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < kArea; at += 4) {
        sum += at == v090::kChecksum ? 0 : area.Le32(at);
    }
    const std::uint32_t stored = area.Le32(v090::kChecksum);
    const auto cut = static_cast<std::uint32_t>(sum);
    const auto folded = static_cast<std::uint32_t>((sum & 0xffffffffu) + (sum >> 32));
    if (stored != cut && stored != folded) {
        Tell(problem, "md 0.90 superblock at " + SectorText(sector) + " has a wrong checksum");
        return std::nullopt;
    }
    MdSuperblock sb;
    sb.major = 0;
    sb.minor = static_cast<int>(area.Le32(v090::kMinor));
    sb.superSector = sector;
    // Each UUID word is read little-endian and stored most significant byte first, so word
    // 0x11223344 gives bytes 11 22 33 44.
    const std::size_t uuidWords[] = {v090::kUuid0, v090::kUuid1, v090::kUuid2, v090::kUuid3};
    for (std::size_t w = 0; w < 4; ++w) {
        const std::uint32_t word = area.Le32(uuidWords[w]);
        for (std::size_t b = 0; b < 4; ++b) {
            sb.setUuid[w * 4 + b] = static_cast<std::uint8_t>(word >> (24 - 8 * b));
        }
    }
    sb.level = static_cast<std::int32_t>(area.Le32(v090::kLevel));
    sb.layout = area.Le32(v090::kLayout);
    // The size field counts KiB, two sectors each.
    sb.usedSectors = std::uint64_t{area.Le32(v090::kSizeKiB)} * 2;
    sb.chunkBytes = area.Le32(v090::kChunkBytes);
    sb.chunkSectors = sb.chunkBytes / 512;
    sb.raidDisks = area.Le32(v090::kRaidDisks);
    // A 0.90 member's data starts at sector 0 and runs up to its superblock.
    sb.dataOffset = 0;
    sb.dataSize = sector;
    sb.events = area.Le64(v090::kEvents);
    sb.reshaping = sb.minor >= 91;
    // raid_disk and state are the fourth and fifth words of this disk's descriptor.
    const std::uint32_t raidDisk = area.Le32(v090::kThisDisk + 12);
    const std::uint32_t state = area.Le32(v090::kThisDisk + 16);
    // Faulty takes precedence. A disk not in sync, or one whose slot is at or past raidDisks,
    // counts as spare.
    if (state & v090::kFaulty) {
        sb.role = kMdFaulty;
    } else if ((state & v090::kSync) == 0 || raidDisk >= sb.raidDisks) {
        sb.role = kMdSpare;
    } else {
        sb.role = static_cast<int>(raidDisk);
    }
    return sb;
}

// Entries are 8 bytes, ended by an all-ones entry or by the end of the view. The top 54 bits give
// the first unit and the low 10 bits the unit count, a unit being 2^shift sectors: (100<<10)|3
// with shift 3 gives sectors 800 to 823. Ranges are then sorted and joined, and ranges is written
// only on success.
bool ParseMdBadBlockLog(ByteView log, std::uint32_t shift, std::uint64_t areaSectors,
                        std::vector<MdBadRange>* ranges, std::string* problem) {
    // 1023 units of 2^32 sectors still fit in 64 bits; md's own shifts are a few bits.
    if (shift > 32) {
        Tell(problem, "its unit of 2^" + std::to_string(shift) + " sectors is no unit md uses");
        return false;
    }
    std::vector<MdBadRange> found;
    for (std::size_t at = 0; log.Has(at, 8); at += 8) {
        const std::uint64_t entry = log.Le64(at);
        if (entry == ~std::uint64_t{0}) {
            break;
        }
        const std::uint64_t unit = entry >> 10;
        const std::uint64_t units = entry & 0x3ff;
        // Compared before shifting, so that no product can wrap.
        if (units == 0 || unit > (areaSectors >> shift)) {
            Tell(problem, "entry " + std::to_string(at / 8 + 1) +
                              (units == 0 ? " lists no sectors"
                                          : " lies past the member's end (" +
                                                std::to_string(areaSectors) + " sectors)"));
            return false;
        }
        const std::uint64_t first = unit << shift;
        const std::uint64_t count = units << shift;
        if (count > areaSectors - first) {
            Tell(problem, "entry " + std::to_string(at / 8 + 1) +
                              " reaches past the member's end (" + std::to_string(areaSectors) +
                              " sectors)");
            return false;
        }
        found.push_back({first, count});
    }
    std::sort(found.begin(), found.end(), [](const MdBadRange& a, const MdBadRange& b) {
        return a.firstSector < b.firstSector;
    });
    ranges->clear();
    for (const MdBadRange& r : found) {
        // Overlapping ranges merge, and so do ranges starting right where the last one ends:
        // {800,24} then {824,8} become {800,32}. The max keeps a range lying inside another from
        // shortening it.
        if (!ranges->empty() &&
            r.firstSector <= ranges->back().firstSector + ranges->back().sectorCount) {
            MdBadRange& last = ranges->back();
            last.sectorCount =
                std::max(last.firstSector + last.sectorCount, r.firstSector + r.sectorCount) -
                last.firstSector;
        } else {
            ranges->push_back(r);
        }
    }
    return true;
}

// Clears earlier results, then acts only for 1.x blocks that flag a log. Any problem is stored as
// text in badBlockLogProblem, and the superblock itself stays usable.
void ReadMdBadBlockLog(const SectorSource& read, std::uint64_t areaSectors, MdSuperblock& sb) {
    sb.badBlocks.clear();
    sb.badBlockLogProblem.clear();
    if (sb.major != 1 || !sb.hasBadBlockLog) {
        return;
    }
    const std::string where = "bad-block log (" + std::to_string(sb.bblogSectors) + " sectors at " +
                              std::to_string(sb.bblogOffset) + " from the superblock)";
    // The superblock lies inside the area, and the offset is 32 bits: no sum below can wrap.
    const std::int64_t start = static_cast<std::int64_t>(sb.superSector) + sb.bblogOffset;
    // A zero offset or size, or a size over kMdBadBlockLogMaxSectors, is refused before any read.
    if (sb.bblogOffset == 0 || sb.bblogSectors == 0 || sb.bblogSectors > kMdBadBlockLogMaxSectors) {
        sb.badBlockLogProblem = where + " is no list md keeps";
        return;
    }
    // The log must start at or after sector 0 of the area and end within areaSectors.
    if (start < 0 || static_cast<std::uint64_t>(start) > areaSectors ||
        areaSectors - static_cast<std::uint64_t>(start) < sb.bblogSectors) {
        sb.badBlockLogProblem = where + " lies outside the member";
        return;
    }
    std::vector<std::byte> bytes(std::size_t{sb.bblogSectors} * 512);
    if (!read(static_cast<std::uint64_t>(start), sb.bblogSectors, bytes.data())) {
        sb.badBlockLogProblem = where + " cannot be read";
        return;
    }
    std::string why;
    if (!ParseMdBadBlockLog(ByteView(bytes.data(), bytes.size()), sb.bblogShift, areaSectors,
                            &sb.badBlocks, &why)) {
        // A log that does not parse leaves no partial list behind.
        sb.badBlocks.clear();
        sb.badBlockLogProblem = where + " does not hold: " + why;
    }
}

// Tries places in the order 1.2, 1.1, 1.0, 0.90, adding the last two only on areas of at least 24
// and 256 sectors; the first place that parses wins. Places that cannot be read or do not fit are
// skipped. problem gets the first nonempty refusal reason, or an empty string when no reason was
// given.
std::optional<MdSuperblock> FindMdSuperblock(const SectorSource& read, std::uint64_t areaSectors,
                                             std::string* problem) {
    constexpr std::uint32_t kAreaSectors = kArea / 512;
    struct Place {
        std::uint64_t sector;
        int minor; // -1: 0.90
    };
    std::vector<Place> places = {{kMd12Sector, 2}, {kMd11Sector, 1}};
    if (areaSectors >= 24) {
        places.push_back({Md10Sector(areaSectors), 0});
    }
    if (areaSectors >= 256) {
        places.push_back({Md090Sector(areaSectors), -1});
    }
    std::vector<std::byte> area(kArea);
    std::string found;
    for (const Place& place : places) {
        // Every place lies inside the area, so the sum cannot wrap.
        if (place.sector > areaSectors || areaSectors - place.sector < kAreaSectors ||
            !read(place.sector, kAreaSectors, area.data())) {
            continue;
        }
        const ByteView view(area.data(), area.size());
        std::string why;
        const std::optional<MdSuperblock> sb =
            place.minor < 0 ? ParseMd090(view, place.sector, &why)
                            : ParseMd1(view, place.sector, place.minor, &why);
        if (sb) {
            return sb;
        }
        if (found.empty()) {
            found = why;
        }
    }
    Tell(problem, found);
    return std::nullopt;
}

// Adapts a file descriptor to a SectorSource: sector n is byte n*512, and a short read counts as
// failure.
std::optional<MdSuperblock> ReadMdSuperblock(int fd, std::uint64_t deviceSectors,
                                             std::string* problem) {
    const auto read = [fd](std::uint64_t first, std::uint32_t count, std::byte* out) {
        const std::size_t length = std::size_t{count} * 512;
        std::size_t got = 0;
        return posix::ReadAllAt(fd, out, length, first * 512, &got) == 0 && got == length;
    };
    return FindMdSuperblock(read, deviceSectors, problem);
}

bool MdDataFitsArea(const MdSuperblock& sb, std::uint64_t areaSectors) {
    if (sb.major == 0) {
        // Its data ends where it sits; spans and RAID 0 may leave the size field 0.
        return sb.superSector < areaSectors && sb.usedSectors <= sb.superSector;
    }
    // For 1.x, the data region from dataOffset must fit inside the area, and so must the used size
    // counted from that offset.
    if (sb.dataOffset >= areaSectors || sb.dataSize > areaSectors - sb.dataOffset) {
        return false;
    }
    return sb.usedSectors <= areaSectors - sb.dataOffset;
}

namespace {

// Shows the last sector inclusively: first sector 2048 with 1000 sectors prints 2048 to 3047.
std::string PartitionText(const Partition& p) {
    return "partition " + std::to_string(p.number) + " (sectors " + std::to_string(p.firstSector) +
           " to " + std::to_string(p.firstSector + p.sectorCount - 1) + ")";
}

// The partitions that hold `sector` of the member (a GPT's protective entry, read as an MBR
// when the GPT itself fails, covers the whole disk and says nothing).
std::vector<Partition> Covering(const PartitionTable& table, std::uint64_t sector) {
    std::vector<Partition> covering;
    for (const Partition& p : table.partitions) {
        // Compared by subtraction, so a start near the top of the range cannot wrap.
        if (p.mbrType != 0xEE && p.firstSector <= sector &&
            sector - p.firstSector < p.sectorCount) {
            covering.push_back(p);
        }
    }
    return covering;
}

// Settles a whole-member superblock against the partition table: the partition's reading when
// the same superblock is a partition's and its fields fit the partition; else the
// whole-member reading, said in a note when a partition covers it.
void SettleWholeMemberReading(MdMemberScan& scan, const PartitionTable& table) {
    // Partition number 0 marks the whole-device reading; nothing is settled without one or without
    // a partition table.
    const auto whole = std::find_if(scan.found.begin(), scan.found.end(),
                                    [](const MdPlacement& p) { return p.partition == 0; });
    if (whole == scan.found.end() || table.kind == PartitionTable::Kind::None) {
        return;
    }
    const MdSuperblock& sb = whole->superblock;
    const std::vector<Partition> covering = Covering(table, sb.superSector);
    if (covering.empty()) {
        return;
    }
    // The same superblock read for a partition (its place there is this very sector).
    const auto same = [&](const MdPlacement& p) {
        return p.partition != 0 && p.superblock.major == sb.major &&
               p.areaStart + p.superblock.superSector == sb.superSector;
    };
    // When any partition reading of this same block fits its partition, the whole-device reading
    // is dropped and the partition's reading stands.
    for (const MdPlacement& p : scan.found) {
        if (same(p) && MdDataFitsArea(p.superblock, p.areaSectors)) {
            scan.found.erase(whole);
            return;
        }
    }
    const std::string version =
        "md " + sb.VersionName() + " superblock at sector " + std::to_string(sb.superSector);
    std::string why;
    // Otherwise every partition reading of this block is removed and the whole-device one is kept
    // with a note; why keeps the size text of the last reading removed.
    for (auto it = scan.found.begin(); it != scan.found.end();) {
        if (same(*it)) {
            why = ", whose size field (" + std::to_string(it->superblock.usedSectors) +
                  " sectors) does not fit partition " + std::to_string(it->partition);
            it = scan.found.erase(it);
        } else {
            ++it;
        }
    }
    scan.notes.push_back(
        "the " + version + " is read as written for the member as a whole" + why +
        ", though the partition table at sector 0 names " + PartitionText(covering.front()) +
        " over it: its data is taken from sector " + std::to_string(sb.dataOffset) +
        (sb.dataOffset == 0 ? ", where that table lies" : ""));
}

} // namespace

// Scans the whole device as area 0, plus each partition that starts after sector 0 and lies within
// the device. recorded wraps read to keep the first failing sector, so a failed table or
// superblock read shows in readFailed. problem holds the first area's refusal reason and is
// cleared once any superblock is found.
MdMemberScan ScanMdMember(const SectorSource& read, std::uint64_t deviceSectors) {
    MdMemberScan scan;
    const SectorSource recorded = [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
        if (read(first, count, out)) {
            return true;
        }
        if (!scan.readFailed) {
            scan.readFailed = true;
            scan.failedSector = first;
        }
        return false;
    };
    const PartitionTable table = ReadPartitionTable(recorded, deviceSectors);
    std::vector<Partition> areas = {{0, 0, deviceSectors, 0}};
    // A partition's start and length come from the table as written: compared without a sum
    // that could wrap.
    for (const Partition& p : table.partitions) {
        if (p.firstSector > 0 && p.firstSector < deviceSectors &&
            p.sectorCount <= deviceSectors - p.firstSector) {
            areas.push_back(p);
        }
    }
    for (const Partition& area : areas) {
        // Offsets sectors by the area's start, so superSector comes out relative to the area; this
        // is why the settling step adds areaStart back.
        const SectorSource inArea = [&recorded, start = area.firstSector](
                                        std::uint64_t first, std::uint32_t count, std::byte* out) {
            return recorded(start + first, count, out);
        };
        std::string why;
        if (auto sb = FindMdSuperblock(inArea, area.sectorCount, &why)) {
            // Read past the recording: a log that cannot be read is not used, and says so,
            // but the superblock found still holds.
            const SectorSource plain = [&read, start = area.firstSector](std::uint64_t first,
                                                                         std::uint32_t count,
                                                                         std::byte* out) {
                return read(start + first, count, out);
            };
            ReadMdBadBlockLog(plain, area.sectorCount, *sb);
            scan.found.push_back({*sb, area.number, area.firstSector, area.sectorCount});
        } else if (scan.problem.empty() && !why.empty()) {
            scan.problem = area.number == 0 ? why : why + " of " + PartitionText(area);
        }
    }
    // Settling runs only when every recorded read succeeded.
    if (!scan.readFailed) {
        SettleWholeMemberReading(scan, table);
    }
    if (!scan.found.empty()) {
        scan.problem.clear();
    }
    return scan;
}

// Takes exactly 32 hex digits, ignoring ':', '-', '.' and spaces anywhere, two digits per byte
// with the high nibble first, so "0a..." makes the first byte 0x0a. Any other character, or a 33rd
// digit, returns nothing.
std::optional<std::array<std::uint8_t, 16>> ParseMdUuid(const std::string& text) {
    std::array<std::uint8_t, 16> uuid{};
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == ':' || c == '-' || c == '.' || c == ' ') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)) || digits == 32) {
            return std::nullopt;
        }
        const int value = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        uuid[digits / 2] = static_cast<std::uint8_t>(uuid[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 32) {
        return std::nullopt;
    }
    return uuid;
}

} // namespace orvane::ondisk
