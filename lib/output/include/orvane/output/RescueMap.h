#pragma once

#include "orvane/geometry/WalkReport.h"
#include "orvane/output/OutputMemberCheck.h"
#include "orvane/posix/FileIdentity.h"
#include "orvane/posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// One "# key: value" comment line of a map: what a later run needs to know about the job.
struct MapNote {
    std::string key;
    std::string value;
    friend bool operator==(const MapNote&, const MapNote&) = default;
};

// One line of a map's block list: image bytes [position, position + size) and their status.
struct MapBlock {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    char status = '?';
};

// The lines of GNU ddrescue's mapfile format this program writes, for every map it writes
// (the rescue map, the consistency check's map of rows that disagree): the status line of
// where the work stands, and one block line of image bytes [position, position + size).
std::string MapfileStatusLines(std::uint64_t currentPosition, char currentStatus);
std::string MapfileBlockLine(std::uint64_t position, std::uint64_t size, char status);

// What a map file says, as ReadRescueMap found it.
struct LoadedMap {
    std::string error; // why the file could not be read as a map; empty when it was
    std::vector<MapNote> notes;
    std::vector<MapBlock> blocks;      // in file order
    std::uint64_t currentPosition = 0; // the status line's position: where the walk was
    std::uint64_t imageBytes = 0;      // end of the last block
    // Bytes from 0 that were walked: up to the current position or the first "?" block,
    // whichever comes first.
    std::uint64_t finishedBytes = 0;

    // Every value of key, in file order.
    std::vector<std::string> Values(const std::string& key) const;
    // The first value of key; empty when there is none.
    std::string Value(const std::string& key) const;
};

// How large a map of a job can be. A map this program writes holds its notes (a few hundred
// bytes per member, fragment and spill folder) and two lines of at most 45 bytes for each
// lost range: a few KiB per thousand ranges. The bound leaves room for 1 MiB of notes and
// many times that, and for one lost range in every 64 KiB of the image on top, which is more
// than a disk that still reads at all gives (a failed read loses a span, not one sector in
// every other block).
inline constexpr std::uint64_t kMapFloorBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMapImageBytesPerRange = std::uint64_t{64} << 10;
inline constexpr std::uint64_t kMapBytesPerRange = 96;
// A line longer than this is not a map's: the longest is a note with a path, escaped.
inline constexpr std::size_t kLongestMapLine = 16384;

// The largest map of an image of imageBytes (kMapFloorBytes and kMapBytesPerRange for every
// kMapImageBytesPerRange).
std::uint64_t LargestMapBytes(std::uint64_t imageBytes);

// Reads a map file (GNU ddrescue's mapfile format, with this program's notes). Looks at the
// file only: a regular file (opened without waiting: a FIFO is refused at once), of at most
// largestBytes, with no line longer than kLongestMapLine, read a piece at a time, so that
// what it costs is bounded by the job whatever is in the file.
LoadedMap ReadRescueMap(const std::string& path, std::uint64_t largestBytes = kMapFloorBytes);

// The image's map in GNU ddrescue's mapfile format, so that its tools read it: byte positions
// of the image, "+" for what was walked and is in the files, "-" for lost ranges, "?" for
// what was not walked yet. Comment lines ("# key: value", MapNote) carry what a later run
// needs to go on with the job.
//
// The file is never half written: every write goes to a new file in the same folder
// (created owner-only under an unpredictable name, never through a link), is synced, renamed over
// the map and the folder synced. A map is only ever replaced by its own writer: when the name leads
// to another file than the one last written, the write is refused. Opened as every output is (never
// through a link, never onto a member or a file of the image). Safe for any number of threads.
class RescueMap {
public:
    using Files = std::vector<std::pair<posix::FileIdentity, std::string>>;

    // Opens path for this job without changing what is there (a missing file is created
    // empty). creator names the program in the file's first line. notThese: files the map
    // must not be, with the words that name them in a refusal. False when refused (Problem()
    // says why); nothing at the path changed.
    bool Open(const std::string& path, const MemberStorage& members, const Files& notThese,
              const std::string& creator);

    // Closes, and removes the file when Open created it and nothing was written since.
    void Discard();

    void SetImageBytes(std::uint64_t bytes);
    // Image bytes from 0 that are walked and in the files.
    void SetFinished(std::uint64_t bytes);
    void SetNotes(std::vector<MapNote> notes);

    // Notes lost image sectors; true when any of them were not known yet.
    bool Add(const std::vector<SectorRange>& lost);
    // The lost sectors are exactly these from now on (ascending).
    void SetLost(const std::vector<SectorRange>& lost);
    // The lost sectors as they are now (ascending).
    std::vector<SectorRange> Lost() const {
        const std::lock_guard lock(mutex_);
        std::vector<SectorRange> lost;
        for (const auto& [first, count] : lost_)
            lost.push_back({first, count});
        return lost;
    }

    // Writes the map when something changed since the last write. False when the write
    // failed (Problem()); the map as last written stays.
    bool Flush();

    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }
    // The file the map is now (it changes with every write).
    posix::FileIdentity Identity() const;

private:
    std::string Text() const;
    bool WriteLocked();

    mutable std::mutex mutex_;
    std::string path_;
    std::string name_;
    std::string creator_;
    posix::UniqueFd folder_;
    // The map's current file stays open, so that no file made after it is unlinked can be
    // given its inode number and pass for it.
    posix::UniqueFd held_;
    posix::FileIdentity identity_;
    std::string problem_;
    std::uint64_t imageBytes_ = 0;
    std::uint64_t finished_ = 0;
    std::vector<MapNote> notes_;
    std::map<std::uint64_t, std::uint64_t> lost_; // first sector -> count, merged
    bool changed_ = true;
    bool created_ = false; // by Open, and not written since
};

} // namespace orvane
