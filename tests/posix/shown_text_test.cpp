/*
 * Checks two ways of making names safe for a terminal: ShownName for display and ShellWord for a
 * command line, both of which must give only plain text. It also checks PrintableLine for log
 * lines. As the cases show, readable names, including valid UTF-8, pass ShownName unchanged, while
 * control bytes, DEL and invalid UTF-8 switch the whole name to a $'...' form. A second test runs
 * bash to prove that this form reads back byte for byte.
 */
#include "orvane/posix/ShownText.h"

#include <gtest/gtest.h>
#include <string>

namespace orvane::posix {
namespace {

struct ShownCase {
    std::string name;
    std::string shown; // ShownName
    std::string word;  // ShellWord
};

// Names as a file system, a device or another machine's md superblock may hold them.
const ShownCase kCases[] = {
    {"/dev/sdb", "/dev/sdb", "/dev/sdb"},
    {"disk 1.img", "disk 1.img", "'disk 1.img'"},
    {"it's.img", "it's.img", "'it'\\''s.img'"},
    {"Fotos für Oma.img", "Fotos für Oma.img", "'Fotos für Oma.img'"},
    {"a\x1b[2Jb", "$'a\\e[2Jb'", "$'a\\e[2Jb'"},
    {"ok\rFORGED", "$'ok\\rFORGED'", "$'ok\\rFORGED'"},
    {"bell\a", "$'bell\\a'", "$'bell\\a'"},
    {"two\nlines", "$'two\\nlines'", "$'two\\nlines'"},
    {"del\x7f", "$'del\\x7f'", "$'del\\x7f'"},
    {"tab\there", "$'tab\\there'", "$'tab\\there'"},
    {"quote'\x1b", "$'quote\\'\\e'", "$'quote\\'\\e'"},
    {"back\\slash\x01", "$'back\\\\slash\\x01'", "$'back\\\\slash\\x01'"},
    {"latin1 \xe9t\xe9", "$'latin1 \\xe9t\\xe9'", "$'latin1 \\xe9t\\xe9'"},
    {"overlong \xc0\xaf", "$'overlong \\xc0\\xaf'", "$'overlong \\xc0\\xaf'"},
    {"surrogate \xed\xa0\x80", "$'surrogate \\xed\\xa0\\x80'", "$'surrogate \\xed\\xa0\\x80'"},
    {"cut \xe2\x82", "$'cut \\xe2\\x82'", "$'cut \\xe2\\x82'"},
    {"missing", "missing", "./missing"},
    {"-v", "-v", "./-v"},
    {"/abs/-v", "/abs/-v", "/abs/-v"},
    {"", "", "''"},
};

TEST(ShownText, NamesAndCommandWordsEscapeWhatATerminalWouldAct) {
    for (const ShownCase& c : kCases) {
        EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
        EXPECT_EQ(ShellWord(c.name), c.word) << c.shown;
        EXPECT_TRUE(IsPlainText(ShownName(c.name))) << c.shown;
        EXPECT_TRUE(IsPlainText(ShellWord(c.name))) << c.shown;
    }
}

// The $'...' form is what a shell reads back as the very same bytes: what is shown can be
// copied into a command line.
TEST(ShownText, AShellReadsTheEscapedWordBackAsTheName) {
    for (const ShownCase& c : kCases) {
        // Skipped cases: the empty name, and the names whose word gains ./, since for those the
        // shell would print ./missing rather than missing.
        if (c.name.empty() || c.name == "missing" || c.name == "-v") {
            continue;
        }
        const std::string script = "printf '%s' " + ShellWord(c.name);
        // popen hands the command to /bin/sh, so the script is quoted once more; the inner
        // ShellWord is then parsed by bash, which understands $'...'.
        FILE* shell = ::popen(("bash -c " + ShellWord(script)).c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string read;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
            read.append(buffer, n);
        }
        EXPECT_EQ(::pclose(shell), 0) << c.shown;
        EXPECT_EQ(read, c.name) << c.shown;
    }
}

// Unlike ShownName, PrintableLine keeps tab and UTF-8 and writes each other control or invalid
// byte as \xNN, with no shell quoting.
TEST(ShownText, APrintableLineKeepsTextAndEscapesEveryControlByte) {
    EXPECT_EQ(PrintableLine("member 2 (/dev/sdb): cannot read"),
              "member 2 (/dev/sdb): cannot read");
    EXPECT_EQ(PrintableLine("für\tOma"), "für\tOma");
    EXPECT_EQ(PrintableLine("a\x1b]0;title\a\nforged\r"), "a\\x1b]0;title\\x07\\x0aforged\\x0d");
    EXPECT_EQ(PrintableLine("\xff\xfe ok"), "\\xff\\xfe ok");
}

} // namespace
} // namespace orvane::posix
