/*
 * Records and checks the fragment files a job wrote, so a later resume can tell whether each one
 * still holds those bytes. A record holds device, inode and content hashes of a fragment's head
 * and, when complete, its tail, with lost image sectors read as zeros; complete records also hold
 * size and modification time. FragmentRecordText and ParseFragmentRecord turn a record into one
 * line of words and back. FragmentDiffers checks a record against the file now at a path, and
 * FragmentRecorder::Notes builds map notes for fragments, caching each record's text by path.
 */
#include "orvane/output/FragmentRecord.h"

#include "orvane/geometry/ArrayGeometry.h"
#include "orvane/io/ContentHash.h"
#include "orvane/posix/ReadAll.h"
#include "orvane/posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

namespace {

// Head and tail are each capped at this many bytes, so a complete 3000-byte fragment hashes all
// 3000 bytes twice.
constexpr std::int64_t kHashedBytes = std::int64_t{1} << 20;

// The content hash of bytes [start, start + length) of the file, the lost image sectors among them
// as zeros; "" when the bytes could not all be read.
std::string HashRange(int fd, std::int64_t start, std::int64_t length, std::int64_t imageOffset,
                      const std::vector<SectorRange>& lost) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    std::size_t got = 0;
    if (posix::ReadAllAt(fd, bytes.data(), bytes.size(), static_cast<std::uint64_t>(start), &got) !=
            0 ||
        got < bytes.size())
        return {};
    // Lost ranges count image sectors, so file offsets are shifted by imageOffset first; a range
    // at sector s covers image bytes s * kSectorBytes up to (s + count) * kSectorBytes.
    const auto first = static_cast<std::uint64_t>(imageOffset + start);
    const auto end = first + static_cast<std::uint64_t>(length);
    for (const SectorRange& range : lost) {
        const std::uint64_t from = std::max(first, range.start * kSectorBytes);
        const std::uint64_t to = std::min(end, (range.start + range.count) * kSectorBytes);
        if (from < to)
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from - first),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to - first), 0);
    }
    return ContentHashText(ContentHash(bytes.data(), bytes.size()));
}

constexpr std::size_t kMostZeroedSpans = 48;

// The lost sectors in image bytes [start, end), clipped to them, at most kMostZeroedSpans
// spans: more are joined over the smallest gaps between them (hashing a few more zeros).
std::vector<SectorRange> Zeroed(const std::vector<SectorRange>& lost, std::uint64_t start,
                                std::uint64_t end, std::vector<SectorRange> into) {
    // Rounds outward to whole sectors, start down and end up, so a partly covered sector at either
    // end still counts.
    const std::uint64_t first = start / kSectorBytes;
    const std::uint64_t last = (end + kSectorBytes - 1) / kSectorBytes;
    // New spans are added to whatever into already holds, which lets a second call merge head
    // spans with tail spans into one list.
    for (const SectorRange& range : lost) {
        const std::uint64_t from = std::max(first, range.start);
        const std::uint64_t to = std::min(last, range.start + range.count);
        if (from < to)
            into.push_back({from, to - from});
    }
    // After sorting, touching or overlapping spans join: {10,5} and {15,3} become {10,8}.
    std::sort(into.begin(), into.end(),
              [](const SectorRange& a, const SectorRange& b) { return a.start < b.start; });
    std::vector<SectorRange> merged;
    for (const SectorRange& range : into) {
        if (!merged.empty() && merged.back().start + merged.back().count >= range.start)
            merged.back().count =
                std::max(merged.back().start + merged.back().count, range.start + range.count) -
                merged.back().start;
        else
            merged.push_back(range);
    }
    // Each pass joins the pair with the smallest gap, taking the first one on ties, and covers
    // that gap: {0,2},{5,1},{20,1} has gaps 3 and 14, so {0,2} and {5,1} become {0,6}.
    while (merged.size() > kMostZeroedSpans) {
        std::size_t best = 1;
        for (std::size_t k = 1; k < merged.size(); ++k) {
            const auto gap = [&](std::size_t i) {
                return merged[i].start - (merged[i - 1].start + merged[i - 1].count);
            };
            if (gap(k) < gap(best))
                best = k;
        }
        merged[best - 1].count = merged[best].start + merged[best].count - merged[best - 1].start;
        merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return merged;
}

// Counts only true overlap with image bytes [imageOffset, imageOffset + size); a range ending
// exactly at imageOffset does not count.
bool HasLost(std::int64_t imageOffset, std::int64_t size, const std::vector<SectorRange>& lost) {
    const auto first = static_cast<std::uint64_t>(imageOffset);
    const auto end = first + static_cast<std::uint64_t>(size);
    return std::any_of(lost.begin(), lost.end(), [&](const SectorRange& range) {
        return range.start * kSectorBytes < end &&
               (range.start + range.count) * kSectorBytes > first;
    });
}

std::string ChangedText(const struct stat& info) {
    return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// Accepts 1 to 18 decimal digits only, so there is no sign and stoll cannot overflow; "007" reads
// as 7.
bool Number(const std::string& text, std::int64_t& value) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return true;
}

// "N:H" -> N and H.
bool Hashed(const std::string& text, std::int64_t& bytes, std::string& hash) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || !Number(text.substr(0, colon), bytes))
        return false;
    // Everything after the first colon is the hash, later colons included; an empty hash fails.
    hash = text.substr(colon + 1);
    return !hash.empty();
}

} // namespace

// Produces words like "open dev=2049 ino=77 head=4096:H zeroed=-"; size, mtime and tail appear
// only for complete records. Spans are written as start+count and separated by commas.
std::string FragmentRecordText(const FragmentRecord& r) {
    std::string text = std::string(r.complete ? "complete" : "open") +
                       " dev=" + std::to_string(r.device) + " ino=" + std::to_string(r.inode);
    if (r.complete)
        text += " size=" + std::to_string(r.size) + " mtime=" + r.changed;
    text += " head=" + std::to_string(r.headBytes) + ":" + r.head;
    if (r.complete)
        text += " tail=" + std::to_string(r.tailBytes) + ":" + r.tail;
    std::string zeroed;
    for (const SectorRange& range : r.zeroed)
        zeroed += (zeroed.empty() ? "" : ",") + std::to_string(range.start) + "+" +
                  std::to_string(range.count);
    return text + " zeroed=" + (zeroed.empty() ? "-" : zeroed);
}

bool ParseFragmentRecord(const std::string& text, FragmentRecord& r) {
    // Clearing r first leaves no stale fields from an earlier record; if parsing fails, r may
    // still be partly filled.
    r = {};
    std::istringstream words(text);
    std::string kind;
    words >> kind;
    if (kind != "complete" && kind != "open")
        return false;
    r.complete = kind == "complete";
    bool device = false, inode = false, size = false, changed = false, head = false, tail = false;
    std::string word;
    // Words may come in any order, and a later repeat of a key overwrites the earlier value. An
    // unknown key, or a dev, ino or size value that is not a number, falls through to the final
    // else and fails the parse.
    while (words >> word) {
        std::int64_t n = 0;
        if (word.starts_with("dev=") && Number(word.substr(4), n)) {
            r.device = static_cast<std::uint64_t>(n);
            device = true;
        } else if (word.starts_with("ino=") && Number(word.substr(4), n)) {
            r.inode = static_cast<std::uint64_t>(n);
            inode = true;
        } else if (word.starts_with("size=") && Number(word.substr(5), r.size)) {
            size = true;
        } else if (word.starts_with("mtime=")) {
            r.changed = word.substr(6);
            changed = !r.changed.empty();
        } else if (word.starts_with("head=")) {
            head = Hashed(word.substr(5), r.headBytes, r.head);
        } else if (word.starts_with("tail=")) {
            tail = Hashed(word.substr(5), r.tailBytes, r.tail);
        } else if (word.starts_with("zeroed=")) {
            std::istringstream spans(word.substr(7));
            std::string span;
            while (std::getline(spans, span, ',')) {
                const std::size_t plus = span.find('+');
                std::int64_t start = 0;
                std::int64_t count = 0;
                // "-" is skipped only while no span is held; after that it lacks a '+' and fails.
                if (span == "-" && r.zeroed.empty())
                    continue;
                if (plus == std::string::npos || !Number(span.substr(0, plus), start) ||
                    !Number(span.substr(plus + 1), count) ||
                    r.zeroed.size() == kMostZeroedSpans * 2)
                    return false;
                r.zeroed.push_back(
                    {static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(count)});
            }
        } else {
            return false;
        }
    }
    // An open record needs dev, ino and head, and a complete one also needs size, mtime and tail;
    // zeroed may be absent.
    return device && inode && head && (!r.complete || (size && changed && tail));
}

// Opens the path anew and fills a record from the descriptor. out.error is set when the path
// cannot be opened, is not a plain file, or cannot be read in full.
RecordedFragment RecordFragment(const std::string& path, std::int64_t imageOffset, bool complete,
                                std::int64_t finishedBytes, const std::vector<SectorRange>& lost) {
    RecordedFragment out;
    // Never through a link, never waiting: a FIFO at the name is no fragment.
    const posix::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) {
        out.error = std::system_category().message(errno);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.error = "it is not a plain file";
        return out;
    }
    FragmentRecord& r = out.record;
    r.complete = complete;
    r.device = static_cast<std::uint64_t>(info.st_dev);
    r.inode = static_cast<std::uint64_t>(info.st_ino);
    const auto at = static_cast<std::uint64_t>(imageOffset);
    if (complete) {
        r.size = info.st_size;
        // "-" means FragmentDiffers skips the time check for a fragment that overlaps lost
        // sectors.
        r.changed = HasLost(imageOffset, r.size, lost) ? "-" : ChangedText(info);
        // Head and tail overlap when the file is shorter than twice the cap: with size 1500000,
        // the head is bytes 0 to 1048576 and the tail is bytes 451424 to 1500000.
        r.headBytes = std::min(r.size, kHashedBytes);
        r.tailBytes = std::min(r.size, kHashedBytes);
        // Tail spans are collected first; the next call adds head spans and merges and caps the
        // combined list.
        r.zeroed = Zeroed(lost, at + static_cast<std::uint64_t>(r.size - r.tailBytes),
                          at + static_cast<std::uint64_t>(r.size), {});
    } else {
        // An open fragment hashes only what the job had finished, never past the current size or
        // the cap: finishedBytes 5000 with a 3000-byte file gives 3000, and a negative value gives
        // 0.
        r.headBytes = std::clamp<std::int64_t>(finishedBytes, 0,
                                               std::min<std::int64_t>(info.st_size, kHashedBytes));
    }
    r.zeroed = Zeroed(lost, at, at + static_cast<std::uint64_t>(r.headBytes), r.zeroed);
    // Both hashes zero r.zeroed rather than lost, so FragmentDiffers can repeat them from the
    // record alone by passing r.zeroed back.
    if (complete)
        r.tail = HashRange(fd.Get(), r.size - r.tailBytes, r.tailBytes, imageOffset, r.zeroed);
    r.head = HashRange(fd.Get(), 0, r.headBytes, imageOffset, r.zeroed);
    // The record is still returned alongside the error.
    if (r.head.empty() || (complete && r.tail.empty()))
        out.error = "it could not be read";
    return out;
}

// Returns "" when the file at path still matches the record, and otherwise a reason in words.
// Cheap lstat checks come first: identity, then size (exact when complete, at least headBytes when
// open), then mtime unless it was recorded as "-". Only after those are the bytes hashed again.
std::string FragmentDiffers(const FragmentRecord& record, const std::string& path,
                            std::int64_t imageOffset) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::system_category().message(errno);
    if (static_cast<std::uint64_t>(info.st_dev) != record.device ||
        static_cast<std::uint64_t>(info.st_ino) != record.inode)
        return "it is another file than the one the map's job wrote";
    if (record.complete && info.st_size != record.size)
        return "it holds " + std::to_string(info.st_size) + " bytes; the map's job left " +
               std::to_string(record.size);
    if (!record.complete && info.st_size < record.headBytes)
        return "it holds " + std::to_string(info.st_size) + " bytes; the map's job had written " +
               std::to_string(record.headBytes);
    if (record.complete && record.changed != "-" && ChangedText(info) != record.changed)
        return "it was changed after the map's job wrote it";
    // Hashed as it was: with the same sectors as zeros.
    const RecordedFragment now =
        RecordFragment(path, imageOffset, record.complete, record.headBytes, record.zeroed);
    if (!now.error.empty())
        return now.error;
    // Checked again on the opened descriptor, since the name can point to a different file between
    // lstat and open.
    if (now.record.device != record.device || now.record.inode != record.inode)
        return "it is another file than the one the map's job wrote";
    if (now.record.head != record.head || (record.complete && now.record.tail != record.tail))
        return "it holds other bytes than the map's job wrote";
    return {};
}

// For each fragment, adds a "fragment" note with its image offset and path. Readable regular files
// also get a "fragment-file" note with their 1-based index and record text. Each fragment but the
// last is complete; the last is open and hashed up to finishedBytes minus its offset.
std::vector<MapNote> FragmentRecorder::Notes(const std::vector<WrittenFragment>& fragments,
                                             std::uint64_t finishedBytes,
                                             const std::vector<SectorRange>& lost) {
    std::vector<MapNote> notes;
    for (std::size_t k = 0; k < fragments.size(); ++k) {
        const WrittenFragment& fragment = fragments[k];
        notes.push_back({"fragment", std::to_string(fragment.imageOffset) + " " + fragment.path});
        if (!fragment.regularFile)
            continue; // a device holds no fragments to resume
        const bool complete = k + 1 < fragments.size();
        const std::int64_t finished =
            static_cast<std::int64_t>(finishedBytes) - fragment.imageOffset;
        // A complete fragment is read again only when it changed (the retry pass) or its lost
        // sectors did.
        std::string key;
        struct stat info {};
        if (complete && ::lstat(fragment.path.c_str(), &info) == 0) {
            key = std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
                  std::to_string(info.st_size) + " " + ChangedText(info);
            for (const SectorRange& range : lost) {
                // Testing each range alone lists exactly the ranges that overlap this fragment.
                if (HasLost(fragment.imageOffset, info.st_size, {range}))
                    key += " " + std::to_string(range.start) + "+" + std::to_string(range.count);
            }
        }
        auto cached = cache_.find(fragment.path);
        // Cached text is reused only when the key is non-empty and equal to the cached key.
        if (key.empty() || cached == cache_.end() || cached->second.first != key) {
            const RecordedFragment recorded =
                RecordFragment(fragment.path, fragment.imageOffset, complete, finished, lost);
            // A fragment that cannot be read now gets no record, and a resume is refused.
            if (!recorded.error.empty())
                continue;
            cached = cache_
                         .insert_or_assign(fragment.path,
                                           std::pair{key, FragmentRecordText(recorded.record)})
                         .first;
        }
        notes.push_back({"fragment-file", std::to_string(k + 1) + " " + cached->second.second});
    }
    return notes;
}

} // namespace orvane
