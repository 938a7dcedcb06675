/*
 * Tests the probe's disk survey against fake and real folders. One part builds a /sys/block tree
 * in a temporary folder and checks which entries become disks, how they are named and how they are
 * ordered. Other parts check how disks are numbered and trimmed to fit the inventory, and which
 * files in an image folder are offered. The last part checks the read test made for the invoking
 * user under sudo. Rows flattens each SurveyedDisk into a comparable value, with "none" standing
 * for an absent identity, so that a whole survey can be checked in one EXPECT_EQ.
 */
#include "DiskSurvey.h"
#include "OtherUser.h"
#include "ScopedEnvironment.h"
#include "SurveyRecord.h"
#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using probe::SurveyedDisk;

// A /sys/block of the test's making, for devices this machine does not have.
class FakeSysBlock {
public:
    // Writes the device's size file with a trailing newline, then each extra file. Parent folders
    // are created first, so nested names such as "device/model" or "loop/backing_file" work.
    void Device(const std::string& name, const std::string& size,
                const std::map<std::string, std::string>& files = {}) {
        const std::string dir = folder_.File(name);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/size") << size << "\n";
        for (const auto& [file, text] : files) {
            std::filesystem::create_directories(
                std::filesystem::path(dir + "/" + file).parent_path());
            std::ofstream(dir + "/" + file) << text;
        }
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    test::TempFolder folder_;
};

// Holds one surveyed disk as plain comparable fields, so that gtest can diff whole vectors and
// print them through PrintTo.
struct Row {
    std::string devicePath, model;
    std::uint64_t sizeBytes;
    std::string mediaType;
    std::string identity;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* out) {
    *out << r.devicePath << " \"" << r.model << "\" " << r.sizeBytes << " " << r.mediaType << " "
         << r.identity;
}

std::vector<Row> Rows(const std::vector<SurveyedDisk>& disks) {
    std::vector<Row> rows;
    for (const SurveyedDisk& d : disks)
        rows.push_back({d.devicePath, d.model, d.sizeBytes, d.mediaType,
                        d.identity ? d.identity->ToText() : std::string("none")});
    return rows;
}

// The expected rows show the rules. Names are sorted naturally, so loop2 comes before loop10. "!"
// in a name becomes "/" in the device path. Sizes are sectors times 512, so 64 becomes 32768. A
// blank model falls back to the device name, and a loop device takes the base name of its backing
// file. Hidden devices are left out, as are size 0, loops with no backing file, ram and zram
// devices, and unreadable sizes. Only sdb has a dev file, and it alone gets an identity.
TEST(DiskSurveyTest, ListsWholeDisksAndLeavesOutWhatIsNoDisk) {
    FakeSysBlock sys;
    sys.Device("sdb", "2048",
               {{"device/model", "ST3500418AS     \n"}, {"removable", "0\n"}, {"dev", "8:16\n"}});
    sys.Device("sda", "1000", {{"device/model", "  \n"}});
    sys.Device("sdc", "8", {{"device/model", "Cruzer Blade\n"}, {"removable", "1\n"}});
    sys.Device("nvme0n1", "4096", {{"device/model", "Samsung SSD 970 EVO 1TB\n"}});
    sys.Device("nvme0c0n1", "4096", {{"hidden", "1\n"}});
    sys.Device("cciss!c0d0", "64");
    sys.Device("loop10", "16", {{"loop/backing_file", "/srv/images/member two.img\n"}});
    sys.Device("loop2", "32", {{"loop/backing_file", "/tmp/m1.img (deleted)\n"}});
    sys.Device("loop3", "0"); // not set up
    sys.Device("loop4", "8"); // size but no backing file
    sys.Device("ram0", "8192");
    sys.Device("zram0", "8192");
    sys.Device("sr0", "0"); // empty drive
    sys.Device("vdz", "garbage");

    EXPECT_EQ(Rows(probe::SurveyBlockDevices(sys.Path(), "/dev")),
              (std::vector<Row>{
                  {"/dev/cciss/c0d0", "cciss!c0d0", 64 * 512, "Fixed", "none"},
                  {"/dev/loop2", "m1.img (deleted)", 32 * 512, "Fixed", "none"},
                  {"/dev/loop10", "member two.img", 16 * 512, "Fixed", "none"},
                  {"/dev/nvme0n1", "Samsung SSD 970 EVO 1TB", 4096 * 512, "Fixed", "none"},
                  {"/dev/sda", "sda", 1000 * 512, "Fixed", "none"},
                  {"/dev/sdb", "ST3500418AS", 2048 * 512, "Fixed", "block 8:16"},
                  {"/dev/sdc", "Cruzer Blade", 8 * 512, "Removable", "none"},
              }));
    // A /sys/block folder that does not exist gives an empty survey rather than an error.
    EXPECT_TRUE(probe::SurveyBlockDevices(sys.Path() + "/missing", "/dev").empty());
}

// The expected order puts "Z" before "disk", as in byte order. Runs of digits compare by value, so
// loop2 comes before loop10. "disk01" is placed before "disk1".
TEST(DiskSurveyTest, NamesSortAsPeopleCount) {
    std::vector<std::string> names = {"sdb",     "loop10", "disk01", "sda", "loop2",  "disk1",
                                      "nvme1n1", "disk",   "loop1",  "Z",   "nvme0n1"};
    std::sort(names.begin(), names.end(), probe::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "disk", "disk01", "disk1", "loop1", "loop2",
                                               "loop10", "nvme0n1", "nvme1n1", "sda", "sdb"}));
}

// Worked through: the first disk's path is 255 bytes and does not fit, so it becomes leftOut[0].
// The 300-byte model is cut to 254 bytes. Bad bytes and tabs become "?". A 253-byte model followed
// by a 2-byte character is cut before that character. An empty model becomes "?". The four kept
// disks take numbers 0 to 3, so images 0 to 27 take numbers 4 to 31, and images 28 to 39 add 12
// more entries to leftOut.
TEST(DiskSurveyTest, NumbersAtMost32DisksThatFitTheInventory) {
    std::vector<SurveyedDisk> disks;
    disks.push_back({"/" + std::string(254, 'p'), "too long a path", 512, "Image", std::nullopt});
    disks.push_back({"/dev/sda", std::string(300, 'm'), 512, "Fixed", std::nullopt});
    disks.push_back({"/dev/sdb", "bad \xFF byte\tand tab", 512, "Fixed", std::nullopt});
    disks.push_back({"/dev/sdc", std::string(253, 'm') + "\xC3\xA9", 512, "Fixed", std::nullopt});
    disks.push_back({"/dev/sdd", "", 512, "Fixed", std::nullopt});
    for (int i = 0; i < 40; ++i)
        disks.push_back({"/img/" + std::to_string(i) + ".img", "i", 512, "Image", std::nullopt});

    std::vector<std::string> leftOut;
    const std::vector<SurveyedDisk> numbered = probe::NumberDisks(disks, leftOut);
    ASSERT_EQ(numbered.size(), 32u);
    EXPECT_EQ(numbered[0].devicePath, "/dev/sda");
    EXPECT_EQ(numbered[0].model, std::string(254, 'm'));
    EXPECT_EQ(numbered[1].model, "bad ? byte?and tab");
    EXPECT_EQ(numbered[2].model, std::string(253, 'm'))
        << "cut before a character that does not fit";
    EXPECT_EQ(numbered[3].model, "?");
    EXPECT_EQ(numbered[31].devicePath, "/img/27.img");
    ASSERT_EQ(leftOut.size(), 1u + 12u);
    EXPECT_NE(leftOut[0].find("does not fit"), std::string::npos);
    EXPECT_NE(leftOut[1].find("/img/28.img: no disk number left"), std::string::npos);
}

// Only non-empty regular files with an image extension are offered, whatever the case of the
// extension. Text files, hidden files, folders and FIFOs are not. A symlink is followed, so
// link.dd reports b.img's size and the identity taken from stat of b.img.
TEST(DiskSurveyTest, ImagesAreRegularFilesWithTheirIdentity) {
    test::TempFolder folder;
    std::ofstream(folder.File("b.img")) << std::string(4096, 'b');
    std::ofstream(folder.File("A.RAW")) << std::string(1024, 'a');
    std::ofstream(folder.File("empty.img")).close();
    std::ofstream(folder.File("notes.txt")) << "x";
    std::ofstream(folder.File(".hidden.img")) << "x";
    std::filesystem::create_directory(folder.File("folder.img"));
    ::mkfifo(folder.File("pipe.img").c_str(), 0600);
    std::filesystem::create_symlink(folder.File("b.img"), folder.File("link.dd"));
    const auto readAll = [](const std::string&) { return true; };
    struct stat b {};
    ASSERT_EQ(::stat(folder.File("b.img").c_str(), &b), 0);
    const std::string bIdentity = DeviceIdentity::Of(b)->ToText();
    std::vector<Row> rows = Rows(probe::SurveyImageFolder(folder.Path(), readAll));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].model, "A.RAW");
    EXPECT_EQ(rows[1], (Row{folder.File("b.img"), "b.img", 4096, "Image", bIdentity}));
    EXPECT_EQ(rows[2], (Row{folder.File("link.dd"), "link.dd", 4096, "Image", bIdentity}))
        << "a link is the file it leads to";
    // When the read check refuses every path, nothing is offered, even files that would otherwise
    // qualify.
    EXPECT_TRUE(
        probe::SurveyImageFolder(folder.Path(), [](const std::string&) { return false; }).empty());
}

// Root runs the probe for a user (through sudo) on a folder that another user filled: a link
// there to a file the invoking user could not read is not offered, nor is a FIFO.
TEST(DiskSurveyTest, NoImageTheInvokingUserCouldNotReadIsOffered) {
    // Skips the test where no second user can be set up, for example when not running as root.
    const test::OtherUser other;
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    test::TempFolder rootsOnly; // 0700, root's
    const std::string secret = rootsOnly.File("secret.img");
    std::ofstream(secret) << std::string(4096, 's');
    char readablePattern[] = "/tmp/orvane-readable-XXXXXX";
    ASSERT_NE(::mkdtemp(readablePattern), nullptr);
    const std::string readableFolder = readablePattern;
    ::chmod(readableFolder.c_str(), 0755);
    const std::string readable = readableFolder + "/shared.img";
    std::ofstream(readable) << std::string(4096, 'r');
    ::chmod(readable.c_str(), 0644);

    const std::string folder = other.OwnFolder();
    ASSERT_EQ(other.Do("head -c 4096 /dev/zero > " + folder + "/own.img && ln -s " + secret + " " +
                       folder + "/secret.img && ln -s " + readable + " " + folder +
                       "/shared.img && ln -s /etc/shadow " + folder + "/shadow.img && mkfifo " +
                       folder + "/pipe.img"),
              0);

    // Setting SUDO_UID makes InvokingUser report the other user. The offered images are then only
    // the ones that user may read: the own file and the link to a world-readable file. The links
    // to root-only files and the FIFO are left out.
    test::ScopedEnvironment sudo("SUDO_UID", std::to_string(other.Uid()));
    EXPECT_EQ(probe::InvokingUser(), other.Uid());
    std::vector<std::string> offered;
    for (const probe::SurveyedDisk& disk :
         probe::SurveyImageFolder(folder, probe::InvokingUserMayRead))
        offered.push_back(disk.model);
    EXPECT_EQ(offered, (std::vector<std::string>{"own.img", "shared.img"}));

    // Root on its own behalf reads what root may read.
    test::ScopedEnvironment noSudo("SUDO_UID", std::nullopt);
    // With SUDO_UID unset, the check runs for root itself, which may read the file in its 0700
    // folder.
    EXPECT_TRUE(probe::InvokingUserMayRead(secret));
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(readableFolder);
}

} // namespace
} // namespace orvane
