/*
 * Builds and writes freedesktop desktop entry files in place of shell links. The Exec argument is
 * first quoted by QuoteExecArgument, then every value goes through EscapeStringValue, so the two
 * escaping layers apply in that order. FormatDesktopEntry assembles the fixed keys, and
 * WriteDesktopEntry hands the text to WriteFileReplacing with mode 0755.
 */
#include "DesktopEntry.h"

#include "FileCopy.h"

#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

// Characters that force an Exec argument into double quotes, matched with find_first_of.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    // An empty argument is quoted too, so it becomes "" and still counts as an argument.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (quote)
        out += '"';
    for (const char c : argument) {
        // Escapes inside quotes apply only to quoted arguments; an unquoted one cannot hold these
        // characters, since each is in the reserved set.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        // Doubled whether quoted or not, because % starts a field code in Exec.
        if (c == '%')
            out += '%';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

std::string EscapeStringValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Only a leading blank is escaped, as \s; later blanks pass unchanged, so "  a"
            // becomes "\s a".
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string FormatDesktopEntry(const DesktopEntry& entry) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeStringValue(entry.name) + '\n';
    // Only the program goes into Exec, with no arguments, quoted first and then escaped: /opt/a b
    // becomes "/opt/a b".
    text += "Exec=" + EscapeStringValue(QuoteExecArgument(entry.program)) + '\n';
    text += "Path=" + EscapeStringValue(entry.workingFolder) + '\n';
    text += "Comment=" + EscapeStringValue(entry.comment) + '\n';
    if (!entry.icon.empty())
        text += "Icon=" + EscapeStringValue(entry.icon) + '\n';
    text += "Terminal=false\n";
    // Without a category a menu files the entry under "Other", or leaves it out.
    text += "Categories=Utility;System;\n";
    return text;
}

std::string DesktopFileName(const std::string& linkName) {
    constexpr std::string_view kLink = ".lnk";
    if (linkName.size() >= kLink.size() &&
        linkName.compare(linkName.size() - kLink.size(), kLink.size(), kLink) == 0)
        return linkName.substr(0, linkName.size() - kLink.size()) + ".desktop";
    return linkName + ".desktop";
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
    // An empty result from WriteFileReplacing is taken as success.
    return WriteFileReplacing(path, FormatDesktopEntry(entry), 0755).empty();
}

} // namespace orvane::setup
