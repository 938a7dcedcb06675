/*
 * Turns the outcome of an arrangement walk into the text of the closing message box.
 * DescribeCompletion picks a headline from how the walk ended. It then appends the gone members
 * that were rebuilt, the bytes and time, the fragment files grouped by folder, the absent members,
 * the recovered and lost sector counts, and where the lost-sector list went.
 */
#include "CompletionText.h"

#include "ByteText.h"
#include "MemberPathText.h"

#include <filesystem>

namespace orvane {
namespace {

// Consecutive fragments in one folder share a line: "in /out: A.IMG, A.001" or, for more
// than three, "in /out: A.002 to A.009 (8 files)".
std::string FragmentLines(const std::vector<std::string>& fragments) {
    std::string lines;
    for (std::size_t first = 0; first < fragments.size();) {
        const std::filesystem::path folder = std::filesystem::path(fragments[first]).parent_path();
        std::size_t end = first + 1;
        // Only neighbouring entries are grouped, so a folder that reappears after another folder
        // starts a new line.
        while (end < fragments.size() &&
               std::filesystem::path(fragments[end]).parent_path() == folder)
            ++end;
        auto name = [&](std::size_t i) {
            return std::filesystem::path(fragments[i]).filename().string();
        };
        lines += "    in " + folder.string() + ": ";
        const std::size_t count = end - first;
        // Four or more files become a range: six in one folder give "A.001 to A.006 (6 files)".
        if (count <= 3) {
            for (std::size_t i = first; i < end; ++i)
                lines += (i > first ? ", " : "") + name(i);
        } else {
            lines +=
                name(first) + " to " + name(end - 1) + " (" + std::to_string(count) + " files)";
        }
        lines += '\n';
        first = end;
    }
    return lines;
}

// "member 2 (/dev/sdb) is gone (No such device)"
std::string GoneText(const GoneMember& gone) {
    return "member " + std::to_string(gone.slot + 1) + " (" + MemberPathText(gone.devicePath) +
           ") is gone (" + gone.reason + ")";
}

std::string Capitalized(std::string text) {
    // Only an ASCII lowercase first letter changes, so "member 2 ..." becomes "Member 2 ...".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

std::optional<CompletionBox> DescribeCompletion(const ArrangementOutcome& outcome) {
    const WalkReport& report = outcome.report;
    if (!outcome.walked || outcome.writerFailed || report.end == WalkEnd::OpenFailed ||
        report.end == WalkEnd::WriteFailed)
        return std::nullopt;

    CompletionBox box;
    // The same byte text serves the headline and the Written line.
    const std::string written = BytesAndSize(report.bytesCopied);
    switch (report.end) {
    case WalkEnd::Completed:
        box.text = report.sectorsLost == 0
                       ? "The arrangement file is complete.\n\n"
                       : "The arrangement file is complete, but some sectors could not be read "
                         "or rebuilt: they are written as zeros.\n\n";
        break;
    case WalkEnd::Stopped:
        box.text =
            "Stopped. The arrangement file holds the first " + written + " of the array.\n\n";
        break;
    case WalkEnd::MemberGone:
        box.text = "Stopped: " + GoneText(report.goneMembers.back()) +
                   ", and the array cannot be rebuilt without it. The arrangement file holds "
                   "the first " +
                   written + " of the array.\n\n";
        break;
    // Any end not listed above gets the no-destination headline.
    default:
        box.text = "Stopped: no destination with room was chosen. The arrangement file holds "
                   "the first " +
                   written + " of the array.\n\n";
        break;
    }
    // Any end but Completed, any lost sector or any gone member makes the box a warning, even when
    // the file is complete.
    box.warning =
        report.end != WalkEnd::Completed || report.sectorsLost > 0 || !report.goneMembers.empty();
    for (const GoneMember& gone : report.goneMembers) {
        // When the walk stopped for a member, the last gone member is already named in the
        // headline, so it is left out here. Every member listed here was rebuilt.
        if (report.end != WalkEnd::MemberGone || &gone != &report.goneMembers.back())
            box.text += Capitalized(GoneText(gone)) + ": from image sector " +
                        GroupedNumber(std::int64_t(gone.imageSector)) +
                        " on, its blocks were rebuilt from the other members.\n\n";
    }

    box.text += "Written: " + written + " in " + DurationText(outcome.seconds) + "\n";
    const std::size_t files = outcome.fragments.size();
    // The singular "file" is used only for exactly one fragment.
    box.text += "Fragments: " + std::to_string(files) + (files == 1 ? " file\n" : " files\n");
    box.text += FragmentLines(outcome.fragments);
    // A member absent from the start is rebuilt whole; the sector count below is of the
    // sectors present members could not deliver, and would say 0 for it.
    for (const int slot : outcome.absentSlots)
        box.text += "Member " + std::to_string(slot + 1) + " rebuilt from parity: " +
                    (report.end == WalkEnd::Completed ? "all of it" : "all that was written") +
                    "\n";
    box.text +=
        "Sectors rebuilt from parity: " + GroupedNumber(std::int64_t(report.sectorsRecovered)) +
        "\n";
    box.text += "Sectors lost: " + GroupedNumber(std::int64_t(report.sectorsLost));
    if (report.sectorsLost > 0) {
        // The list's path is shown either way. Its problem text is added only when one was
        // recorded.
        box.text += outcome.badSectorListWritten
                        ? "\nTheir list (image sectors, \"start count\" per line) is in:\n" +
                              outcome.badSectorList
                        : "\nTheir list could not be written to:\n" + outcome.badSectorList +
                              (outcome.badSectorListProblem.empty()
                                   ? std::string()
                                   : "\n(" + outcome.badSectorListProblem + ")");
    }
    return box;
}

} // namespace orvane
