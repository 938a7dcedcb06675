#pragma once

#include <string>

namespace orvane::setup {

// Copies the regular file source to destination, replacing whatever destination was (a
// read-only file, a program that is running, a symbolic link: the link itself is replaced,
// its target is never written). The copy is written to a temporary file in the destination's
// folder and renamed over the destination, so a reader sees the old file or the whole new one.
// The copy gets the source's permission bits (set-id bits dropped). Returns true on success;
// on failure the destination is unchanged and no temporary file stays behind.
bool CopyFileReplacing(const std::string& source, const std::string& destination);

} // namespace orvane::setup
