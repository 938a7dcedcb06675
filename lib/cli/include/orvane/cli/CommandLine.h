#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

// One option a program takes: its long name ("level" for --level), its one-letter name ('o'
// for -o) or both, and whether it takes a value.
struct OptionSpec {
    std::string_view name;
    char letter = '\0';
    bool takesValue = false;
};

// An option as the command line gave it: its spec, the name as written ("--level", "-o"),
// and its value (empty for an option without one).
struct FoundOption {
    const OptionSpec* spec = nullptr;
    std::string written;
    std::string value;

    bool Is(std::string_view name) const { return spec->name == name; }
};

// An argument that is no option. afterOptionsEnd: it came after "--", so it is a name as it
// stands (a member called "missing", say), never a word of the program's.
struct Operand {
    std::string text;
    bool afterOptionsEnd = false;
};

// What a command line said, read by ReadCommandLine. At most one of help, version and a
// non-empty error is set; then the options and operands are those read before it.
struct CommandLine {
    std::vector<FoundOption> options; // in the order given
    std::vector<Operand> operands;
    bool help = false;
    bool version = false;
    std::string error; // one line naming the option at fault
};

// Reads args (without the program's name) by getopt_long's conventions, the same for every
// program of the suite:
//   --name value and --name=value; -o value, -ovalue; letters bundled (-qo FILE);
//   options and operands in any order; "--" ends the options; "-" alone is an operand;
//   --help (-h) and --version are known to every program and end the reading where they
//   stand; an unknown option, a missing value and a value given to an option that takes none
//   are errors that name the option. Long names are matched whole, never by a prefix: a
//   prefix that is unique today would change meaning when an option is added.
CommandLine ReadCommandLine(const std::vector<OptionSpec>& specs,
                            const std::vector<std::string>& args);

// An option's value as a count: decimal digits only (no sign, no space), within 64 bits.
std::optional<std::uint64_t> ParseCount(std::string_view text);

} // namespace orvane::cli
