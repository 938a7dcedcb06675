#pragma once

#include <string>

namespace orvane {

// What tells one member disk or image from another, whatever path it has today: its size in
// sectors and a hash of a few sectors spread over it ("sectors=N sample=H,H,H,H"; "x" for a
// sample that could not be read). Reads a few KiB; never writes.
std::string MemberFingerprint(const std::string& path);

// Whether two fingerprints can be of the same member: the same size, and every sample that
// both could read alike. A member that could not be opened ("" ) matches nothing.
bool SameMember(const std::string& recorded, const std::string& now);

} // namespace orvane
