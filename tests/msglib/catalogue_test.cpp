#include "CatalogueLocation.h"
#include "MessageCatalogue.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane::msglib {
namespace {

struct LookupCase {
    const char* label;
    const char* catalogue;
    int number;
    std::optional<std::string> expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.label;
}

class FindMessageTest : public testing::TestWithParam<LookupCase> {};

TEST_P(FindMessageTest, FindsTheTextOfTheNumber) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(FindMessage(c.catalogue, c.number), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FindMessageTest,
    testing::Values(
        LookupCase{"secondLine", "8 Installing\n9 Progress\n", 9, "Progress"},
        LookupCase{"tabsAndTrailingBlanks", "8\tTabbed   text  \n", 8, "Tabbed   text  "},
        LookupCase{"indented", "  12 indented\n", 12, "indented"},
        LookupCase{"comment", "# 3 a comment\n3 real\n", 3, "real"},
        LookupCase{"firstOfTwo", "3 first\n3 second\n", 3, "first"},
        LookupCase{"crlf", "7 crlf line\r\n", 7, "crlf line"},
        LookupCase{"escapes", "5 two\\nlines and a \\\\ slash\n", 5, "two\nlines and a \\ slash"},
        LookupCase{"emptyText", "4\n", 4, ""},
        LookupCase{"noFinalNewline", "4 no newline at the end", 4, "no newline at the end"},
        LookupCase{"numberWithLetters", "12abc not twelve\n", 12, std::nullopt},
        LookupCase{"otherNumber", "1 one\n", 11, std::nullopt},
        LookupCase{"negative", "-1 minus one\n", -1, "minus one"},
        LookupCase{"emptyCatalogue", "", 0, std::nullopt}));

TEST(FindMessageTest, CutsLongTextsAt255BytesWithoutSplittingACharacter) {
    const std::string ascii = "1 " + std::string(300, 'a');
    EXPECT_EQ(FindMessage(ascii, 1)->size(), kMaxMessageBytes);

    // 254 ASCII bytes, then "é" (2 bytes): byte 255 would be half of it, so the text stops
    // before it.
    const std::string accented = "1 " + std::string(254, 'a') + "\xC3\xA9" + "tail";
    // 254 + 2 = 256 bytes would exceed the 255-byte limit, so the whole é is dropped, and the tail
    // after it with it.
    const std::string text = *FindMessage(accented, 1);
    EXPECT_EQ(text, std::string(254, 'a'));
}

class CatalogueCandidatesTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the test binary out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvane-catalogue-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(CatalogueCandidatesTest, FollowsTheRecordThenTheLibraryFolder) {
    const std::string dir = folder_.string();
    const std::string file = dir + "/TervixEnglish.dat";

    // A record naming a file contributes only its folder; the file name is rebuilt from the
    // language, so French points at TervixFrench.dat beside it.
    EXPECT_EQ(CatalogueCandidates(file, "English", "/lib"),
              (std::vector<std::string>{file, "/lib/TervixEnglish.dat"}));
    EXPECT_EQ(CatalogueCandidates(file, "French", "/lib"),
              (std::vector<std::string>{dir + "/TervixFrench.dat", "/lib/TervixFrench.dat"}));
    // After the installation FilePath names the installation folder.
    EXPECT_EQ(CatalogueCandidates(dir, "Dutch", ""),
              (std::vector<std::string>{dir + "/TervixEnglish.dat"}));
    // A trailing slash on the folder does not double the separator.
    EXPECT_EQ(CatalogueCandidates(dir + "/", "French", ""),
              (std::vector<std::string>{dir + "/TervixFrench.dat"}));
    // "french" is not "French".
    EXPECT_EQ(CatalogueCandidates("", "french", "/lib"),
              (std::vector<std::string>{"/lib/TervixEnglish.dat"}));
    // With no record, no language and no library folder there is nothing to try.
    EXPECT_TRUE(CatalogueCandidates("", "", "").empty());
}

} // namespace
} // namespace orvane::msglib
