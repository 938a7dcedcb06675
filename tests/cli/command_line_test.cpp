// The command line every program reads the same way (getopt_long's conventions), and the three
// programs over it.

#include "LinearizeOptions.h"
#include "orvane/cli/CommandLine.h"
#include "orvane/detect/DetectOptions.h"
#include "orvane/view/ViewOptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

// Four options covering each mix: -o/--output and the long-only --level take a value, -q/--quiet
// and the long-only --from-md take none ('\0' as the letter means no short spelling).
const std::vector<OptionSpec> kSpecs = {
    {"output", 'o', true}, {"quiet", 'q', false}, {"level", '\0', true}, {"from-md", '\0', false}};

// What a reading found, as one line: "name=value" for each option, "[operand]" for each
// operand ("[--operand]" after "--"), "help", "version" or "error: text" at its end.
std::string Shown(const CommandLine& line) {
    std::string shown;
    for (const FoundOption& found : line.options) {
        // A flag that is found has an empty value, so -q shows as "quiet=". Options keep the order
        // they were read in, duplicates included: --from-md twice gives two entries.
        shown += std::string(found.spec->name) + "=" + found.value + " ";
    }
    for (const Operand& operand : line.operands) {
        // After "--" the prefix is "[--", so an operand "--quiet" there shows as "[----quiet]" and
        // "-" shows as "[---]".
        shown += (operand.afterOptionsEnd ? "[--" : "[") + operand.text + "] ";
    }
    // Only one ending is shown: help before version, version before error. Options read before the
    // ending still show, as "-qh" gives "quiet= help".
    if (line.help) {
        shown += "help";
    } else if (line.version) {
        shown += "version";
    } else if (!line.error.empty()) {
        shown += "error: " + line.error;
    }
    // Every piece ends in a space. Trailing ones are dropped so the expected strings need none,
    // and an empty reading stays empty.
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown;
}

TEST(CommandLine, ReadsAsGetoptLongDoes) {
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"--level", "5", "a"}, "level=5 [a]"},
        {{"--level=5", "a"}, "level=5 [a]"},
        {{"--level=", "a"}, "level= [a]"},
        {{"--level", "-1"}, "level=-1"}, // a value may begin with a dash
        {{"-o", "out.img"}, "output=out.img"},
        {{"-oout.img"}, "output=out.img"},
        {{"-qo", "out.img"}, "quiet= output=out.img"},
        {{"-qoout.img"}, "quiet= output=out.img"},
        {{"--output", "x", "a", "--quiet", "b"}, "output=x quiet= [a] [b]"},
        {{"a", "--", "--quiet", "-"}, "[a] [----quiet] [---]"},
        {{"-", ""}, "[-] []"},
        {{"--from-md", "--from-md"}, "from-md= from-md="},
        {{"--help", "--bogus"}, "help"},
        {{"-qh"}, "quiet= help"},
        {{"--version"}, "version"},
        {{"--bogus", "--help"}, "error: unknown option --bogus"},
        {{"-x"}, "error: unknown option -x"},
        {{"-qx"}, "quiet= error: unknown option -x"},
        {{"--lev", "5"}, "error: unknown option --lev"}, // no prefixes
        {{"--level"}, "error: --level needs a value"},
        {{"-q", "-o"}, "quiet= error: -o needs a value"},
        {{"--quiet=yes"}, "error: --quiet takes no value"},
        {{"--help=me"}, "error: --help takes no value"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& arg : c.args) {
            // Each argument is quoted, so a failing case shows empty arguments ('') and spaces
            // plainly.
            args += "'" + arg + "' ";
        }
        EXPECT_EQ(Shown(ReadCommandLine(kSpecs, c.args)), c.shown) << args;
    }
}

// The three programs read their command lines alike: the same spellings are taken, and the
// same faults named in the same words.
TEST(CommandLine, TheThreeProgramsReadTheSameConventions) {
    struct Outcome {
        std::string error;
        bool help = false;
        bool version = false;
    };
    // Each reader appends the rest of a command line its program accepts: an output and two
    // operands for raid-linearize, two operands for raid-detect, and two plus a mount point for
    // raid-mount. The option under test therefore decides the outcome.
    const auto linearize = [](std::vector<std::string> args) {
        args.insert(args.end(), {"-o", "out.img", "a", "b"});
        const auto parsed = linearize::ParseCommandLine(args);
        using A = linearize::ParsedCommandLine::Action;
        // Folds the program's own result type into one shape: error text only for the Error
        // action, empty otherwise.
        return Outcome{parsed.action == A::Error ? parsed.error : "", parsed.action == A::Help,
                       parsed.action == A::Version};
    };
    const auto detect = [](std::vector<std::string> args) {
        args.insert(args.end(), {"a", "b"});
        const auto parsed = detect::ParseDetectLine(args);
        using A = detect::ParsedDetectLine::Action;
        return Outcome{parsed.action == A::Error ? parsed.error : "", parsed.action == A::Help,
                       parsed.action == A::Version};
    };
    const auto mount = [](std::vector<std::string> args) {
        args.insert(args.end(), {"a", "b", "/mnt/view"});
        const auto parsed = view::ParseViewLine(args);
        using A = view::ParsedViewLine::Action;
        return Outcome{parsed.action == A::Error ? parsed.error : "", parsed.action == A::Help,
                       parsed.action == A::Version};
    };
    struct Program {
        std::string name;
        std::function<Outcome(std::vector<std::string>)> read;
        std::vector<std::string> ownOption; // one of its options, "--name=value"
    };
    const std::vector<Program> programs = {
        {"raid-linearize", linearize, {"--level=0"}},
        {"raid-detect", detect, {"--level=0"}},
        {"raid-mount", mount, {"--level=0"}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        // Each program accepts its own --level in the "name=value" spelling.
        EXPECT_EQ(program.read(program.ownOption).error, "");
        EXPECT_TRUE(program.read({"--help"}).help);
        EXPECT_TRUE(program.read({"-h"}).help);
        EXPECT_TRUE(program.read({"--version"}).version);
        // The faults must read word for word alike across programs. "--lev" is refused rather than
        // taken as a prefix of --level.
        EXPECT_EQ(program.read({"--bogus"}).error, "unknown option --bogus");
        EXPECT_EQ(program.read({"-Z"}).error, "unknown option -Z");
        EXPECT_EQ(program.read({"--version=2"}).error, "--version takes no value");
        EXPECT_EQ(program.read({"--lev=5"}).error, "unknown option --lev");
    }
}

} // namespace
} // namespace orvane::cli
