/*
 * Turns a ConsistencyReport into three outputs: a mapfile of the rows that disagree, summary lines
 * for a person, and one JSON object. All three read the same report and keep no state, so a caller
 * can produce any of them in any order. The summary and the JSON share LooksStale, which calls a
 * member stale when the rows it alone explains reach kStaleShare of the rows checked. The mapfile
 * walks inconsistentRanges in order, clips each range to the bytes checked, marks the gaps "+" and
 * marks the unchecked tail "?".
 */
#include "ConsistencyOutput.h"

#include "orvane/output/RescueMap.h"
#include "orvane/posix/ShownText.h"

namespace orvane::linearize {

namespace {

// A member that disagrees in this share of the rows checked, or more, is called stale: one
// changed block is damage, a member that is wrong in a run of rows missed their writes.
constexpr double kStaleShare = 0.001;

// Example: with 10,000 rows checked the bar is 10 rows, so 10 is stale and 9 is not. The max with
// 1 keeps the bar above zero when no rows were checked, so a member with 0 rows is then never
// stale.
bool LooksStale(const MemberBlame& blame, const ConsistencyReport& report) {
    return static_cast<double>(blame.rows) >=
           kStaleShare * static_cast<double>(std::max<std::uint64_t>(report.rowsChecked, 1));
}

} // namespace

std::string InconsistentMapText(const ConsistencyReport& report, const std::string& creator,
                                std::uint64_t checkedSectors) {
    const std::uint64_t imageBytes = report.imageSectors * kSectorBytes;
    // Clipped to the image, so a checkedSectors past the image's end cannot stretch the map.
    const std::uint64_t checkedBytes = std::min(imageBytes, checkedSectors * kSectorBytes);
    std::string text = "# Mapfile. Created by " + creator + "\n";
    text += "# What: the rows of the array whose parity disagrees with their data (\"-\": every "
            "data block of such a row)\n";
    // The status character is '+' only when the check covered the whole image, and '?' otherwise.
    text += MapfileStatusLines(checkedBytes, checkedBytes == imageBytes ? '+' : '?');
    std::uint64_t at = 0;
    // at is the end of the last block line written. Each gap before a range becomes '+'. In
    // sectors, with 10 checked and one range of start 2 and count 3, the lines are + [0,2), -
    // [2,5) and + [5,10), each times kSectorBytes.
    for (const SectorRange& range : report.inconsistentRanges) {
        // Both ends are clipped to checkedBytes, so a range past where the check stopped adds no
        // '-' line; the end > start test drops it.
        const std::uint64_t start = std::min(checkedBytes, range.start * kSectorBytes);
        const std::uint64_t end =
            std::min(checkedBytes, (range.start + range.count) * kSectorBytes);
        if (start > at)
            text += MapfileBlockLine(at, start - at, '+');
        if (end > start)
            text += MapfileBlockLine(start, end - start, '-');
        // max keeps at from moving back when a range overlaps or precedes the last one.
        at = std::max(at, end);
    }
    if (checkedBytes > at)
        text += MapfileBlockLine(at, checkedBytes - at, '+');
    // The bytes the check never reached are '?', never '+'.
    if (imageBytes > checkedBytes)
        text += MapfileBlockLine(checkedBytes, imageBytes - checkedBytes, '?');
    return text;
}

std::vector<std::string> ConsistencySummary(const ConsistencyReport& report,
                                            const std::vector<std::string>& slotPaths,
                                            bool parityQ) {
    std::vector<std::string> lines;
    std::uint64_t sectors = 0;
    for (const SectorRange& range : report.inconsistentRanges)
        sectors += range.count;
    if (report.rowsInconsistent == 0) {
        lines.push_back("checked " + std::to_string(report.rowsChecked) +
                        " rows: the parity of every one agrees with its data");
    } else {
        // Reads inconsistentRanges.front(), so this branch relies on the report holding at least
        // one range whenever rowsInconsistent is nonzero.
        lines.push_back("checked " + std::to_string(report.rowsChecked) + " rows: " +
                        std::to_string(report.rowsInconsistent) + " disagree with their parity (" +
                        std::to_string(sectors) + " image sectors, from image sector " +
                        std::to_string(report.inconsistentRanges.front().start) + ")");
    }
    if (report.rowsUnreadable > 0)
        lines.push_back(std::to_string(report.rowsUnreadable) +
                        " rows were not checked: a member could not deliver a sector of them");
    // The per-member lines only matter when some row disagrees.
    if (report.rowsInconsistent == 0)
        return lines;
    // Without the Q syndrome the blame is not reported at all; only advice is given.
    if (!parityQ) {
        lines.push_back("RAID 5 parity cannot tell which member of a row is wrong; a member that "
                        "dropped out and came back holds old data where the others were "
                        "written after it left: md event counts (--from-md) name it, and "
                        "--leave-out MEMBER reads the volume without it");
        return lines;
    }
    // Bounded by both sizes, so a blame list and a path list of different lengths never index past
    // either.
    for (std::size_t slot = 0; slot < slotPaths.size() && slot < report.blame.size(); ++slot) {
        const MemberBlame& blame = report.blame[slot];
        // Members that explain no rows are left out here, while the JSON lists every member.
        if (blame.rows == 0)
            continue;
        std::string line =
            "member " + std::to_string(slot + 1) + " (" + posix::ShownName(slotPaths[slot]) +
            ") alone explains " + std::to_string(blame.rows) +
            " of the rows that disagree, from image sector " +
            std::to_string(blame.firstImageSector) + " to " + std::to_string(blame.lastImageSector);
        if (LooksStale(blame, report))
            line += ": it looks stale (old data where the others were written); --leave-out " +
                    posix::ShownName(slotPaths[slot]) + " reads the volume without it";
        lines.push_back(line);
    }
    if (report.rowsUnexplained > 0)
        lines.push_back(std::to_string(report.rowsUnexplained) +
                        " rows disagree in more than one block: no one member explains them");
    return lines;
}

std::string ConsistencyJson(const ConsistencyReport& report,
                            const std::vector<std::string>& slotPaths, bool parityQ) {
    std::uint64_t sectors = 0;
    std::string ranges;
    for (const SectorRange& range : report.inconsistentRanges) {
        sectors += range.count;
        ranges += (ranges.empty() ? "[" : ",[") + std::to_string(range.start) + "," +
                  std::to_string(range.count) + "]";
    }
    std::string members;
    for (std::size_t slot = 0; slot < slotPaths.size() && slot < report.blame.size(); ++slot) {
        const MemberBlame& blame = report.blame[slot];
        members += std::string(slot == 0 ? "" : ",") + "{\"member\":" + std::to_string(slot + 1) +
                   ",\"path\":" + posix::JsonString(slotPaths[slot]) +
                   ",\"rows_alone\":" + std::to_string(blame.rows);
        // The first and last sectors are written only when the member explains at least one row.
        if (blame.rows > 0)
            members += ",\"first_image_sector\":" + std::to_string(blame.firstImageSector) +
                       ",\"last_image_sector\":" + std::to_string(blame.lastImageSector);
        // For RAID 5 (parityQ false) stale is always false, matching the summary, which names no
        // member then.
        members += std::string(",\"stale\":") +
                   (parityQ && blame.rows > 0 && LooksStale(blame, report) ? "true" : "false") +
                   "}";
    }
    return "{\"complete\":" + std::string(report.stopped ? "false" : "true") +
           ",\"members_named\":" + (parityQ ? "true" : "false") +
           ",\"rows_checked\":" + std::to_string(report.rowsChecked) +
           ",\"rows_inconsistent\":" + std::to_string(report.rowsInconsistent) +
           ",\"rows_unreadable\":" + std::to_string(report.rowsUnreadable) +
           ",\"rows_unexplained\":" + std::to_string(report.rowsUnexplained) +
           ",\"inconsistent_sectors\":" + std::to_string(sectors) + ",\"inconsistent_ranges\":[" +
           ranges + "],\"members\":[" + members + "]}\n";
}

} // namespace orvane::linearize
