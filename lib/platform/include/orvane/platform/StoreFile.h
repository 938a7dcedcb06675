#pragma once

#include "orvane/platform/IniDocument.h"

#include <functional>
#include <string>
#include <sys/types.h>

// One store file on disk: read afresh on every call, replaced atomically on every change.
namespace orvane::store {

enum class FileState {
    Missing,    // no file: an empty store
    Ok,         // read and parsed
    Unreadable, // exists but cannot be read (permissions, I/O error)
    Malformed,  // read, but not a store file (see IniDocument)
};

struct LoadedFile {
    FileState state = FileState::Missing;
    IniDocument document; // empty unless state is Ok
    std::string problem;  // for Unreadable and Malformed: path and what is wrong
};

// Reads and parses the file. Never throws; a file above 16 MiB counts as malformed.
LoadedFile LoadStoreFile(const std::string& path);

// Applies change to the file's document and, when change returns true, replaces the file
// with the result: a new file beside it, flushed to disk and renamed over the old one, so a
// reader in any process sees either the old or the new file, never a part. Writers of one
// file take turns through an advisory lock (".NAME.lock" beside it), so no change is lost.
// The folder is created when missing; a new file gets newFileMode, a replaced file keeps
// its mode.
//
// Returns false, and leaves the file as it was, when the folder or the lock cannot be had,
// the file is unreadable or malformed (problem says why), or writing the new file fails.
bool UpdateStoreFile(const std::string& path, mode_t newFileMode,
                     const std::function<bool(IniDocument&)>& change,
                     std::string* problem = nullptr);

} // namespace orvane::store
