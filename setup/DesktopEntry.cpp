/*
 * Builds desktop entries as key-value text and writes them to disk. Each value passes through
 * EscapeStringValue. The Exec program is first quoted by QuoteExecArgument, so any backslash that
 * quoting adds is doubled again by the string escaping. WriteDesktopEntry formats the text, writes
 * it to a temporary file beside the target and renames it into place, so the target holds either
 * the old entry or the whole new one.
 */
#include "DesktopEntry.h"

#include "InstallPaths.h"

#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    // An empty argument is quoted too, giving "" rather than nothing. For example, /opt/My App/run
    // holds a space and becomes "/opt/My App/run".
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (quote)
        out += '"';
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        // A percent sign is doubled whether the argument is quoted or not, so 50% becomes 50%% and
        // is not read as a field code.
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
            // Only a leading space is written as \s, so readers that trim leading blanks keep it;
            // later spaces stay literal.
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
    text += "Exec=" + EscapeStringValue(QuoteExecArgument(entry.program)) + '\n';
    text += "Path=" + EscapeStringValue(entry.workingFolder) + '\n';
    text += "Comment=" + EscapeStringValue(entry.comment) + '\n';
    text += "Terminal=false\n";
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
    std::string temporary = JoinPath(ParentFolder(path), ".orvane-entry-XXXXXX");
    // mkostemp fills in the six X characters and creates the file with mode 0600, which the fchmod
    // below widens to 0755.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteWhole(fd, FormatDesktopEntry(entry)) && fchmod(fd, 0755) == 0;
    const bool closed = close(fd) == 0;
    // On any failure, including a failed rename, the temporary file is unlinked, so nothing is
    // left beside the target.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace orvane::setup
