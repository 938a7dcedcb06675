// diskpeek.exe and drvreset.bat as the user runs them.
#include "InstallRecord.h"
#include "SetupTestSupport.h"
#include "diskpeek/SectorDump.h"
#include "orvane/platform/Folders.h"

#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

// Sector 4096 starts at byte 4096 × 512 = 2097152. The text at offset 16 lands in the row labelled
// 010, with the non-printing 0x01 shown as a dot.
TEST(SectorDumpTest, ShowsEachSectorAsHexAndText) {
    std::vector<std::byte> sector(512, std::byte{0});
    const std::string text = "ORVANE\x01z";
    for (std::size_t i = 0; i < text.size(); ++i)
        sector[16 + i] = static_cast<std::byte>(text[i]);
    sector[511] = std::byte{0xff};
    const std::string dump = diskpeek::FormatSectors(sector.data(), sector.size(), 4096);

    EXPECT_EQ(dump.rfind("Sector 4096 (byte 2097152)\n", 0), 0u);
    EXPECT_NE(dump.find("\n010  4f 52 56 41 4e 45 01 7a  00 00 00 00 00 00 00 00  "
                        "|ORVANE.z........|\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\n1f0  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 ff  "
                        "|................|\n"),
              std::string::npos)
        << dump;
    // The count expects the header line, 32 rows of 16 bytes for the 512 bytes, and one more
    // newline.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1 + 32 + 1);

    // A short read shows the part that came.
    const std::string partial = diskpeek::FormatSectors(sector.data(), 20, 0);
    // Twenty bytes leave four in row 010; the twelve missing columns are padded with three spaces
    // each, plus one for the gap between the two groups of eight.
    EXPECT_NE(partial.find("\n010  4f 52 56 41" + std::string(12 * 3 + 1, ' ') + "  |ORVA|\n"),
              std::string::npos)
        << partial;
}

// The image is two sectors long with MSWIN4 at offset 3 of sector 1, so the dump of sector 1
// starts with three zero bytes.
TEST(DiskpeekProgramTest, DumpsSectorsOfAnImageAndReportsWhatItCannotRead) {
    test::TestRoot root;
    std::string image(1024, '\0');
    image.replace(512 + 3, 6, "MSWIN4");
    test::WriteText(root / "disk.img", image);

    const test::ChildResult shown =
        test::RunChild(ORVANE_DISKPEEK_PROGRAM, {root / "disk.img", "1"}, root.Path());
    EXPECT_EQ(shown.exitCode, 0) << shown.standardError;
    EXPECT_EQ(shown.standardOutput.rfind("Sector 1 (byte 512)\n000  00 00 00 4d 53 57 49 4e", 0),
              0u)
        << shown.standardOutput;

    const test::ChildResult beyond =
        test::RunChild(ORVANE_DISKPEEK_PROGRAM, {root / "disk.img", "1", "3"}, root.Path());
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.standardOutput.find("Sector 1 "), std::string::npos);
    EXPECT_NE(beyond.standardError.find("cannot read"), std::string::npos);

    // Missing arguments and a sector that is not a number both exit with 2.
    EXPECT_EQ(test::RunChild(ORVANE_DISKPEEK_PROGRAM, {}, root.Path()).exitCode, 2);
    EXPECT_EQ(
        test::RunChild(ORVANE_DISKPEEK_PROGRAM, {root / "disk.img", "x"}, root.Path()).exitCode, 2);
}

class DrvresetTest : public testing::Test {
protected:
    // A stand-in probe that writes how it was started.
    void PlaceProbe(const std::string& folder) {
        test::WriteText(folder + "/DriveSurvey.exe",
                        "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > \"$ORVANE_ROOT/probe-ran\"\n",
                        0755);
    }
    void PlaceScript(const std::string& folder) {
        test::CopyProgram(ORVANE_DRVRESET_SCRIPT, folder, "drvreset.bat");
    }
    // A fresh root for each test keeps probe-ran and the placed files from carrying over between
    // tests.
    test::TestRoot root_;
};

// The probe records its argument count and first argument, so 1| means exactly one argument, and
// it is empty.
TEST_F(DrvresetTest, RunsTheProbeBesideItWithOneEmptyArgument) {
    const std::string install = root_ / "opt/Orvane for RAID 5";
    PlaceProbe(install);
    PlaceScript(install);
    const test::ChildResult result = test::RunChild(install + "/drvreset.bat", {}, root_.Path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(test::ReadText(root_ / "probe-ran"), "1|\n");
}

TEST_F(DrvresetTest, FromTheSystemFolderFindsTheProbeThroughTheRecord) {
    // Double quotes and blanks in the install path check that the script finds the probe through
    // the record without breaking on them.
    const std::string install = root_ / "opt/Orvane \"for\" RAID 5";
    PlaceProbe(install);
    // Only the script goes into the system folder; WriteFinalValues records the install folder,
    // and the probe must be found from that.
    PlaceScript(folders::SystemFolder());
    WriteFinalValues(install);
    const test::ChildResult result =
        test::RunChild(folders::SystemFolder() + "/drvreset.bat", {}, root_.Path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(test::ReadText(root_ / "probe-ran"), "1|\n");
}

TEST_F(DrvresetTest, SaysSoWhenThereIsNoProbe) {
    // No probe is placed anywhere, so the script must fail with exit 1 and a message, and
    // probe-ran must not appear.
    PlaceScript(folders::SystemFolder());
    const test::ChildResult result =
        test::RunChild(folders::SystemFolder() + "/drvreset.bat", {}, root_.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardError.find("DriveSurvey.exe not found"), std::string::npos);
    EXPECT_FALSE(test::Exists(root_ / "probe-ran"));
}

} // namespace
} // namespace orvane::setup
