/*
 * Reads and writes the rescue map: a text file of "# key: value" notes, a status line with the
 * finished position, and blocks marked finished, lost or not tried that cover the image back to
 * back. ReadRescueMap loads such a file within a size limit and works out how much was finished.
 * RescueMap keeps the notes, the finished point and merged lost sector ranges under one mutex.
 * Flush rewrites the whole file through a temporary file renamed over the name, in the folder that
 * was checked when it was opened.
 */
#include "orvane/output/RescueMap.h"

#include "orvane/geometry/ArrayGeometry.h"
#include "orvane/posix/OpenChecked.h"
#include "orvane/posix/OutputFile.h"
#include "orvane/posix/PathParts.h"
#include "orvane/posix/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

namespace {

std::string SystemText(int error) {
    return std::system_category().message(error);
}

// Note values stay on one line whatever they hold (a path may contain a line break).
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Backslashes are doubled, so a path holding a backslash followed by n reads back as those
        // two characters, not a line break.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash followed by n gives a line break, followed by any other character gives that
        // character; a backslash at the very end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ParseNumber(const std::string& text, std::uint64_t& value) {
    // Signs are refused because strtoull would accept them and negate; base 0 takes the 0x
    // hexadecimal of the block lines, and also octal and decimal.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0';
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos)
            break;
        // Blanks are spaces, tabs and carriage returns, so lines ending in CR LF still split
        // cleanly.
        const std::size_t end = line.find_first_of(" \t\r", start);
        words.push_back(line.substr(start, end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// The folder that holds the map, opened for the replacing writes.
posix::UniqueFd OpenFolder(const std::string& path) {
    return posix::UniqueFd(
        ::open(posix::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::string MapfileStatusLines(std::uint64_t currentPosition, char currentStatus) {
    // The position is printed in upper-case hexadecimal of at least eight digits, and the pass is
    // always 1.
    char lines[128];
    std::snprintf(lines, sizeof lines,
                  "# current_pos  current_status  current_pass\n0x%08" PRIX64
                  "     %c  1\n#      pos        size  status\n",
                  currentPosition, currentStatus);
    return lines;
}

std::string MapfileBlockLine(std::uint64_t position, std::uint64_t size, char status) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", position, size,
                  status);
    return line;
}

std::vector<std::string> LoadedMap::Values(const std::string& key) const {
    std::vector<std::string> values;
    for (const MapNote& note : notes) {
        if (note.key == key)
            values.push_back(note.value);
    }
    return values;
}

std::string LoadedMap::Value(const std::string& key) const {
    for (const MapNote& note : notes) {
        if (note.key == key)
            return note.value;
    }
    return {};
}

std::uint64_t LargestMapBytes(std::uint64_t imageBytes) {
    // A floor plus a fixed allowance for each whole stretch of image, so the largest accepted map
    // grows with the image it describes.
    return kMapFloorBytes + imageBytes / kMapImageBytesPerRange * kMapBytesPerRange;
}

LoadedMap ReadRescueMap(const std::string& path, std::uint64_t largestBytes) {
    LoadedMap map;
    // Never waits in open() (a FIFO at the name), and reads nothing but a regular file.
    const posix::CheckedFile file = posix::OpenRegularForReading(path);
    if (!file.IsOpen()) {
        map.error = file.Problem();
        return map;
    }
    const auto size = static_cast<std::uint64_t>(file.info.st_size);
    const auto tooLarge = [&](std::uint64_t bytes) {
        map.error = "it holds " + std::to_string(bytes) + " bytes, more than a map of this job " +
                    "can (" + std::to_string(largestBytes) + ")";
        return map;
    };
    // The size seen at opening is checked first, so an oversized file is refused without being
    // read.
    if (size > largestBytes)
        return tooLarge(size);
    bool statusSeen = false;
    int lineNumber = 0;
    // One line: false when it ends the reading (map.error says why).
    const auto take = [&](const std::string& line) {
        ++lineNumber;
        // Comment lines become notes only in the form "# key: value"; other comment lines, such as
        // the header, are passed over.
        if (line.starts_with("#")) {
            const std::size_t colon = line.find(": ");
            if (line.starts_with("# ") && colon != std::string::npos)
                map.notes.push_back({line.substr(2, colon - 2), Unescape(line.substr(colon + 2))});
            return true;
        }
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            return true;
        const auto wrong = [&] {
            map.error = "line " + std::to_string(lineNumber) + " is not a map line";
            return false;
        };
        // The first other line is the status line; it needs at least two words, and only its
        // position is kept.
        if (!statusSeen) { // current_pos current_status [current_pass]
            if (words.size() < 2 || !ParseNumber(words[0], map.currentPosition))
                return wrong();
            statusSeen = true;
            return true;
        }
        MapBlock block;
        if (words.size() != 3 || !ParseNumber(words[0], block.position) ||
            !ParseNumber(words[1], block.size) || words[2].size() != 1)
            return wrong();
        block.status = words[2][0];
        if (std::string_view("?*/-+").find(block.status) == std::string_view::npos)
            return wrong();
        // Each block must begin where the ones before it ended, so imageBytes ends as the total
        // they cover.
        if (block.position != map.imageBytes) {
            map.error = "the blocks of the map do not follow each other at line " +
                        std::to_string(lineNumber);
            return false;
        }
        map.imageBytes = block.position + block.size;
        map.blocks.push_back(block);
        return true;
    };
    // Read in pieces, a line at a time: what is kept is the notes and blocks, never the text.
    std::vector<char> piece(std::size_t{64} << 10);
    std::string line;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd.Get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            map.error = SystemText(errno);
            return map;
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (total > largestBytes)
            return tooLarge(total); // it grew while it was read
        for (ssize_t i = 0; i < n; ++i) {
            if (piece[static_cast<std::size_t>(i)] != '\n') {
                // The limit counts bytes without the newline; the line number is one ahead because
                // take has not yet counted this line.
                if (line.size() == kLongestMapLine) {
                    map.error = "line " + std::to_string(lineNumber + 1) + " is longer than " +
                                std::to_string(kLongestMapLine) + " bytes: not a map line";
                    return map;
                }
                line += piece[static_cast<std::size_t>(i)];
                continue;
            }
            if (!take(line))
                return map;
            line.clear();
        }
    }
    // A last line with no newline still counts.
    if (!line.empty() && !take(line))
        return map;
    if (!statusSeen) {
        map.error = "no map lines in it";
        return map;
    }
    // Finished is the smallest of the covered size, the status position and the start of the first
    // not-tried block; blocks + up to 4096 then ? with position 8192 give 4096.
    map.finishedBytes = std::min(map.imageBytes, map.currentPosition);
    for (const MapBlock& block : map.blocks) {
        if (block.status == '?') {
            map.finishedBytes = std::min(map.finishedBytes, block.position);
            break;
        }
    }
    return map;
}

bool RescueMap::Open(const std::string& path, const MemberStorage& members, const Files& notThese,
                     const std::string& creator) {
    const std::lock_guard lock(mutex_);
    path_ = path;
    name_ = posix::FileNameOf(path);
    creator_ = creator;
    problem_.clear();
    posix::FileIdentity checkedFolder;
    posix::OutputRules rules;
    // Records which folder the output rules checked, to compare with the folder opened again
    // below.
    rules.checkFolder = [&](int folderFd, const struct stat& folder) {
        checkedFolder = posix::IdentityOf(folder);
        return members.Check(folderFd, folder, path).refusal;
    };
    posix::OpenedOutput opened = posix::OpenOutputFile(path, rules);
    if (!opened.IsOpen()) {
        problem_ = opened.Problem();
        return false;
    }
    identity_ = posix::IdentityOf(opened.info);
    for (const auto& [identity, name] : notThese) {
        if (identity == identity_)
            problem_ = "it is " + name;
    }
    if (problem_.empty())
        problem_ = members.Check(opened.fd.Get(), opened.info, path).refusal;
    // The replacing writes go to the folder that was checked.
    folder_ = OpenFolder(path);
    // The folder opened again by path must be the same one the rules checked, or the map is
    // refused.
    struct stat folder {};
    if (problem_.empty() && (!folder_.IsOpen() || ::fstat(folder_.Get(), &folder) != 0 ||
                             posix::IdentityOf(folder) != checkedFolder))
        problem_ = "its folder changed while it was opened";
    if (!problem_.empty()) {
        folder_.Reset();
        held_.Reset();
        struct stat there {};
        // A file this call made is removed only if the name still leads to it.
        if (opened.created && ::lstat(path.c_str(), &there) == 0 &&
            posix::IdentityOf(there) == identity_)
            ::unlink(path.c_str());
        return false;
    }
    // The file stays open, so its inode cannot pass to another file while the identity is
    // compared.
    held_ = std::move(opened.fd);
    // changed_ is set so that the first Flush writes even when nothing else was set.
    changed_ = true;
    created_ = opened.created;
    return true;
}

void RescueMap::Discard() {
    const std::lock_guard lock(mutex_);
    if (!folder_.IsOpen())
        return;
    struct stat there {};
    // Removal goes through the held folder and the name in it; created_ is cleared after a
    // successful write, so a map written once is kept.
    if (created_ && ::fstatat(folder_.Get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        posix::IdentityOf(there) == identity_)
        ::unlinkat(folder_.Get(), name_.c_str(), 0);
    folder_.Reset();
    held_.Reset();
}

void RescueMap::SetImageBytes(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    changed_ = changed_ || imageBytes_ != bytes;
    imageBytes_ = bytes;
}

void RescueMap::SetFinished(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    changed_ = changed_ || finished_ != bytes;
    finished_ = bytes;
}

void RescueMap::SetNotes(std::vector<MapNote> notes) {
    const std::lock_guard lock(mutex_);
    changed_ = changed_ || notes_ != notes;
    notes_ = std::move(notes);
}

bool RescueMap::Add(const std::vector<SectorRange>& lost) {
    const std::lock_guard lock(mutex_);
    bool added = false;
    for (const SectorRange& range : lost) {
        std::uint64_t start = range.start;
        std::uint64_t end = range.start + range.count;
        // lost_ maps a first sector to a count and is kept merged, so touching or overlapping
        // ranges join: with 10+5 held, adding 12..20 takes the range at 10 (it ends at 15, which
        // is at least 12), removes it and stores 10+10.
        auto next = lost_.upper_bound(start);
        if (next != lost_.begin()) {
            const auto before = std::prev(next);
            if (before->first + before->second >= end)
                continue; // known already
            if (before->first + before->second >= start) {
                start = before->first;
                next = lost_.erase(before);
            }
        }
        // Every following range that starts at or before the new end is swallowed, extending the
        // end if it reaches further.
        while (next != lost_.end() && next->first <= end) {
            end = std::max(end, next->first + next->second);
            next = lost_.erase(next);
        }
        lost_.emplace(start, end - start);
        added = true;
    }
    changed_ = changed_ || added;
    return added;
}

void RescueMap::SetLost(const std::vector<SectorRange>& lost) {
    {
        const std::lock_guard lock(mutex_);
        lost_.clear();
        changed_ = true;
    }
    // The lock is released before Add, which takes it itself.
    Add(lost);
}

posix::FileIdentity RescueMap::Identity() const {
    const std::lock_guard lock(mutex_);
    return identity_;
}

// Takes no lock itself; WriteLocked calls it with the mutex held.
std::string RescueMap::Text() const {
    std::string text = "# Mapfile. Created by " + creator_ + "\n";
    for (const MapNote& note : notes_)
        text += "# " + note.key + ": " + Escape(note.value) + "\n";
    const std::uint64_t finished = std::min(finished_, imageBytes_);
    // The status is '+' only when the whole of a non-empty image is finished.
    text += MapfileStatusLines(finished, finished == imageBytes_ && imageBytes_ > 0 ? '+' : '?');
    std::uint64_t blockStart = 0;
    std::uint64_t blockEnd = 0;
    char blockStatus = 0;
    // put joins a piece to the pending block when it has the same status and starts where that
    // block ends, and otherwise writes the pending block out; empty pieces are dropped.
    const auto put = [&](std::uint64_t start, std::uint64_t end, char what) {
        if (start >= end)
            return;
        if (what == blockStatus && start == blockEnd) {
            blockEnd = end;
            return;
        }
        if (blockStatus != 0)
            text += MapfileBlockLine(blockStart, blockEnd - blockStart, blockStatus);
        blockStart = start;
        blockEnd = end;
        blockStatus = what;
    };
    // What is not lost: finished up to the walk's position, not tried after it.
    const auto good = [&](std::uint64_t start, std::uint64_t end) {
        put(start, std::min(end, std::max(start, finished)), '+');
        put(std::max(start, finished), end, '?');
    };
    std::uint64_t at = 0;
    // Lost sectors become byte ranges clipped to the image, with good stretches between them:
    // image 4096, finished 2048 and lost bytes 1024 to 1536 give + 0-1024, - 1024-1536, +
    // 1536-2048, ? 2048-4096.
    for (const auto& [first, count] : lost_) {
        const std::uint64_t start = std::min(imageBytes_, first * kSectorBytes);
        const std::uint64_t end = std::min(imageBytes_, (first + count) * kSectorBytes);
        good(at, start);
        put(start, end, '-');
        at = std::max(at, end);
    }
    good(at, imageBytes_);
    if (blockStatus != 0)
        text += MapfileBlockLine(blockStart, blockEnd - blockStart, blockStatus);
    return text;
}

bool RescueMap::Flush() {
    const std::lock_guard lock(mutex_);
    // Nothing is written while unopened or unchanged, and that counts as success.
    if (!folder_.IsOpen() || !changed_)
        return true;
    return WriteLocked();
}

bool RescueMap::WriteLocked() {
    const std::string text = Text();
    const int dir = folder_.Get();
    // A new file under a name no one can guess: a name another user holds in a shared folder
    // is passed over, never a reason to fail.
    posix::TemporaryFile made = posix::CreateTemporaryIn(dir, "." + name_ + ".new.", 0600);
    if (!made.fd.IsOpen()) {
        problem_ =
            "cannot create a new file in " + posix::FolderOf(path_) + ": " + SystemText(made.error);
        return false;
    }
    const std::string temporary = made.name;
    posix::UniqueFd fd = std::move(made.fd);
    struct stat written {};
    int error = posix::WriteAll(fd.Get(), text.data(), text.size());
    // The bytes reach the disk before the rename, so the name never leads to a partly written map.
    if (error == 0 && (::fsync(fd.Get()) != 0 || ::fstat(fd.Get(), &written) != 0))
        error = errno;
    if (error == 0) {
        struct stat current {};
        // If the name now leads to some other file, that file is left alone; a name that is gone
        // does not stop the write.
        if (::fstatat(dir, name_.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            posix::IdentityOf(current) != identity_) {
            ::unlinkat(dir, temporary.c_str(), 0);
            problem_ = "another file has taken its name; it is left as it is";
            return false;
        }
        // The rename replaces the old map in one step within the folder.
        if (::renameat(dir, temporary.c_str(), dir, name_.c_str()) != 0)
            error = errno;
        // Some file systems cannot sync a folder; the rename is then as safe as they allow.
        else if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)
            error = errno;
    }
    if (error != 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        problem_ = SystemText(error);
        return false;
    }
    // The new file is held and its identity kept for the next name check; created_ is cleared, so
    // Discard no longer removes the map.
    held_ = std::move(fd);
    identity_ = posix::IdentityOf(written);
    changed_ = false;
    created_ = false;
    return true;
}

} // namespace orvane
