/*
 * Checks how the disk inventory reads the values that a scripted probe writes into the store. It
 * covers which disk numbers are listed and in what order, how each label is built from the model
 * text, the length limits on stored texts, and how a size text becomes a sector count. Each
 * fixture test stages the probe, writes a script of write commands, runs the probe, and then reads
 * back through ListDisks, QueryDiskSectors and DevicePath. Two stand-alone tests call
 * SectorsFromSizeText and ReadRegString directly, against a store root in their own temporary
 * folder.
 */
#include "InventoryFixture.h"
#include "inventory/DiskInventory.h"
#include "inventory/Registry.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"
#include "orvane/posix/ShownText.h"

#include <limits>

namespace orvane {
namespace {

using store::Root;

// A listed disk reduced to what the tests compare; == and PrintTo below let gtest compare and show
// vectors of these.
struct Disk {
    int number;
    std::string label;
};

// Besides collecting entries, checks every label against a fixed rule: the shown model, three
// blanks, "Disk", and the number.
std::vector<Disk> Listed() {
    std::vector<Disk> disks;
    for (const DiskEntry& entry : ListDisks()) {
        EXPECT_EQ(entry.label,
                  posix::ShownName(entry.model) + "   Disk " + std::to_string(entry.diskNumber));
        disks.push_back({entry.diskNumber, entry.label});
    }
    return disks;
}

bool operator==(const Disk& a, const Disk& b) {
    return a.number == b.number && a.label == b.label;
}

void PrintTo(const Disk& disk, std::ostream* out) {
    *out << disk.number << " \"" << disk.label << "\"";
}

class DiskListingTest : public test::InventoryFixture {
protected:
    // Runs the probe on a script and returns what the inventory then offers.
    std::vector<Disk> ProbeAndList(const std::vector<std::string>& script) {
        Script(script);
        // The probe must finish normally before the inventory is read.
        EXPECT_EQ(RunProbe(), ProbeResult::Proceed);
        return Listed();
    }

    // Marker and model of one disk.
    static std::vector<std::string> Attached(int n, const std::string& model) {
        // Both values are needed for a disk to be listed: the marker under kInventoryKey and the
        // model under kModelKey.
        return {Write(kInventoryKey, DiskValueName(n), "/dev/x"),
                Write(kModelKey, DiskValueName(n), model)};
    }

    // Each test runs with a freshly staged probe in its own install folder.
    void SetUp() override { StageProbe(); }
};

// Joins two scripts: a is taken by value, so b's lines are appended to a copy.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(DiskListingTest, DisksComeInAscendingNumberWhateverOrderTheyWereWritten) {
    // The disks are written in the order 5, 0, 2 and come back as 0, 2, 5.
    EXPECT_EQ(ProbeAndList(Attached(5, "five") + Attached(0, "zero") + Attached(2, "two")),
              (std::vector<Disk>{{0, "zero   Disk 0"}, {2, "two   Disk 2"}, {5, "five   Disk 5"}}));
}

TEST_F(DiskListingTest, ADiskNeedsItsMarkerAndItsModel) {
    const std::vector<std::string> script = {
        // Disk 1: marker and size, no model.
        Write(kInventoryKey, "Disk1", "/dev/sdb"), Write(kSizeKey, "Disk1", "1024"),
        // Disk 2: model without marker.
        Write(kModelKey, "Disk2", "orphan model"),
        // Disk 3: model under the wrong name.
        Write(kInventoryKey, "Disk3", "/dev/sdd"), Write(kModelKey, "Disk03", "zero-padded"),
        // Disk 32 and beyond are never looked at.
        Write(kInventoryKey, "Disk32", "/dev/sdz"), Write(kModelKey, "Disk32", "too far")};
    // Only disk 4 has both values under the exact names, so it alone is listed. Disk 1's 1024-byte
    // size still reads as 2 sectors of 512.
    EXPECT_EQ(ProbeAndList(script + Attached(4, "kept")),
              (std::vector<Disk>{{4, "kept   Disk 4"}}));
    EXPECT_EQ(QueryDiskSectors(1), 2) << "the size is there, the disk is still not offered";
}

TEST_F(DiskListingTest, ModelTextsAreTakenAsStored) {
    const std::string multiWord = "WDC WD10EZEX-00BN5A0 SATA Disk Device";
    const auto disks = ProbeAndList(Attached(7, multiWord) + Attached(8, "  padded model  "));
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].label, multiWord + "   Disk 7");
    // What the member list takes back: the text after the label's last blank.
    EXPECT_EQ(disks[0].label.substr(disks[0].label.rfind(' ') + 1), "7");
    // The model's leading and trailing blanks are kept: its two trailing blanks plus the three of
    // the separator make five.
    EXPECT_EQ(disks[1].label, "  padded model     Disk 8");
}

// An image's file name is the model text of an image: another user may put a terminal's
// control sequence or a line break in it, and the list shows it escaped.
TEST_F(DiskListingTest, ControlCharactersInAModelAreShownEscaped) {
    const auto disks = ProbeAndList(Attached(3, "/srv/x\x1b[2J\r.img"));
    ASSERT_EQ(disks.size(), 1u);
    // ESC appears as \e and CR as \r, and the whole model is wrapped in $'...'.
    EXPECT_EQ(disks[0].label, "$'/srv/x\\e[2J\\r.img'   Disk 3");
}

// Every inventory read offers 255 bytes: texts of 254 characters pass, 255 do not, whatever
// was read before.
TEST_F(DiskListingTest, TextsOfMoreThan254CharactersCountAsAbsent) {
    // Disk 1's 254-character marker and model are both read. Disk 2's model and Disk 3's marker
    // are 255 characters, so neither disk is listed. Disk 4 shows that later reads are unaffected.
    // Disk 0's size, 250 blanks plus "2048", is 254 characters long and gives 4 sectors; one more
    // blank makes it absent, giving 0. Device paths behave the same way at 254 and 255 characters.
    const std::string model254(254, 'm');
    const std::string model255(255, 'm');
    const std::vector<std::string> script = {
        Write(kInventoryKey, "Disk0", "x"),
        Write(kModelKey, "Disk0", "short"),
        Write(kInventoryKey, "Disk1", std::string(254, 'd')),
        Write(kModelKey, "Disk1", model254),
        Write(kInventoryKey, "Disk2", "x"),
        Write(kModelKey, "Disk2", model255),
        Write(kInventoryKey, "Disk3", std::string(255, 'd')),
        Write(kModelKey, "Disk3", "fine"),
        Write(kInventoryKey, "Disk4", "x"),
        Write(kModelKey, "Disk4", "after the long ones"),
        Write(kSizeKey, "Disk0", std::string(250, ' ') + "2048"),
        Write(kSizeKey, "Disk1", std::string(251, ' ') + "2048"),
        Write(kDeviceKey, "Disk0", "/" + std::string(253, 'p')),
        Write(kDeviceKey, "Disk1", "/" + std::string(254, 'p'))};
    EXPECT_EQ(ProbeAndList(script), (std::vector<Disk>{{0, "short   Disk 0"},
                                                       {1, model254 + "   Disk 1"},
                                                       {4, "after the long ones   Disk 4"}}));
    EXPECT_EQ(QueryDiskSectors(0), 4);
    EXPECT_EQ(QueryDiskSectors(1), 0);
    EXPECT_EQ(DevicePath(0), "/" + std::string(253, 'p'));
    EXPECT_EQ(DevicePath(1), "");
}

TEST_F(DiskListingTest, SizesAreWholeSectorsOfTheSizeText) {
    // 1535 bytes gives 2 sectors because the remainder is dropped; 274877906944 is 2^38, and
    // divided by 512 it gives 2^29 = 536870912.
    const std::vector<std::pair<std::string, std::int64_t>> sizes = {
        {"1024", 2}, {"1535", 2}, {"511", 0}, {"abc", 0}, {"", 0}, {"274877906944", 536870912},
    };
    std::vector<std::string> script;
    // Only sizes are written, with no markers, so nothing is listed, but each size can still be
    // queried.
    for (std::size_t n = 0; n < sizes.size(); ++n)
        script.push_back(Write(kSizeKey, DiskValueName(int(n)), sizes[n].first));
    ProbeAndList(script);
    for (std::size_t n = 0; n < sizes.size(); ++n)
        EXPECT_EQ(QueryDiskSectors(DiskNumber(n)), sizes[n].second) << '"' << sizes[n].first << '"';
    // Disk number 6 has no Size value and reads as 0.
    EXPECT_EQ(QueryDiskSectors(DiskNumber(sizes.size())), 0) << "no Size value";
}

TEST(SizeTextTest, ReadsLikeStrtollThenDropsTheRemainder) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Leading whitespace and a sign are accepted, and digits are read up to the first non-digit in
    // base 10, so "0x1000" stops at x. Overflowing values clamp to the int64 limits before the
    // division. Division truncates toward zero: -1535 / 512 = -2.998, which becomes -2, and kMax /
    // 512 = 18014398509481983.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"1024", 2},
        {"1535", 2},
        {"511", 0},
        {"512", 1},
        {"abc", 0},
        {"", 0},
        {"+", 0},
        {"- 1024", 0},
        {" \t\n+2048 bytes", 4},
        {"2048.9", 4},
        {"0x1000", 0},
        {"-1024", -2},
        {"-1535", -2},
        {"000001024", 2},
        {"9223372036854775807", kMax / 512},
        {"9223372036854775808", kMax / 512},
        {"99999999999999999999999", kMax / 512},
        {"-9223372036854775808", kMin / 512},
        {"-99999999999999999999999", kMin / 512},
    };
    for (const auto& [text, sectors] : cases)
        EXPECT_EQ(SectorsFromSizeText(text), sectors) << '"' << text << '"';
}

TEST(RegistryReadTest, ReadRegStringHoldsAtMost259Characters) {
    test::TempFolder root;
    test::ScopedEnvironment rootVariable("ORVANE_ROOT", root.Path());
    // With the leading slash, the two paths are 259 and 260 characters: the first is read back
    // whole, while the second, an empty value, a missing value and a missing key all read as "".
    const std::string path259 = "/" + std::string(258, 'f');
    const std::string path260 = "/" + std::string(259, 'f');
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", path259));
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "Long", path260));
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "Empty", ""));
    EXPECT_EQ(ReadRegString(Root::ClassesRoot, "OrvaneRWD5", "FilePath"), path259);
    EXPECT_EQ(ReadRegString(Root::ClassesRoot, "OrvaneRWD5", "Long"), "");
    EXPECT_EQ(ReadRegString(Root::ClassesRoot, "OrvaneRWD5", "Empty"), "");
    EXPECT_EQ(ReadRegString(Root::ClassesRoot, "OrvaneRWD5", "Missing"), "");
    EXPECT_EQ(ReadRegString(Root::ClassesRoot, "NoSuchKey", "FilePath"), "");
    // The value exists only under the classes root, so the same key and name under another root
    // read as empty.
    EXPECT_EQ(ReadRegString(Root::LocalMachine, "OrvaneRWD5", "FilePath"), "") << "another root";
}

} // namespace
} // namespace orvane
