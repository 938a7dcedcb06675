#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What tells the members of one array from each other, beyond MemberFingerprint: its samples
// sit at fixed places, which are zeros on every member of a half-empty array (the area before
// the data start, empty stretches), so that two members there look alike. These are chosen
// where the members' bytes differ, and the disk's own serial number is taken where the kernel
// gives one. Reads a few 4 KiB places of each member; never writes.

// Byte offsets of 4 KiB places where the members' bytes differ: a few dozen candidate places
// spread over the smallest member are read in turn, keeping each that tells apart a pair of
// members no earlier one did, until every pair is told apart or the candidates run out. Members
// that cannot be opened ("" or "missing") are passed over.
std::vector<std::uint64_t> DistinguishingPlaces(const std::vector<std::string>& paths);

// The hashes of the member's 4 KiB at places, comma-separated ("x" for one that could not be
// read); "-" when there are no places.
std::string PlaceHashes(const std::string& path, const std::vector<std::uint64_t>& places);

// The serial number or world-wide name the kernel reports for the disk at path (for a
// partition: its disk's, with the partition's number), with no blanks; "" for a file, a loop
// device or a disk that reports none.
std::string DiskSerial(const std::string& path);

// "a,b,c" <-> places; false when the text is not such a list ("-" is no places).
std::string PlacesText(const std::vector<std::uint64_t>& places);
bool ParsePlaces(const std::string& text, std::vector<std::uint64_t>& places);

// The words of a member note after the fingerprint: "places=H,H,... serial=S".
struct MemberMarks {
    std::string places; // PlaceHashes, or "" when the note has none
    std::string serial; // DiskSerial, "" for none
};
MemberMarks ParseMemberMarks(const std::string& note);
std::string MemberMarksText(const MemberMarks& marks);

// Whether the marks can be of the same member: every place both could read alike, and the
// serials alike when both have one.
bool SameMarks(const MemberMarks& recorded, const MemberMarks& now);

} // namespace orvane
