/*
 * Checks how setup writes desktop entries: QuoteExecArgument's quoting of Exec arguments,
 * EscapeStringValue's file escaping, the fixed Categories line, mapping .lnk names to .desktop,
 * and writing a file. Each written entry is read back through the test's own parser, so the tests
 * pass only if writer and reader agree on both escaping layers.
 */
#include "DesktopEntry.h"
#include "SetupTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

struct QuoteCase {
    const char* label;
    const char* argument;
    const char* quoted;
};

// Failure messages then print a case by its label rather than by its raw string pointers.
void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.label;
}

class QuoteExecArgumentTest : public testing::TestWithParam<QuoteCase> {};

// The round trip undoes the two escaping layers in reverse order, first the file unescaping and
// then the Exec splitting, and must give back exactly one argument equal to the original.
TEST_P(QuoteExecArgumentTest, QuotesReservedCharactersAndReadsBack) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted);
    // Through the file's string escaping and back, a desktop gets the argument unchanged.
    const std::string inFile = EscapeStringValue(QuoteExecArgument(c.argument));
    EXPECT_EQ(test::SplitExec(test::UnescapeStringValue(inFile)),
              std::vector<std::string>{c.argument});
}

// Quotes are added only when a blank or a reserved character appears; % is doubled even without
// quotes. Inside quotes, a double quote, $, backtick and backslash each gain a backslash, while a
// single quote and ; & | are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Arguments, QuoteExecArgumentTest,
    testing::Values(QuoteCase{"plain", "/opt/bin/OVraid5DS.exe", "/opt/bin/OVraid5DS.exe"},
                    QuoteCase{"blank", "/opt/Orvane for RAID 5/OVraid5DS.exe",
                              "\"/opt/Orvane for RAID 5/OVraid5DS.exe\""},
                    QuoteCase{"percent", "/a/100%/x", "/a/100%%/x"},
                    QuoteCase{"blankAndPercent", "/a b/100%", "\"/a b/100%%\""},
                    QuoteCase{"doubleQuote", "/a/\"q\"", "\"/a/\\\"q\\\"\""},
                    QuoteCase{"dollar", "/a/$HOME", "\"/a/\\$HOME\""},
                    QuoteCase{"backtick", "/a/`x`", "\"/a/\\`x\\`\""},
                    QuoteCase{"backslash", "/a\\b", "\"/a\\\\b\""},
                    QuoteCase{"singleQuote", "/it's", "\"/it's\""},
                    QuoteCase{"shellOperators", "/a;b&c|d", "\"/a;b&c|d\""}));

TEST(DesktopEntryTest, ABackslashInAQuotedArgumentTakesFourInTheFile) {
    // Fields run name, program, working folder, comment, icon. /a\b is quoted with its backslash
    // doubled, and the file's string escaping doubles both again, giving four.
    const std::string line = FormatDesktopEntry({"N", "/a\\b", "/", "C", ""});
    EXPECT_NE(line.find("Exec=\"/a\\\\\\\\b\"\n"), std::string::npos) << line;
}

TEST(DesktopEntryTest, AMenuFilesTheEntryUnderUtilityAndSystem) {
    const std::string text = FormatDesktopEntry({"N", "/a", "/", "C", ""});
    EXPECT_NE(text.find("\nCategories=Utility;System;\n"), std::string::npos) << text;
}

TEST(DesktopEntryTest, LinkNamesBecomeDesktopFileNames) {
    EXPECT_EQ(DesktopFileName("Uninstall Raid5.lnk"), "Uninstall Raid5.desktop");
    EXPECT_EQ(DesktopFileName("Orvane RAID5"), "Orvane RAID5.desktop");
    EXPECT_EQ(DesktopFileName("Orvane RAID5 Linearizer"), "Orvane RAID5 Linearizer.desktop");
}

TEST(DesktopEntryTest, WritesAnExecutableEntryThatReadsBack) {
    test::TestRoot root;
    const std::string path = root / "Orvane RAID5.desktop";
    // A read-only file with old content is already in place, so the write must replace it.
    test::WriteText(path, "old", 0444);
    // The name's leading blank and the comment's newline must both survive the string escaping.
    const DesktopEntry entry{" Orvane RAID5", "/opt/Orvane for RAID 5/OVraid5.exe",
                             "/opt/Orvane for RAID 5/", "Line one\nline two",
                             "/usr/local/share/orvane/Orvane.png"};
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    const std::optional<test::DesktopFile> file = test::ReadDesktopFile(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->executable);
    EXPECT_EQ(file->values.at("Type"), "Application");
    EXPECT_EQ(file->values.at("Name"), entry.name);
    EXPECT_EQ(file->exec, std::vector<std::string>{entry.program});
    EXPECT_EQ(file->values.at("Path"), entry.workingFolder);
    EXPECT_EQ(file->values.at("Comment"), entry.comment);
    EXPECT_EQ(file->values.at("Icon"), entry.icon);
    EXPECT_EQ(test::ReadText(path).find("Comment=Line one\\nline two\n") != std::string::npos,
              true);
}

// An entry's place taken by a link (to a file of root's, say) is replaced itself; the file the
// link led to stays as it was.
TEST(DesktopEntryTest, ALinkInTheEntrysPlaceIsReplacedNotFollowed) {
    test::TestRoot root;
    test::WriteText(root / "elsewhere/profile", "root's own file");
    test::MakeFolders(root / "menu");
    std::filesystem::create_symlink(root / "elsewhere/profile", root / "menu/Orvane RAID5.desktop");
    ASSERT_TRUE(WriteDesktopEntry(root / "menu/Orvane RAID5.desktop",
                                  {"Orvane RAID5", "/opt/x", "/opt/", "c", ""}));
    EXPECT_FALSE(std::filesystem::is_symlink(root / "menu/Orvane RAID5.desktop"));
    EXPECT_TRUE(test::ReadDesktopFile(root / "menu/Orvane RAID5.desktop"));
    EXPECT_EQ(test::ReadText(root / "elsewhere/profile"), "root's own file");
}

} // namespace
} // namespace orvane::setup
