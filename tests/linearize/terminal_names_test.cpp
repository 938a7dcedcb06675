// What raid-linearize prints of a name another user chose: files in a shared folder can be
// named with a terminal's control sequences, and root's terminal must show them, not obey them.

#include "LinearizeRun.h"
#include "TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

bool HasControlBytes(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

TEST(LinearizeNames, ControlSequencesInMemberNamesReachTheTerminalEscaped) {
    TempFolder folder;
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"clear\x1b[2J\x1b[H.img", "/clear\\e[2J\\e[H.img'"},
        {"ok\rraid-linearize: 0 sectors lost", "/ok\\rraid-linearize: 0 sectors lost'"},
        {"two\nlines\a.img", "/two\\nlines\\a.img'"},
    };
    for (const Case& c : cases) {
        // One member that is not there, one that is: the refusal names the absent one.
        const std::string present = folder.Path() + "/present.img";
        std::ofstream(present) << std::string(1 << 20, 'x');
        const ProcessResult run =
            RunLinearize({"--level", "0", "--block-sectors", "8", "-o", folder.Path() + "/out.img",
                          folder.Path() + "/" + c.name, present});
        EXPECT_NE(run.exitStatus, 0) << c.shown;
        EXPECT_FALSE(HasControlBytes(run.standardError)) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, "$'" + folder.Path() + c.shown))
            << run.standardError;
    }
}

} // namespace
} // namespace orvane::test
