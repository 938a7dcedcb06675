// GetMSG of the built "TextPickRWD5.dll", loaded the way setup loads it: dlopen by absolute
// path, dlsym "GetMSG". The install record lives in a store under a temporary ORVANE_ROOT.

#include "OtherUser.h"
#include "orvane/platform/Store.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using GetMsgFunction = int (*)(int, char*);

// Loads the built library and points the store at a new temporary root for each test, so every
// record a test writes is read back by the real GetMSG.
class GetMsgTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
        char pattern[] = "/tmp/orvane-msglib-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("ORVANE_ROOT", root_.c_str(), 1);
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here instead of
        // inside a test.
        library_ = dlopen(ORVANE_TEXTPICK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        getMsg_ = reinterpret_cast<GetMsgFunction>(dlsym(library_, "GetMSG"));
        ASSERT_NE(getMsg_, nullptr);
        staging_ = root_ / "tmp/ovsetupdir";
        fs::create_directories(staging_);
    }
    void TearDown() override {
        unsetenv("ORVANE_ROOT");
        fs::remove_all(root_);
    }

    // On failure, ASSERT_TRUE in this void helper ends only the helper; the test goes on with
    // whatever record was left.
    void SetRecord(const std::string& filePath, const std::string& language) {
        using orvane::store::Root;
        ASSERT_TRUE(
            orvane::store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", filePath));
        ASSERT_TRUE(
            orvane::store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "Language", language));
    }

    static void WriteText(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Filling with 'Z' makes a missing terminator visible: memchr then finds no '\0' in the 256
    // bytes. A zero return from GetMSG means the number was not found.
    std::optional<std::string> Get(int number) {
        char buffer[256];
        std::memset(buffer, 'Z', sizeof buffer);
        if (getMsg_(number, buffer) == 0)
            return std::nullopt;
        EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
        return std::string(buffer);
    }

    fs::path root_;
    fs::path staging_;
    void* library_ = nullptr;
    GetMsgFunction getMsg_ = nullptr;
};

TEST_F(GetMsgTest, ReadsTheCatalogueThatTheRecordNames) {
    WriteText(staging_ / "TervixEnglish.dat", "8 Custom eight\n");
    WriteText(staging_ / "TervixFrench.dat", "10 Dix\n");
    SetRecord((staging_ / "TervixEnglish.dat").string(), "English");
    EXPECT_EQ(Get(8), "Custom eight");
    // The English catalogue written here holds no 10, so the lookup fails.
    EXPECT_EQ(Get(10), std::nullopt);

    // Same FilePath, but language French: the file name comes from the language, so
    // TervixFrench.dat in the same folder is read and 8 is no longer found.
    SetRecord((staging_ / "TervixEnglish.dat").string(), "French");
    EXPECT_EQ(Get(10), "Dix");
    EXPECT_EQ(Get(8), std::nullopt);

    // After the installation FilePath names the installation folder.
    SetRecord(staging_.string(), "English");
    EXPECT_EQ(Get(8), "Custom eight");
}

TEST_F(GetMsgTest, FallsBackToTheCatalogueBesideTheLibrary) {
    // The folder does not exist, so the library reads the catalogue beside itself, whose texts
    // these are.
    SetRecord((root_ / "nowhere/TervixEnglish.dat").string(), "English");
    EXPECT_EQ(Get(8), "Installing Orvane for RAID 5");
    SetRecord((root_ / "nowhere/TervixEnglish.dat").string(), "French");
    EXPECT_EQ(Get(10), "Installation d'Orvane for RAID 5");
}

TEST_F(GetMsgTest, FailsForAMissingNumberAndLeavesTheBufferAlone) {
    WriteText(staging_ / "TervixEnglish.dat", "0 only zero\n");
    SetRecord((staging_ / "TervixEnglish.dat").string(), "English");
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(getMsg_(5, buffer), 0);
    // A failed lookup writes nothing, not even a terminator.
    EXPECT_EQ(buffer[0], 'Z');
    // A null buffer fails even for 0, which the catalogue does hold.
    EXPECT_EQ(getMsg_(0, nullptr), 0);
}

TEST_F(GetMsgTest, NeverWritesMoreThan255CharactersAndTheTerminator) {
    WriteText(staging_ / "TervixEnglish.dat", "3 " + std::string(400, 'x') + "\n");
    SetRecord((staging_ / "TervixEnglish.dat").string(), "English");
    char buffer[300];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_NE(getMsg_(3, buffer), 0);
    // 400 x's into a 300-byte buffer: 255 x's, the terminator at index 255, and index 256 still
    // 'Z'.
    EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
    EXPECT_EQ(buffer[256], 'Z');
}

// A catalogue is read only when nobody else could have put it there or swapped it; whatever
// else the record names leaves the library with the catalogue beside itself. None of them may
// hang the library (a FIFO) or exhaust it (a link to /dev/zero).
struct PlantedCase {
    const char* name;
    // Creates something at the catalogue's path before the record is pointed at it.
    void (*plant)(const fs::path& catalogue);
};

class PlantedCatalogueTest : public GetMsgTest, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedCatalogueTest, IsNotRead) {
    const fs::path catalogue = staging_ / "TervixEnglish.dat";
    GetParam().plant(catalogue);
    SetRecord(catalogue.string(), "English");
    // Every planting must yield the shipped text for 8, as if the record named nothing readable.
    EXPECT_EQ(Get(8), "Installing Orvane for RAID 5");
}

INSTANTIATE_TEST_SUITE_P(
    Plantings, PlantedCatalogueTest,
    testing::Values(
        PlantedCase{"LinkToAnotherFile",
                    [](const fs::path& catalogue) {
                        std::ofstream(catalogue.parent_path() / "planted.dat") << "8 Planted\n";
                        // A link to a well-formed catalogue is still refused; the link itself is
                        // the reason.
                        fs::create_symlink(catalogue.parent_path() / "planted.dat", catalogue);
                    }},
        PlantedCase{"LinkToDevZero",
                    [](const fs::path& catalogue) { fs::create_symlink("/dev/zero", catalogue); }},
        PlantedCase{
            "Fifo",
            [](const fs::path& catalogue) { ASSERT_EQ(::mkfifo(catalogue.c_str(), 0644), 0); }},
        PlantedCase{"GroupWritable",
                    [](const fs::path& catalogue) {
                        // ofstream creates the file under the umask; chmod then adds group write.
                        std::ofstream(catalogue) << "8 Planted\n";
                        ::chmod(catalogue.c_str(), 0664);
                    }},
        PlantedCase{"InAFolderOthersMayWrite",
                    [](const fs::path& catalogue) {
                        std::ofstream(catalogue) << "8 Planted\n";
                        ::chmod(catalogue.parent_path().c_str(), 0777);
                    }},
        PlantedCase{"LargerThanAnyCatalogue",
                    [](const fs::path& catalogue) {
                        // Each comment line is 23 bytes, so the file grows to 5000 × 23 + 10 =
                        // 115,010 bytes while its first line is still a valid entry.
                        std::ofstream out(catalogue);
                        out << "8 Planted\n";
                        for (int i = 0; i < 5000; ++i)
                            out << "# " << std::string(20, 'x') << "\n";
                    }}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// The catalogue another local user wrote, in a folder of theirs: root's setup does not show
// its texts.
TEST_F(GetMsgTest, AnotherUsersCatalogueIsNotRead) {
    const orvane::test::OtherUser other;
    // Without a second account the test is skipped, with the reason OtherUser gives.
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    const std::string folder = other.OwnFolder();
    // The other user's shell writes the file, so it belongs to them; 0 is the command's success
    // status.
    ASSERT_EQ(other.Do("printf '8 Planted by another user\\n' > " + folder + "/TervixEnglish.dat"),
              0);
    SetRecord(folder + "/TervixEnglish.dat", "English");
    EXPECT_EQ(Get(8), "Installing Orvane for RAID 5");
    fs::remove_all(folder);
}

struct LanguageCase {
    const char* language;
    const char* catalogue;
    int base;
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.language;
}

class ShippedCatalogueTest : public GetMsgTest, public testing::WithParamInterface<LanguageCase> {};

// Every number setup asks for: 0 to base - 1 while binding, then base + 2, 3, 4, 8, 9, 10
// and 86.
TEST_P(ShippedCatalogueTest, AnswersEveryNumberSetupAsksFor) {
    const LanguageCase& c = GetParam();
    // For Dutch and French the record still names TervixEnglish.dat. The language picks the file:
    // French reads TervixFrench.dat, Dutch the English one.
    SetRecord(std::string(ORVANE_CATALOGUE_SOURCE_DIR) + "/" + c.catalogue, c.language);
    std::vector<int> numbers;
    for (int n = 0; n < c.base; ++n)
        numbers.push_back(n);
    // English, with base 6, asks for 0 to 5, then 8, 9, 10, 14, 15, 16 and 92. French, with base
    // 8, asks for 0 to 7, then 10, 11, 12, 16, 17, 18 and 94.
    for (const int offset : {2, 3, 4, 8, 9, 10, 86})
        numbers.push_back(c.base + offset);
    for (const int number : numbers) {
        const std::optional<std::string> text = Get(number);
        ASSERT_TRUE(text) << c.language << " message " << number;
        // An empty text counts as missing here, though FindMessage itself allows one.
        EXPECT_FALSE(text->empty()) << c.language << " message " << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedCatalogueTest,
                         testing::Values(LanguageCase{"English", "TervixEnglish.dat", 6},
                                         LanguageCase{"Dutch", "TervixEnglish.dat", 6},
                                         LanguageCase{"French", "TervixEnglish.dat", 8}));

} // namespace
