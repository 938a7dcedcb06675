/*
 * Finds a few 4096-byte offsets at which a set of members' contents differ, and records for each
 * member the hashes at those offsets plus its disk's serial, so a member can later be recognised
 * by content or disk. DistinguishingPlaces picks the offsets, and PlacesText and ParsePlaces carry
 * them as text. PlaceHashes and DiskSerial produce the marks that MemberMarksText writes,
 * ParseMemberMarks reads back and SameMarks compares.
 */
#include "orvane/io/MemberIdentity.h"

#include "orvane/io/ContentHash.h"
#include "orvane/posix/OpenChecked.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::uint64_t kPlaceBytes = 4096;
// Candidate places: spread over the whole member, and denser over its first 1/64th, where a
// half-empty array keeps most of what it holds.
constexpr int kSpreadPlaces = 48;
constexpr int kEarlyPlaces = 16;
constexpr std::size_t kMostPlaces = 8;

std::string HashAt(int fd, std::uint64_t at) {
    return ContentHashAt(fd, at, kPlaceBytes);
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

// Keeps printable non-space ASCII and turns each run of anything else into one underscore,
// trimming the trailing ones, so "  WD  X\t" gives "WD_X"; a missing file gives "".
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::string word;
    for (const char c : line) {
        if (c > ' ' && c < 127)
            word += c;
        else if (!word.empty() && word.back() != '_')
            word += '_';
    }
    while (!word.empty() && word.back() == '_')
        word.pop_back();
    return word;
}

} // namespace

std::vector<std::uint64_t> DistinguishingPlaces(const std::vector<std::string>& paths) {
    std::vector<posix::CheckedFile> files;
    std::uint64_t smallest = UINT64_MAX;
    for (const std::string& path : paths) {
        // Empty paths, the word "missing", and members that cannot be opened or measured are
        // skipped.
        if (path.empty() || path == "missing")
            continue;
        posix::CheckedFile file = posix::OpenMemberFile(path);
        if (!file.IsOpen())
            continue;
        const off_t size = ::lseek(file.fd.Get(), 0, SEEK_END);
        if (size < 0)
            continue;
        smallest = std::min(smallest, static_cast<std::uint64_t>(size));
        files.push_back(std::move(file));
    }
    // With fewer than two members there is nothing to tell apart, and below 4096 bytes no whole
    // place fits.
    if (files.size() < 2 || smallest < kPlaceBytes)
        return {};
    std::vector<std::uint64_t> candidates;
    const std::uint64_t last = smallest - kPlaceBytes;
    const auto add = [&](std::uint64_t at) {
        // Each candidate is clamped so a whole place fits in the smallest member and rounded down
        // to 4096, and duplicates are dropped.
        at = std::min(at, last) / kPlaceBytes * kPlaceBytes;
        if (std::find(candidates.begin(), candidates.end(), at) == candidates.end())
            candidates.push_back(at);
    };
    // For smallest = 393216 (96 blocks) the spread places are the odd blocks 4096, 12288 … 389120;
    // the early ones, 192 … 5952, round down to 0 or 4096, so only 0 is added.
    for (int k = 0; k < kSpreadPlaces; ++k)
        add(smallest / (2 * kSpreadPlaces) * static_cast<std::uint64_t>(2 * k + 1));
    for (int k = 0; k < kEarlyPlaces; ++k)
        add(smallest / 64 / (2 * kEarlyPlaces) * static_cast<std::uint64_t>(2 * k + 1));
    // In turn, each place that tells apart a pair no earlier one told apart, until every pair
    // is told apart: most members differ at the first place read, so that a member is read a
    // few times only (a failing disk is not worn for this).
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t a = 0; a < files.size(); ++a) {
        for (std::size_t b = a + 1; b < files.size(); ++b)
            pairs.emplace_back(a, b);
    }
    std::vector<std::uint64_t> chosen;
    // Stops once every pair is told apart, the candidates run out, or eight places are chosen; a
    // place unreadable on either member of a pair tells that pair nothing.
    for (std::size_t c = 0; c < candidates.size() && !pairs.empty() && chosen.size() < kMostPlaces;
         ++c) {
        std::vector<std::string> hashes;
        for (const posix::CheckedFile& file : files)
            hashes.push_back(HashAt(file.fd.Get(), candidates[c]));
        const auto tells = [&](const std::pair<std::size_t, std::size_t>& pair) {
            const std::string& a = hashes[pair.first];
            const std::string& b = hashes[pair.second];
            return a != "x" && b != "x" && a != b;
        };
        if (std::none_of(pairs.begin(), pairs.end(), tells))
            continue;
        chosen.push_back(candidates[c]);
        std::erase_if(pairs, tells);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// A member that cannot be opened gives "x" at every place, so its list keeps the same length and
// SameMarks still compares it position by position.
std::string PlaceHashes(const std::string& path, const std::vector<std::uint64_t>& places) {
    if (places.empty())
        return "-";
    const posix::CheckedFile file = posix::OpenMemberFile(path);
    std::string text;
    for (const std::uint64_t at : places) {
        text += text.empty() ? "" : ",";
        text += file.IsOpen() ? HashAt(file.fd.Get(), at) : "x";
    }
    return text;
}

// A partition is identified by its parent disk's wwid or serial, tried in this order, plus
// "-partN". The result is empty for a path that is not a block device, links followed, or when no
// such file has content.
std::string DiskSerial(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    const std::string block = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                              std::to_string(minor(info.st_rdev));
    std::string disk = block;
    std::string part;
    if (::access((block + "/partition").c_str(), F_OK) == 0) {
        disk = block + "/..";
        part = FirstLine(block + "/partition");
    }
    for (const char* name : {"/device/wwid", "/wwid", "/device/serial", "/serial"}) {
        const std::string serial = FirstLine(disk + name);
        if (!serial.empty())
            return serial + (part.empty() ? "" : "-part" + part);
    }
    return {};
}

std::string PlacesText(const std::vector<std::uint64_t>& places) {
    std::string text;
    for (const std::uint64_t at : places)
        text += (text.empty() ? "" : ",") + std::to_string(at);
    return text.empty() ? "-" : text;
}

bool ParsePlaces(const std::string& text, std::vector<std::uint64_t>& places) {
    places.clear();
    if (text == "-")
        return true;
    for (const std::string& part : Split(text, ',')) {
        // At most 19 digits keeps each number below 10^19, within 64 bits, so stoull cannot
        // overflow or throw.
        if (part.empty() || part.size() > 19 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        places.push_back(std::stoull(part));
    }
    // A list other than "-" must hold one to eight places.
    return !places.empty() && places.size() <= kMostPlaces;
}

// Words other than places= and serial= are ignored, and a repeated key keeps its last value.
MemberMarks ParseMemberMarks(const std::string& note) {
    MemberMarks marks;
    std::istringstream words(note);
    std::string word;
    while (words >> word) {
        if (word.starts_with("places="))
            marks.places = word.substr(7);
        else if (word.starts_with("serial="))
            marks.serial = word.substr(7);
    }
    return marks;
}

std::string MemberMarksText(const MemberMarks& marks) {
    // Neither part holds spaces (FirstLine turns them into underscores), so each stays one word
    // for ParseMemberMarks.
    return "places=" + marks.places + (marks.serial.empty() ? "" : " serial=" + marks.serial);
}

// Serials count only when both are known. Place hashes must match in number and agree position by
// position, where "x" matches anything, so "-" against "-" matches.
bool SameMarks(const MemberMarks& recorded, const MemberMarks& now) {
    if (!recorded.serial.empty() && !now.serial.empty() && recorded.serial != now.serial)
        return false;
    const std::vector<std::string> a = Split(recorded.places, ',');
    const std::vector<std::string> b = Split(now.places, ',');
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != "x" && b[k] != "x" && a[k] != b[k])
            return false;
    }
    return true;
}

} // namespace orvane
