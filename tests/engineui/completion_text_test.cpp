// The figures of the copy as the user reads them: byte counts grouped and in binary units,
// durations, and the box that closes the copy.

#include "engineui/ByteText.h"
#include "engineui/CompletionText.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Each case checks both renderings of one count: GroupedNumber puts commas between groups of three
// digits, and BytesAndSize adds a one-decimal binary unit in brackets only from 1,024 bytes up, as
// 0 and 512 show. For example, 1,536 / 1,024 = 1.5 KiB, and 688,128,000 / 1,048,576 = 656.25,
// shown as 656.2 MiB.
TEST(ByteText, GroupsDigitsAndNamesBinaryUnits) {
    struct Case {
        std::int64_t bytes;
        const char* grouped;
        const char* both;
    };
    for (const Case& c :
         {Case{0, "0", "0 bytes"}, Case{512, "512", "512 bytes"},
          Case{1536, "1,536", "1,536 bytes (1.5 KiB)"},
          Case{688128000, "688,128,000", "688,128,000 bytes (656.2 MiB)"},
          Case{1073741823, "1,073,741,823", "1,073,741,823 bytes (1.0 GiB)"},
          Case{2000398934016, "2,000,398,934,016", "2,000,398,934,016 bytes (1.8 TiB)"},
          Case{-1234567, "-1,234,567", "-1,234,567 bytes (-1.2 MiB)"}}) {
        EXPECT_EQ(GroupedNumber(c.bytes), c.grouped);
        EXPECT_EQ(BytesAndSize(c.bytes), c.both);
    }
    // INT64_MIN has no positive counterpart in std::int64_t, so its digits must be grouped without
    // negating the value first.
    EXPECT_EQ(GroupedNumber(INT64_MIN), "-9,223,372,036,854,775,808");
    // 1,048,575 bytes is one byte short of 1 MiB, or 1,023.999 KiB; rounded to one decimal in KiB
    // it would read 1024.0, so the unit must step up to MiB.
    EXPECT_EQ(ShortSize(1048575), "1.0 MiB") << "never 1024.0 KiB";
}

// 187 s is 3 min 7 s, and its seconds are padded to two digits. 3,730 s is 1 h 2 min 10 s, and
// once hours show, the seconds are dropped and the minutes padded. 12.4 s is shown as whole
// seconds.
TEST(ByteText, DurationsInHoursMinutesAndSeconds) {
    EXPECT_EQ(DurationText(0.2), "less than a second");
    EXPECT_EQ(DurationText(12.4), "12 s");
    EXPECT_EQ(DurationText(187), "3 min 07 s");
    EXPECT_EQ(DurationText(3600 + 2 * 60 + 10), "1 h 02 min");
}

// Builds an outcome for a walk that ran 75 seconds into six fragments in two folders; finished is
// set only for Completed, and each test changes fields from this base.
ArrangementOutcome Walked(WalkEnd end, std::int64_t bytes) {
    ArrangementOutcome outcome;
    outcome.walked = true;
    outcome.finished = end == WalkEnd::Completed;
    outcome.report.end = end;
    outcome.report.bytesCopied = bytes;
    outcome.seconds = 75;
    outcome.firstFragment = "/out/ARRAY.IMG";
    outcome.fragments = {"/out/ARRAY.IMG",   "/out/ARRAY.001",   "/spill/ARRAY.002",
                         "/spill/ARRAY.003", "/spill/ARRAY.004", "/spill/ARRAY.005"};
    return outcome;
}

// 4,128,768,000 / 2^30 is about 3.85, shown as 3.8 GiB, and 75 s reads 1 min 15 s. Fragments are
// grouped by folder: the two in /out are listed by name, and the four consecutive names in /spill
// become a range with a count.
TEST(CompletionText, ACompleteCopySaysEverythingOnce) {
    ArrangementOutcome outcome = Walked(WalkEnd::Completed, 4128768000);
    outcome.report.sectorsRecovered = 1024;
    const std::optional<CompletionBox> box = DescribeCompletion(outcome);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->warning);
    EXPECT_EQ(box->text, "The arrangement file is complete.\n\n"
                         "Written: 4,128,768,000 bytes (3.8 GiB) in 1 min 15 s\n"
                         "Fragments: 6 files\n"
                         "    in /out: ARRAY.IMG, ARRAY.001\n"
                         "    in /spill: ARRAY.002 to ARRAY.005 (4 files)\n"
                         "Sectors rebuilt from parity: 1,024\n"
                         "Sectors lost: 0");
}

// A member absent from the start is rebuilt whole: said so, not hidden in a count of 0.
TEST(CompletionText, AnAbsentMemberRebuiltWholeIsSaid) {
    // Slot index 2 of 4 is reported as "Member 3", since members are numbered from one.
    ArrangementOutcome outcome = Walked(WalkEnd::Completed, 1 << 20);
    outcome.absentSlots = {2};
    outcome.memberCount = 4;
    const std::optional<CompletionBox> box = DescribeCompletion(outcome);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->warning);
    EXPECT_NE(box->text.find("Member 3 rebuilt from parity: all of it\n"
                             "Sectors rebuilt from parity: 0\n"),
              std::string::npos)
        << box->text;

    // A walk that stopped early says "all that was written" instead of "all of it".
    ArrangementOutcome stopped = Walked(WalkEnd::Stopped, 1 << 20);
    stopped.absentSlots = {0};
    EXPECT_NE(DescribeCompletion(stopped)->text.find("Member 1 rebuilt from parity: all that was "
                                                     "written\n"),
              std::string::npos);
}

// Lost sectors make the box a warning, and badSectorListWritten chooses between naming the list's
// path and saying it could not be written.
TEST(CompletionText, LostSectorsAndAStopAreWarnings) {
    ArrangementOutcome lost = Walked(WalkEnd::Completed, 1 << 20);
    lost.report.sectorsLost = 8;
    lost.badSectorList = "/out/ARRAY.IMG.bad";
    lost.badSectorListWritten = true;
    std::optional<CompletionBox> box = DescribeCompletion(lost);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->warning);
    EXPECT_NE(box->text.find("Sectors lost: 8\nTheir list (image sectors, \"start count\" per "
                             "line) is in:\n/out/ARRAY.IMG.bad"),
              std::string::npos)
        << box->text;
    lost.badSectorListWritten = false;
    EXPECT_NE(DescribeCompletion(lost)->text.find("Their list could not be written to:\n"),
              std::string::npos);

    // 196,608 bytes is exactly 192 KiB, and a stopped walk opens its text with the bytes held.
    box = DescribeCompletion(Walked(WalkEnd::Stopped, 196608));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->warning);
    EXPECT_EQ(box->text.rfind("Stopped. The arrangement file holds the first 196,608 bytes "
                              "(192.0 KiB) of the array.",
                              0),
              0u)
        << box->text;
}

TEST(CompletionText, AMemberThatWasGoneIsNamed) {
    // Slot 1 is named member 2, and its sector 4096 is grouped as 4,096 in the text.
    const GoneMember gone{1, "/dev/sdc", "No such device", 4096};
    ArrangementOutcome rebuilt = Walked(WalkEnd::Completed, 1 << 20);
    rebuilt.report.goneMembers = {gone};
    std::optional<CompletionBox> box = DescribeCompletion(rebuilt);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->warning) << "the image is whole, but a disk left";
    EXPECT_EQ(box->text.rfind("The arrangement file is complete.\n\nMember 2 (/dev/sdc) is gone "
                              "(No such device): from image sector 4,096 on, its blocks were "
                              "rebuilt from the other members.\n\n",
                              0),
              0u)
        << box->text;

    // With a MemberGone end, the text opens with the stop and the gone member instead of
    // completion.
    ArrangementOutcome stopped = Walked(WalkEnd::MemberGone, 2097152);
    stopped.report.goneMembers = {gone};
    box = DescribeCompletion(stopped);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->warning);
    EXPECT_EQ(box->text.rfind("Stopped: member 2 (/dev/sdc) is gone (No such device), and the "
                              "array cannot be rebuilt without it. The arrangement file holds "
                              "the first 2,097,152 bytes (2.0 MiB) of the array.\n\n",
                              0),
              0u)
        << box->text;
}

// No box is produced for an outcome that never walked, for open or write failures, or for a
// declined sink once the writer failed. A declined sink without a writer failure still gets a box
// explaining that no destination with room was chosen.
TEST(CompletionText, NothingMoreAfterAReportedFailureOrWithoutAWalk) {
    EXPECT_FALSE(DescribeCompletion(ArrangementOutcome{}));
    EXPECT_FALSE(DescribeCompletion(Walked(WalkEnd::OpenFailed, 0)));
    EXPECT_FALSE(DescribeCompletion(Walked(WalkEnd::WriteFailed, 4096)));
    ArrangementOutcome failed = Walked(WalkEnd::SinkDeclined, 4096);
    failed.writerFailed = true;
    EXPECT_FALSE(DescribeCompletion(failed));
    failed.writerFailed = false;
    EXPECT_NE(DescribeCompletion(failed)->text.find("no destination with room was chosen"),
              std::string::npos);
}

} // namespace
} // namespace orvane
