#pragma once

#include <string>
#include <sys/types.h>

// Files setup puts in place. Each is written to a new file beside its destination and renamed
// over it, so a reader sees the old file or the whole new one, and whatever stood at the
// destination (a read-only file, a running program, a symbolic link) is replaced itself: a
// link's target is never written.
namespace orvane::setup {

// Copies the regular file source to destination. The copy is mode 0755 when the source is a
// program (its owner may run it), else 0644: what setup installs is for every user to run or
// read, whatever umask the package was unpacked under (the self-extracting installer
// unpacks under 077). Returns an empty text on success, else the system's reason ("No
// space left on device"); on failure the destination is unchanged and no temporary file stays
// behind.
std::string CopyFileReplacing(const std::string& source, const std::string& destination);

// Writes bytes as destination with the given mode, the same way.
std::string WriteFileReplacing(const std::string& destination, const std::string& bytes,
                               mode_t mode);

} // namespace orvane::setup
