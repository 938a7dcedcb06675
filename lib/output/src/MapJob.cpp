/*
 * Builds the notes that describe a job in its map and, on a resume, checks a loaded map against
 * the job now given. JobNotes records the geometry, the sizes, each member's fingerprint with
 * hashes at chosen places and its serial, the output, the fragment size and the spill folders.
 * FindResumePoint compares those notes key by key, reads the members again at the map's places,
 * checks the blocks, works out the row to start from and confirms each listed fragment file on
 * disk. Any mismatch ends the check with an error in the returned point instead of a partial
 * resume.
 */
#include "orvane/output/MapJob.h"

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/io/MemberFingerprint.h"
#include "orvane/io/MemberIdentity.h"
#include "orvane/output/FragmentRecord.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace orvane {

namespace {

// One line holding every geometry field, compared as a whole on a resume; each member adds, for
// example, " m1=2048+1000/4096" (data start, data sectors, device sectors), followed by "<" and
// the valid sectors when not every data sector is valid.
std::string GeometryText(const ArrayGeometry& g) {
    std::string text =
        std::string("level=") + LevelName(g.level) + " layout=" + ParityLayoutName(g.layout) +
        " copies=" + std::to_string(g.nearCopies) + "," + std::to_string(g.farCopies) +
        (g.offsetCopies ? ",offset" : "") + " block=" + std::to_string(g.blockSectors) +
        " delay=" + std::to_string(g.parityDelay) + " members=" + std::to_string(g.memberCount) +
        " image-sectors=" + std::to_string(g.imageSectors);
    for (int m = 0; m < g.memberCount; ++m) {
        const MemberExtent& e = g.members[m];
        text += " m" + std::to_string(m + 1) + "=" + std::to_string(e.dataStart) + "+" +
                std::to_string(e.dataSectors) + "/" + std::to_string(e.deviceSectors);
        if (e.validSectors != kEveryDataSector)
            text += "<" + std::to_string(e.validSectors);
    }
    return text;
}

// "N FINGERPRINT" -> slot number and fingerprint.
std::pair<std::string, std::string> SplitFirst(const std::string& value) {
    const std::size_t space = value.find(' ');
    // A value with no space is all slot, with an empty rest.
    if (space == std::string::npos)
        return {value, {}};
    return {value.substr(0, space), value.substr(space + 1)};
}

// An empty value on either side is shown as "none".
std::string Differs(const std::string& what, const std::string& map, const std::string& now) {
    return "the map is of another job: " + what + " differs (map: " + (map.empty() ? "none" : map) +
           "; now: " + (now.empty() ? "none" : now) + ")";
}

std::string SystemText(int error) {
    return std::system_category().message(error);
}

// Whether a fingerprint or list of place hashes holds a sample that could not be read ("x";
// the hashes are hexadecimal, and no word of either has an x).
bool HasUnreadSample(const std::string& text) {
    return text.find('x') != std::string::npos;
}

// Why the map's members cannot be recognised one by one on a resume; empty when they can. A
// map written before members were told apart by their places has nothing to tell a swap
// with. Two members the map shows alike in size, in every sample and place and with no
// serial numbers that differ would pass for each other after their names changed: the image
// would then be walked on from the wrong disk, unless they are alike byte for byte, which
// only reading them whole could show. Such a map is refused.
std::string CheckMembersApart(const LoadedMap& map) {
    std::vector<std::uint64_t> places;
    // The place list must appear exactly once and parse; without it there is nothing to compare a
    // member by.
    if (map.Values("member-places").size() != 1 || !ParsePlaces(map.Value("member-places"), places))
        return "the map was written by an earlier version, which did not record what tells "
               "the members apart; run the job again without --resume";
    std::vector<std::pair<std::string, std::string>> present; // slot, fingerprint and marks
    for (const std::string& value : map.Values("member")) {
        const auto [slot, recorded] = SplitFirst(value);
        if (recorded == "missing")
            continue;
        const MemberMarks marks = ParseMemberMarks(recorded);
        // Each present member must carry one hash per place: with three places, "a,b,c" has two
        // commas plus one; with no places a single hash is still required.
        if (marks.places.empty() ||
            std::count(marks.places.begin(), marks.places.end(), ',') + 1 !=
                static_cast<std::ptrdiff_t>(places.empty() ? 1 : places.size()))
            return "the map was changed: member " + slot + " has no hashes of the member places";
        // Each present member is compared with every earlier one, so each pair is tried once.
        for (const auto& [otherSlot, other] : present) {
            if (SameMember(other, recorded) && SameMarks(ParseMemberMarks(other), marks))
                return "members " + otherSlot + " and " + slot +
                       " cannot be told apart (the same size and bytes wherever sampled, no "
                       "serial numbers that differ), so a resume could take one for the "
                       "other; run the job again without --resume";
        }
        present.emplace_back(slot, recorded);
    }
    return {};
}

} // namespace

std::vector<MapNote> JobNotes(const ArrangementJob& job, std::int64_t fragmentBytes,
                              const std::vector<std::string>& spillFolders) {
    const ArrayGeometry geometry = job.Geometry();
    std::vector<MapNote> notes;
    notes.push_back({"geometry", GeometryText(geometry)});
    notes.push_back({"image-bytes", std::to_string(geometry.imageSectors * kSectorBytes)});
    std::vector<std::string> paths;
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::uint16_t disk = job.members[slot];
        // A blank slot keeps an empty path, so slots and paths stay aligned and the member is
        // written as missing.
        paths.push_back(disk == kBlankMember ? std::string() : job.DevicePath(disk));
    }
    // The places are chosen from the current members; a resume reads members again at the places
    // the map recorded, not at these.
    const std::vector<std::uint64_t> places = DistinguishingPlaces(paths);
    notes.push_back({"member-places", PlacesText(places)});
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::string& path = paths[static_cast<std::size_t>(slot)];
        std::string identity = "missing";
        if (!path.empty()) {
            MemberMarks marks;
            marks.places = PlaceHashes(path, places);
            marks.serial = DiskSerial(path);
            identity = MemberFingerprint(path) + " " + MemberMarksText(marks);
        }
        notes.push_back({"member", std::to_string(slot + 1) + " " + identity});
    }
    notes.push_back({"output", job.outputPath});
    // A job that never splits records 0.
    notes.push_back(
        {"fragment-bytes", std::to_string(fragmentBytes == kNeverSplit ? 0 : fragmentBytes)});
    for (const std::string& folder : spillFolders)
        notes.push_back({"spill", folder});
    return notes;
}

ResumePoint FindResumePoint(const LoadedMap& map, const std::vector<MapNote>& jobNotes,
                            const ArrangementJob& job) {
    ResumePoint point;
    LoadedMap now;
    now.notes = jobNotes;
    // Each of these keys must appear exactly once in the map and equal the current value, or the
    // map belongs to another job.
    for (const char* key : {"geometry", "image-bytes", "output", "fragment-bytes"}) {
        if (map.Values(key).size() != 1 || map.Value(key) != now.Value(key)) {
            point.error = Differs(key, map.Value(key), now.Value(key));
            return point;
        }
    }
    const std::vector<std::string> members = map.Values("member");
    const std::vector<std::string> nowMembers = now.Values("member");
    if (members.size() != nowMembers.size()) {
        point.error = Differs("the number of members", std::to_string(members.size()),
                              std::to_string(nowMembers.size()));
        return point;
    }
    if (const std::string reason = CheckMembersApart(map); !reason.empty()) {
        point.error = reason;
        return point;
    }
    std::vector<std::uint64_t> places;
    ParsePlaces(map.Value("member-places"), places);
    // Slots are matched by position: entry k of the map against entry k of the current notes, and
    // their slot numbers must also agree.
    for (std::size_t k = 0; k < members.size(); ++k) {
        const auto [slot, recorded] = SplitFirst(members[k]);
        const auto [nowSlot, identity] = SplitFirst(nowMembers[k]);
        // Two missing slots agree; a missing slot against a present member never does.
        const bool bothMissing = recorded == "missing" && identity == "missing";
        // The places are the map's: what the members held there then, and hold now.
        bool same = bothMissing;
        if (!same && recorded != "missing" && identity != "missing" &&
            SameMember(recorded, identity)) {
            // The current member is hashed again at the map's places, because the current notes
            // hold hashes at places chosen now, which may differ.
            const std::string path = job.DevicePath(job.members[k]);
            MemberMarks now;
            now.places = PlaceHashes(path, places);
            now.serial = DiskSerial(path);
            // A sample that cannot be read now would match anything: a member that has gone
            // (or fails where it was sampled) is not recognised.
            if (HasUnreadSample(identity) || HasUnreadSample(now.places)) {
                point.error = "member " + nowSlot + " (" + path +
                              ") cannot be read where the map's job sampled it, so it cannot "
                              "be recognised";
                return point;
            }
            same = SameMarks(ParseMemberMarks(recorded), now);
        }
        if (slot != nowSlot || !same) {
            point.error =
                "the map is of another job: member " + nowSlot + " (" +
                (identity == "missing" ? std::string("missing") : job.DevicePath(job.members[k])) +
                ") is not the " +
                (recorded == "missing" ? std::string("absent member") : "disk or image") +
                " the map was made with";
            return point;
        }
    }
    const std::vector<std::string> spill = map.Values("spill");
    const std::vector<std::string> nowSpill = now.Values("spill");
    // The map's spill folders must be a prefix of the ones given now: a map with a accepts a, or a
    // then b, but not b alone or none.
    for (std::size_t k = 0; k < spill.size(); ++k) {
        if (k >= nowSpill.size() || spill[k] != nowSpill[k]) {
            point.error = "the map's job went on in --spill " + spill[k] +
                          "; give the same --spill folders, in the same order (more may follow)";
            return point;
        }
    }

    // The blocks: finished ("+", "-") up to one point, not tried ("?") after it.
    point.finishedBytes = map.finishedBytes;
    for (const MapBlock& block : map.blocks) {
        const bool before = block.position < map.finishedBytes;
        // Lost ranges past the finished point come from rows whose bytes had not reached
        // the disk yet: they are walked again.
        if ((before && block.status != '+' && block.status != '-') ||
            (!before && block.status != '?' && block.status != '-')) {
            point.error = "the map was changed: it holds a '" + std::string(1, block.status) +
                          "' block at byte " + std::to_string(block.position) +
                          ", which this program never writes there";
            return point;
        }
        // A lost block before the finished point becomes a sector range, clipped at that point and
        // rounded outward to whole sectors: with sector size S, a block at 1.5S of size 2S and
        // finished at 3S gives first 1 and count 3 - 1 = 2.
        if (block.status == '-' && before) {
            const std::uint64_t end = std::min(block.position + block.size, map.finishedBytes);
            const std::uint64_t first = block.position / kSectorBytes;
            point.lost.push_back({first, (end + kSectorBytes - 1) / kSectorBytes - first});
        }
    }
    // The image size and start row come from the current geometry, which the geometry note has
    // already matched.
    const ArrayMapping mapping(job.Geometry());
    const std::uint64_t imageBytes = job.Geometry().imageSectors * kSectorBytes;
    // The blocks must cover exactly the image; the loaded size is where the last block ended.
    if (map.imageBytes != imageBytes) {
        point.error =
            Differs("the image's size", std::to_string(map.imageBytes), std::to_string(imageBytes));
        return point;
    }
    // A finished walk starts past the last row; otherwise the finished point must fall on the
    // first byte of a row, or the map is refused.
    if (point.finishedBytes >= imageBytes) {
        point.startRow = mapping.RowCount();
    } else {
        point.startRow = mapping.RowOfImageSector(point.finishedBytes / kSectorBytes);
        if (mapping.RowImageStart(point.startRow) * kSectorBytes != point.finishedBytes) {
            point.error = "the map was changed: its walk ends at byte " +
                          std::to_string(point.finishedBytes) + ", not at the start of a row";
            return point;
        }
    }

    // The fragments, as the map lists them.
    std::vector<WrittenFragment> listed;
    for (const std::string& value : map.Values("fragment")) {
        const auto [offsetText, path] = SplitFirst(value);
        WrittenFragment fragment;
        fragment.path = path;
        try {
            fragment.imageOffset = std::stoll(offsetText);
        } catch (const std::exception&) {
            fragment.imageOffset = -1;
        }
        const std::int64_t previous = listed.empty() ? -1 : listed.back().imageOffset;
        // Fragment notes are "offset path": the first must start at byte 0 and be the output
        // itself, and later offsets may repeat but never go back; an offset that does not parse
        // becomes -1 and is refused.
        if (path.empty() || fragment.imageOffset < 0 ||
            (listed.empty() ? fragment.imageOffset != 0 : fragment.imageOffset < previous) ||
            (listed.empty() && path != now.Value("output"))) {
            point.error = "the map was changed: its list of fragments is not one this program "
                          "writes";
            return point;
        }
        listed.push_back(fragment);
    }
    if (listed.empty()) {
        point.error = "the map lists no fragment";
        return point;
    }
    // What the map's job recorded of each fragment file (by its place in the list).
    std::map<std::size_t, FragmentRecord> records;
    for (const std::string& value : map.Values("fragment-file")) {
        const auto [number, text] = SplitFirst(value);
        FragmentRecord record;
        // The number is the fragment's 1-based place in the list; nine digits at most, so stoul
        // cannot overflow.
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos ||
            !ParseFragmentRecord(text, record)) {
            point.error = "the map was changed: a fragment-file note is not one this program "
                          "writes";
            return point;
        }
        records[std::stoul(number)] = record;
    }
    const auto finished = static_cast<std::int64_t>(point.finishedBytes);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        WrittenFragment& fragment = listed[k];
        // A fragment is the last one written to when nothing follows it or the next one starts
        // past the finished point; with fragments at 0, 1000 and 2000 and 1500 bytes finished, the
        // first must hold exactly 1000 bytes, the second at least 500, and the third is redone.
        const bool last = k + 1 == listed.size() || listed[k + 1].imageOffset > finished;
        if (fragment.imageOffset > finished) {
            point.laterFragments.push_back(fragment.path);
            continue;
        }
        const std::int64_t needed =
            (last ? finished : listed[k + 1].imageOffset) - fragment.imageOffset;
        struct stat info {};
        const std::string name =
            "fragment " + std::to_string(k + 1) + " of the image (" + fragment.path + ")";
        // lstat, so a link at a fragment's name is judged by itself and refused as not a plain
        // file.
        if (::lstat(fragment.path.c_str(), &info) != 0) {
            point.error = name + ": " + SystemText(errno);
            return point;
        }
        if (!S_ISREG(info.st_mode)) {
            point.error = name + " is no longer a plain file";
            return point;
        }
        // The last may hold more than the map counts, since writing went on after the map; every
        // earlier one must match exactly.
        if (last ? info.st_size < needed : info.st_size != needed) {
            point.error = name + " holds " + std::to_string(info.st_size) +
                          " bytes; the map says " + std::to_string(needed);
            return point;
        }
        // The same file, holding what the job wrote: not another job's at the same name, nor
        // other bytes put in its place.
        const auto record = records.find(k + 1);
        if (record == records.end()) {
            point.error = "the map does not record what " + name + " held";
            return point;
        }
        // A non-empty answer from FragmentDiffers is the reason the file no longer matches its
        // record.
        if (const std::string differs =
                FragmentDiffers(record->second, fragment.path, fragment.imageOffset);
            !differs.empty()) {
            point.error = name + ": " + differs;
            return point;
        }
        fragment.identity = posix::IdentityOf(info);
        fragment.bytesWritten = needed;
        if (last) {
            // Written after the map: what the later listed ones hold is redone.
            for (std::size_t later = k + 1; later < listed.size(); ++later)
                point.laterFragments.push_back(listed[later].path);
            // listed is cut after the last fragment, so the returned fragments are only files
            // confirmed on disk.
            listed.resize(k + 1);
            break;
        }
    }
    point.fragments = std::move(listed);
    return point;
}

} // namespace orvane
