#include "orvane/cli/ArrayOptions.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace orvane::cli {
namespace {

// Each program's --help shows its own command lines: a raid-mount example that is a
// raid-linearize command line would be copied and run as the wrong program.
TEST(ArrayHelpExamples, AreTheProgramsOwnCommandLinesWithinTheWidth) {
    struct Case {
        HelpProgram program;
        std::string own;
        std::string other;
        std::string target;
    };
    for (const Case& c : {Case{HelpProgram::Linearize, "raid-linearize", "raid-mount", "-o a.img"},
                          Case{HelpProgram::Mount, "raid-mount", "raid-linearize", "/mnt/view"}}) {
        const std::string help = ArrayOptionsHelp(c.program);
        const std::string examples = help.substr(help.find("Examples:"));
        EXPECT_EQ(examples.find(c.other), std::string::npos) << examples;
        int commands = 0;
        std::istringstream lines(examples);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 100u) << line;
            commands += line.find(c.own) != std::string::npos;
            EXPECT_FALSE(line.ends_with("--data-start")) << "an option apart from its value";
        }
        EXPECT_EQ(commands, 12);
        EXPECT_NE(examples.find(c.target), std::string::npos);
    }
}

} // namespace
} // namespace orvane::cli
