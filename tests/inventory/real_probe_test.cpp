/*
 * Runs the real survey probe, staged in the install folder, and checks what it writes to the
 * inventory. Images come from a temporary folder named by ORVANE_IMAGES, and devices from this
 * machine. Inventory collects every listed disk together with its sector count and device path, so
 * a test can pick entries by device with ByDevice or by position. Tests that need /dev/vda, loop
 * devices or a second user skip themselves when the machine or the current user does not allow
 * them.
 */
#include "ChildProcess.h"
#include "InventoryFixture.h"
#include "LoopDevice.h"
#include "inventory/DiskInventory.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"
#include "orvane/platform/StoreFile.h"

#include <algorithm>
#include <unistd.h>

namespace orvane {
namespace {

using store::Root;

struct Found {
    DiskNumber number;
    std::string model;
    std::int64_t sectors;
    std::string device;
};

// Everything the inventory holds after a run of the real probe.
std::vector<Found> Inventory() {
    std::vector<Found> found;
    for (const DiskEntry& disk : ListDisks())
        found.push_back({disk.diskNumber, disk.model, QueryDiskSectors(disk.diskNumber),
                         DevicePath(disk.diskNumber)});
    return found;
}

// The pointer refers into the given vector, so it is only valid while that vector lives.
const Found* ByDevice(const std::vector<Found>& found, const std::string& device) {
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&](const Found& f) { return f.device == device; });
    return it == found.end() ? nullptr : &*it;
}

void MakeFile(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(bytes, '\x5A');
}

// Gives 0 when the size file cannot be read.
std::uint64_t SysBlockSectors(const std::string& device) {
    std::ifstream in("/sys/block/" + device + "/size");
    std::uint64_t sectors = 0;
    in >> sectors;
    return sectors;
}

class RealProbeTest : public test::InventoryFixture {
protected:
    void SetUp() override { StageProbe(ORVANE_DRIVE_SURVEY); }

    test::TempFolder images_;
    // Declared after images_, so the folder exists before its path is put into ORVANE_IMAGES, and
    // the variable is restored before the folder is removed.
    test::ScopedEnvironment imagesVariable_{"ORVANE_IMAGES", images_.Path()};
};

TEST_F(RealProbeTest, ListsTheImageFilesOfTheImagesFolder) {
    MakeFile(images_.File("b.img"), 1 << 20);
    MakeFile(images_.File("A.IMG"), 1536);
    MakeFile(images_.File("disk10.raw"), 4096);
    MakeFile(images_.File("disk9.dd"), 512);
    MakeFile(images_.File("x.Bin"), 511);
    MakeFile(images_.File("empty.img"), 0);
    MakeFile(images_.File("notes.txt"), 4096);
    MakeFile(images_.File(".hidden.img"), 4096);
    std::filesystem::create_directory(images_.File("folder.img"));

    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    std::vector<Found> found = Inventory();
    // Block devices come first; the images follow in natural order of their names.
    found.erase(found.begin(), std::find_if(found.begin(), found.end(), [&](const Found& f) {
                    return f.device.rfind(images_.Path(), 0) == 0;
                }));
    ASSERT_EQ(found.size(), 5u);
    // Sectors are bytes divided by 512, rounded down. 1536 gives 3, 1 MiB gives 2048, and 511
    // gives 0, yet x.Bin is still listed. The names are in natural order, so disk9 comes before
    // disk10.
    const std::vector<std::tuple<std::string, std::int64_t>> expected = {
        {"A.IMG", 3}, {"b.img", 2048}, {"disk9.dd", 1}, {"disk10.raw", 8}, {"x.Bin", 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, sectors] = expected[i];
        EXPECT_EQ(found[i].model, name);
        EXPECT_EQ(found[i].device, images_.File(name));
        EXPECT_EQ(found[i].sectors, sectors) << name;
        if (i > 0) {
            EXPECT_EQ(found[i].number, found[i - 1].number + 1) << "numbers follow each other";
        }
    }
    const std::string n = DiskValueName(found[0].number);
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kSizeKey, n), "1536") << "bytes, not sectors";
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kMediaTypeKey, n), "Image");
    // The store keeps the size in bytes, not sectors. An image gets 255 heads and 63 sectors per
    // track. Its cylinder count, 1536 / (255 × 63 × 512), rounds down to 0.
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kHeadKey, n), "255");
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kSectorsPerTrackKey, n), "63");
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kCylinderKey, n), "0");
}

TEST_F(RealProbeTest, ListsTheMachinesVirtualDisk) {
    if (!std::filesystem::exists("/sys/block/vda"))
        GTEST_SKIP() << "this machine has no /dev/vda";
    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    const std::vector<Found> found = Inventory();
    const Found* vda = ByDevice(found, "/dev/vda");
    ASSERT_NE(vda, nullptr);
    EXPECT_EQ(vda->sectors, std::int64_t(SysBlockSectors("vda")));
    EXPECT_FALSE(vda->model.empty());
    // Cylinders are bytes / (255 × 63 × 512). For example, 16,065,000 sectors give 1000 cylinders.
    const std::string cylinders = std::to_string(SysBlockSectors("vda") * 512 / (255 * 63 * 512));
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kCylinderKey, DiskValueName(vda->number)),
              cylinders);
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, kMediaTypeKey, DiskValueName(vda->number)),
              "Fixed");
}

TEST_F(RealProbeTest, ListsALoopDeviceByItsBackingFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up a loop device needs root";
    // 8 << 20 bytes is 8 MiB, which is 16384 sectors of 512 bytes.
    MakeFile(scratch_.File("member one.img"), 8 << 20);
    test::LoopDevice loop(scratch_.File("member one.img"));
    if (loop.Path().empty())
        GTEST_SKIP() << loop.Error();

    ASSERT_EQ(RunProbe(), ProbeResult::Proceed);
    const std::vector<Found> found = Inventory();
    const Found* entry = ByDevice(found, loop.Path());
    ASSERT_NE(entry, nullptr) << loop.Path() << " not listed";
    EXPECT_EQ(entry->model, "member one.img");
    EXPECT_EQ(entry->sectors, 16384);
    // Loop devices that are not set up are no disks.
    for (const Found& f : found) {
        // Every listed loop device must have a size. A loop device that is not set up reports 0
        // and must not appear.
        if (f.device.rfind("/dev/loop", 0) == 0) {
            EXPECT_GT(f.sectors, 0) << f.device;
        }
    }
}

TEST_F(RealProbeTest, AtMost32DisksGetNumbers) {
    for (int i = 0; i < 40; ++i)
        MakeFile(images_.File("img" + std::to_string(i) + ".img"), 512);
    // The probe is started directly, with the same empty argument RunProbe passes. 40 images, plus
    // any block devices, still give exactly numbers 0 to 31, a note on standard error and exit
    // status 0.
    const test::ProcessResult run = test::RunProgram({install_.File("DriveSurvey.exe"), ""});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.standardError.find("no disk number left"), std::string::npos);
    const std::vector<Found> found = Inventory();
    ASSERT_EQ(found.size(), 32u);
    EXPECT_EQ(found.back().number, 31);
    EXPECT_EQ(found.front().number, 0);
}

// The probe only reads /sys: a user who may not open a disk still finds it listed, in the
// user's own store.
TEST_F(RealProbeTest, AUserWithoutAccessToTheDiskStillSeesIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    if (!std::filesystem::exists("/sys/block/vda") || ::access("/dev/vda", F_OK) != 0)
        GTEST_SKIP() << "this machine has no /dev/vda";
    ::chmod(root_.Path().c_str(), 0755);
    ::chmod(install_.Path().c_str(), 0755);
    std::filesystem::create_directories(root_.File("home/nobody"));
    ASSERT_EQ(::chown(root_.File("home/nobody").c_str(), 65534, 65534), 0);

    // The probe runs as user 65534 with no groups and an empty ORVANE_IMAGES, so only block
    // devices come from this run.
    const test::ProcessResult run =
        test::RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                          "HOME=/home/nobody", "XDG_STATE_HOME=/home/nobody/state",
                          "ORVANE_IMAGES=", install_.File("DriveSurvey.exe"), ""});
    if (run.exitStatus != 0 && run.standardError.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "setpriv could not switch users: " << run.standardError;
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    const store::LoadedFile userStore =
        store::LoadStoreFile(root_.File("home/nobody/state/orvane/classes.ini"));
    ASSERT_EQ(userStore.state, store::FileState::Ok) << userStore.problem;
    bool listed = false;
    // Every disk number is scanned, because the number given to /dev/vda in the user's store is
    // not known in advance.
    for (int n = 0; n < kDiskNumberCount; ++n)
        if (const std::string* device = userStore.document.Value(kDeviceKey, DiskValueName(n)))
            listed = listed || *device == "/dev/vda";
    EXPECT_TRUE(listed);
    EXPECT_FALSE(store::KeyExists(Root::ClassesRoot, kInventoryKey))
        << "the user's probe does not touch the machine's store";
}

} // namespace
} // namespace orvane
