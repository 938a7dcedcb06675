/*
 * Drives RunProbe with a scripted probe placed in the install folder, and checks what it leaves in
 * the machine store and which message boxes it shows. The fixture's Script gives the probe's
 * actions, and the probe writes the arguments and folder it was started with to recordFile_, which
 * ReadRecord parses. Each test calls StageProbe and Script before RunProbe, then reads the result
 * back through ListDisks, QueryDiskSectors and DevicePath. The cases cover a missing probe,
 * waiting for the probe to end, key creation before the run, clearing between runs, probes that
 * fail, and store failures.
 */
#include "InventoryFixture.h"
#include "inventory/DiskInventory.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace orvane {
namespace {

using store::Root;

// Splits each "key=value" line at the first "=". Repeated keys keep the last value.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> record;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        record[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return record;
}

std::vector<int> DiskNumbers(const std::vector<DiskEntry>& disks) {
    std::vector<int> numbers;
    for (const DiskEntry& disk : disks)
        numbers.push_back(disk.diskNumber);
    return numbers;
}

class ProbeRunTest : public test::InventoryFixture {};

// A value from an earlier run is written first, so the test can check that a refused run leaves
// the inventory as it was.
TEST_F(ProbeRunTest, AMissingProbeIsReportedAndTheOldInventoryKept) {
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, kModelKey, "Disk0", "from an earlier run"));
    // A folder of the probe's name is no probe either.
    std::filesystem::create_directory(install_.File("DriveSurvey.exe"));

    ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunProbe(), ProbeResult::Refused);
    const std::vector<MessageBoxRecord> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "DriveSurvey.exe is missing or corrupted");
    EXPECT_EQ(shown[0].caption, "Orvane");
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kModelKey, "Disk0"), "from an earlier run");
}

TEST_F(ProbeRunTest, TheProbeGetsItsPathAndOneEmptyArgumentAndIsWaitedFor) {
    // Both spellings must be found, so the probe is looked up without regard to case. argv0 is the
    // staged file's real name.
    for (const std::string name : {"DriveSurvey.exe", "driveSurvey.EXE"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(install_.File("DriveSurvey.exe"));
        const std::string probe = StageProbe(ORVANE_SCRIPTED_PROBE, name);
        // The value is written only after a pause: RunProbe must wait for the probe's end.
        Script({"sleep\t300", Write(kInventoryKey, "Disk0", "/dev/vda"),
                Write(kModelKey, "Disk0", "vda")});

        ScriptedMessageBoxes boxes;
        ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(DiskNumbers(ListDisks()), std::vector<int>{0});

        const auto record = ReadRecord(recordFile_);
        EXPECT_EQ(record.at("argc"), "2");
        EXPECT_EQ(record.at("argv0"), probe);
        EXPECT_EQ(record.at("argv1"), "");
        EXPECT_EQ(record.at("cwd"), std::filesystem::current_path().string())
            << "the probe inherits raid's working folder";
        std::filesystem::remove(probe);
    }
}

// Even a probe that writes nothing leaves the inventory key and every probe subkey in place, with
// no disks listed.
TEST_F(ProbeRunTest, TheInventoryKeysExistBeforeTheProbeRuns) {
    StageProbe();
    Script({}); // a probe that finds nothing
    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    EXPECT_TRUE(store::KeyExists(Root::ClassesRoot, kInventoryKey));
    for (const char* subkey : kProbeSubkeys)
        EXPECT_TRUE(store::KeyExists(Root::ClassesRoot, subkey)) << subkey;
    EXPECT_TRUE(ListDisks().empty());
}

TEST_F(ProbeRunTest, ASecondRunShowsOnlyTheSecondSetOfDisks) {
    StageProbe();
    Script({Write(kInventoryKey, "Disk0", "a"), Write(kModelKey, "Disk0", "first A"),
            Write(kSizeKey, "Disk0", "1024"), Write(kDeviceKey, "Disk0", "/dev/sda"),
            Write(kInventoryKey, "Disk1", "b"), Write(kModelKey, "Disk1", "first B")});
    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    ASSERT_EQ(DiskNumbers(ListDisks()), (std::vector<int>{0, 1}));

    // The second run writes only Disk3. Disks 0 and 1, with their sizes and device paths, must be
    // gone, which shows the keys are cleared before each run.
    Script({Write(kInventoryKey, "Disk3", "c"), Write(kModelKey, "Disk3", "second C")});
    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    const std::vector<DiskEntry> disks = ListDisks();
    ASSERT_EQ(DiskNumbers(disks), std::vector<int>{3});
    EXPECT_EQ(disks[0].label, "second C   Disk 3");
    EXPECT_EQ(QueryDiskSectors(0), 0);
    EXPECT_EQ(DevicePath(0), "");
}

// However the probe ends, or when it cannot be started at all, raid goes on with what the
// inventory holds.
TEST_F(ProbeRunTest, HowTheProbeEndsDoesNotMatter) {
    // Each case gives a probe script, the file mode given to the staged probe, and the disk
    // numbers expected afterwards. Values written before a crash or a non-zero exit still count.
    struct Case {
        const char* what;
        std::vector<std::string> script;
        mode_t mode;
        std::vector<int> disks;
    };
    const std::vector<Case> cases = {
        {"crash after one disk",
         {Write(kInventoryKey, "Disk1", "x"), Write(kModelKey, "Disk1", "m"), "crash"},
         0755,
         {1}},
        {"exit status 7",
         {Write(kInventoryKey, "Disk2", "x"), Write(kModelKey, "Disk2", "m"), "exit\t7"},
         0755,
         {2}},
        {"not executable",
         {Write(kInventoryKey, "Disk0", "x"), Write(kModelKey, "Disk0", "m")},
         0644,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string probe = StageProbe();
        ::chmod(probe.c_str(), c.mode);
        Script(c.script);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(RunProbe(), ProbeResult::Proceed);
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(DiskNumbers(ListDisks()), c.disks);
        EXPECT_TRUE(store::KeyExists(Root::ClassesRoot, kSizeKey));
    }

    // Not a program at all: the start fails with "exec format error".
    std::ofstream(install_.File("DriveSurvey.exe"), std::ios::trunc) << "MZ this is no program\n";
    ::chmod(install_.File("DriveSurvey.exe").c_str(), 0755);
    // A file that cannot be executed still gives Proceed, and the inventory stays empty because it
    // was cleared before the attempt.
    EXPECT_EQ(RunProbe(), ProbeResult::Proceed);
    EXPECT_TRUE(ListDisks().empty());
}

TEST_F(ProbeRunTest, WhenTheInventoryKeyCannotBeCreatedRaidEndsSilently) {
    StageProbe();
    // The store folder cannot be made: a file stands where its parent folder belongs.
    std::ofstream(root_.File("var")) << "in the way\n";
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunProbe(), ProbeResult::Refused);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(std::filesystem::exists(recordFile_)) << "the probe must not run";
}

TEST_F(ProbeRunTest, WhenASubkeyCannotBeCreatedRaidEndsWithStatusOne) {
    StageProbe();
    // Let the store file hold "OV Windows" and nothing more, as on a disk that fills up right
    // then: measure that file on a scratch store, then limit this process's file size to it.
    std::uintmax_t limit = 0;
    {
        test::TempFolder scratchRoot;
        test::ScopedEnvironment scratch("ORVANE_ROOT", scratchRoot.Path());
        ASSERT_TRUE(store::CreateKey(Root::ClassesRoot, kInventoryKey));
        limit = std::filesystem::file_size(folders::MachineStoreFolder() + "/classes.ini");
    }
    struct sigaction ignore {
    }, old{};
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring
    // the signal turns it into a failed write, and the old handler and limit are put back right
    // after RunProbe.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    ScriptedMessageBoxes boxes;
    const ProbeResult result = RunProbe();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    // The inventory key exists but the cylinder subkey does not, and the probe was never started.
    EXPECT_EQ(result, ProbeResult::SubkeyFailed);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(store::KeyExists(Root::ClassesRoot, kInventoryKey));
    EXPECT_FALSE(store::KeyExists(Root::ClassesRoot, kCylinderKey));
    EXPECT_FALSE(std::filesystem::exists(recordFile_)) << "the probe must not run";
}

} // namespace
} // namespace orvane
