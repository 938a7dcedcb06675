/*
 * Reads a program's argument list against its table of option specs into a CommandLine that holds
 * the operands, the options found (with their spec, their written form and their value), the help
 * and version flags, or an error text. Long names and letters are looked up in the program's own
 * specs first and only then in the common help and version specs, so a program's own spec of the
 * same name takes precedence over them. Reading stops at the first error, and also at help or
 * version. ParseCount accepts a count only when the whole text is decimal digits that fit in 64
 * bits.
 */
#include "orvane/cli/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace orvane::cli {

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, std::string_view name) {
    const auto found = std::find_if(specs.begin(), specs.end(),
                                    [&](const OptionSpec& spec) { return spec.name == name; });
    // Returns a pointer into specs, so it stays valid only while that vector is unchanged; with
    // duplicate names, the first spec wins.
    return found == specs.end() ? nullptr : &*found;
}

const OptionSpec* FindLetter(const std::vector<OptionSpec>& specs, char letter) {
    const auto found = std::find_if(specs.begin(), specs.end(),
                                    [&](const OptionSpec& spec) { return spec.letter == letter; });
    return found == specs.end() ? nullptr : &*found;
}

// The options every program knows, matched after the program's own: help, then version.
const std::vector<OptionSpec>& CommonSpecs() {
    // A function-local static, so its elements keep one address for the whole run; Take relies on
    // that when it compares pointers.
    static const std::vector<OptionSpec> specs = {{"help", 'h', false}, {"version", '\0', false}};
    return specs;
}

// Records an option found; false when it ends the reading (help, version).
bool Take(CommandLine& line, const OptionSpec* spec, std::string written, std::string value) {
    const std::vector<OptionSpec>& common = CommonSpecs();
    // Compared by address, not by name: a program spec that is also named help is found first by
    // the lookups and is recorded as an ordinary option.
    if (spec == &common[0]) {
        line.help = true;
        return false;
    }
    if (spec == &common[1]) {
        line.version = true;
        return false;
    }
    line.options.push_back({spec, std::move(written), std::move(value)});
    return true;
}

} // namespace

CommandLine ReadCommandLine(const std::vector<OptionSpec>& specs,
                            const std::vector<std::string>& args) {
    const auto findLong = [&](std::string_view name) {
        const OptionSpec* spec = FindLong(specs, name);
        return spec != nullptr ? spec : FindLong(CommonSpecs(), name);
    };
    const auto findLetter = [&](char letter) {
        const OptionSpec* spec = FindLetter(specs, letter);
        return spec != nullptr ? spec : FindLetter(CommonSpecs(), letter);
    };

    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument, a lone "-" and anything not starting with '-' are operands, and so is
        // every argument after "--"; the second field records whether it came after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back({arg, optionsEnded});
            continue;
        }
        // "--" itself is consumed and not recorded.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.starts_with("--")) {
            // With no '=' this is npos, and substr(0, npos) keeps the whole argument: "--size=4"
            // is written "--size" with value "4", "--size" is written "--size", and "--size="
            // gives an empty value.
            const std::size_t equals = arg.find('=');
            const std::string written = arg.substr(0, equals);
            const OptionSpec* spec = findLong(std::string_view(written).substr(2));
            if (spec == nullptr) {
                line.error = "unknown option " + written;
                return line;
            }
            std::string value;
            if (equals != std::string::npos) {
                if (!spec->takesValue) {
                    line.error = written + " takes no value";
                    return line;
                }
                value = arg.substr(equals + 1);
            } else if (spec->takesValue) {
                if (i + 1 >= args.size()) {
                    line.error = written + " needs a value";
                    return line;
                }
                // The next argument is taken as the value even when it starts with '-': "--name
                // -x" gives the value "-x".
                value = args[++i];
            }
            if (!Take(line, spec, written, std::move(value))) {
                return line;
            }
            continue;
        }
        // One or more letters: each without a value, up to one that takes the rest of the
        // argument (or the next one) as its value.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            // Example: in "-vn5", where n takes a value, v is recorded with no value and n gets
            // "5"; "-vn" gives n the next argument instead.
            const std::string written = std::string("-") + arg[at];
            const OptionSpec* spec = findLetter(arg[at]);
            if (spec == nullptr) {
                line.error = "unknown option " + written;
                return line;
            }
            std::string value;
            if (spec->takesValue) {
                if (at + 1 < arg.size()) {
                    value = arg.substr(at + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    line.error = written + " needs a value";
                    return line;
                }
                // Ends the letter loop, because the rest of the argument was the value or none was
                // left.
                at = arg.size();
            }
            if (!Take(line, spec, written, std::move(value))) {
                return line;
            }
        }
    }
    return line;
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, a sign, spaces, trailing characters ("12x" stops before the x) and
    // values beyond 64 bits, which from_chars reports as out of range.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace orvane::cli
