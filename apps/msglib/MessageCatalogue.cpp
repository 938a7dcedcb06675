#include "MessageCatalogue.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::msglib {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Cuts to at most kMaxMessageBytes without splitting a UTF-8 sequence: the cut moves back
// over continuation bytes (10xxxxxx) to the start of the sequence they belong to.
void CutToLimit(std::string& text) {
    if (text.size() <= kMaxMessageBytes)
        return;
    std::size_t end = kMaxMessageBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

// Owned by this user or root, and writable by no one else.
bool IsTrusted(const struct stat& info) {
    return (info.st_uid == ::geteuid() || info.st_uid == 0) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::optional<std::string> FindMessage(std::string_view catalogue, int number) {
    while (!catalogue.empty()) {
        const std::size_t lineEnd = catalogue.find('\n');
        std::string_view line = catalogue.substr(0, lineEnd);
        catalogue =
            lineEnd == std::string_view::npos ? std::string_view{} : catalogue.substr(lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t pos = 0;
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] == '#')
            continue;

        int lineNumber = 0;
        const char* first = line.data() + pos;
        const char* last = line.data() + line.size();
        const auto [numberEnd, error] = std::from_chars(first, last, lineNumber);
        if (error != std::errc{} || lineNumber != number)
            continue;
        // The number must stand alone: "12abc" is not message 12.
        if (numberEnd != last && !IsBlank(*numberEnd))
            continue;
        const char* text = numberEnd;
        while (text != last && IsBlank(*text))
            ++text;
        std::string message =
            Unescape(std::string_view(text, static_cast<std::size_t>(last - text)));
        CutToLimit(message);
        return message;
    }
    return std::nullopt;
}

std::optional<std::string> ReadCatalogueFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder is opened first and the file within it, so neither can be swapped between
    // the checks and the read.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return std::nullopt;
    struct stat info {};
    const bool folderTrusted = ::fstat(folderFd, &info) == 0 && IsTrusted(info);
    const int fd = folderTrusted ? ::openat(folderFd, name.c_str(),
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                 : -1;
    ::close(folderFd);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsTrusted(info) && info.st_size >= 0 &&
        static_cast<std::size_t>(info.st_size) <= kLargestCatalogue) {
        std::string bytes(kLargestCatalogue + 1, '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // A file that grew past the limit while it was read is refused as well.
        if (!failed && done <= kLargestCatalogue) {
            bytes.resize(done);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

} // namespace orvane::msglib
