/*
 * Turns a detected candidate into the main window's WindowArray form, or into one sentence saying
 * why it cannot be. FitToWindow first checks the candidate's shape: its level, parity delay,
 * common data start, whole members, absent members and disk count. It then sorts the data start,
 * block size and parity layout into the window's software or hardware type. The first check that
 * fails writes why and returns nothing.
 */
#include "DetectedArray.h"

#include "orvane/detect/DetectReport.h"

#include <algorithm>

namespace orvane {
namespace {

// The software type's fixed data start and block size. A candidate must match both to count as
// software, whatever the block size list offers.
constexpr std::uint64_t kSoftwareDataStart = 63;
constexpr std::uint32_t kSoftwareBlockSectors = 128;

// A linear search; the lists it scans hold only a handful of entries.
template <typename T> bool Holds(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

std::optional<WindowArray> FitToWindow(const detect::Candidate& c,
                                       const std::vector<std::uint32_t>& blockSizes,
                                       const std::vector<int>& diskCounts, std::string& why) {
    why.clear();
    // Entries of -1 in order mark empty slots; for example, order {2, -1, 0, 1} gives absent 1.
    const int absent = static_cast<int>(std::count(c.order.begin(), c.order.end(), -1));
    std::uint64_t dataStart = c.dataStart;
    // True when no per-member starts are given or all of them are equal. When they are equal, the
    // shared start replaces c.dataStart: {63, 63, 63} gives 63, while {0, 63} fails the check at
    // 141.
    const bool oneStart = c.dataStarts.empty() ||
                          std::all_of(c.dataStarts.begin(), c.dataStarts.end(),
                                      [&](std::uint64_t s) { return s == c.dataStarts.front(); });
    if (!c.dataStarts.empty() && oneStart)
        dataStart = c.dataStarts.front();

    WindowArray fit;
    fit.order = c.order;
    fit.blockSectors = c.blockSectors;
    // The checks run in this order and only the first failure is reported, so a RAID 0 with two
    // members absent gets the RAID 0 message.
    if (c.level != 0 && c.level != 5) {
        why = "The window handles RAID 0 and RAID 5; this is " +
              (c.level == detect::Candidate::kLinear ? std::string("a span")
                                                     : "RAID " + detect::LevelName(c)) +
              ".";
    } else if (c.level == 5 && c.parityDelay > 1) {
        why = "Its parity stays on a member for " + std::to_string(c.parityDelay) +
              " rows; the window's arrays move it every row.";
    } else if (!oneStart) {
        why = "Its members' data start at different sectors.";
    } else if (!c.memberSectors.empty()) {
        why = "It uses only part of each member.";
    } else if (c.level == 0 && absent > 0) {
        why = "A RAID 0 cannot be read with a member absent.";
    } else if (absent > 1) {
        why = "More than one member is absent.";
    } else if (!Holds(diskCounts, c.Slots())) {
        why = "It has " + std::to_string(c.Slots()) +
              " members; the window's list of disk counts does not offer that many.";
    }
    if (!why.empty())
        return std::nullopt;

    fit.raidLevel = c.level == 0 ? 0 : 1;
    // Software needs data start 63 and hardware needs 0, so the two can never both hold. Only
    // hardware also needs the block size to be in blockSizes: a hardware RAID 5 with 96-sector
    // blocks, when 96 is not in the list, ends at 167.
    const bool software = dataStart == kSoftwareDataStart &&
                          c.blockSectors == kSoftwareBlockSectors &&
                          (c.level == 0 || c.layout == ParityLayout::LeftSymmetric);
    const bool hardware =
        dataStart == 0 && (c.level == 0 || c.layout == ParityLayout::LeftAsymmetric);
    if (software) {
        fit.layoutKind = 0;
    } else if (hardware && Holds(blockSizes, c.blockSectors)) {
        fit.layoutKind = 1;
    } else if (hardware) {
        why = "Its blocks of " + std::to_string(c.blockSectors) +
              " sectors are not in the window's list of block sizes.";
    } else {
        // Reached when neither the data start nor the layout matches either type, for example a
        // RAID 5 starting at sector 63 but left-asymmetric.
        why = "Its data start (sector " + std::to_string(dataStart) + ")" +
              (c.level == 5 ? ", parity order (" + detect::LayoutName(c) + ")" : std::string()) +
              " and block size (" + std::to_string(c.blockSectors) +
              " sectors) match neither a software array (sector 63, 128 sectors" +
              (c.level == 5 ? ", left-symmetric" : "") + ") nor a hardware array (sector 0" +
              (c.level == 5 ? ", left-asymmetric" : "") + ").";
    }
    if (!why.empty())
        return std::nullopt;
    return fit;
}

} // namespace orvane
