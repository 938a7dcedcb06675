#pragma once

#include "orvane/posix/UniqueFd.h"

#include <functional>
#include <string>
#include <sys/stat.h>

namespace orvane::posix {

// How OpenOutputFile treats what it finds at a path.
struct OutputRules {
    // Anything but a plain file of this user with a single name (a symbolic link, a file with
    // other hard links, a file of another user) is removed and a new file made in its place,
    // instead of being refused. Only for a name the user has agreed to replace; what a link
    // points to, and a hard link's other names, are never touched.
    bool replaceName = false;
    // A stream no other user can steer may be opened, to be written as one stream: a block
    // device, a character device of root's (/dev/null), or a FIFO of this user in a folder no
    // other user can write (StreamOutputProblem); otherwise refused. Such a FIFO is waited
    // for until it has a reader. A terminal is refused either way.
    bool allowStream = false;
    // Asked about the folder (its descriptor and status) before anything is created in it; a
    // non-empty answer refuses the path with that reason.
    std::function<std::string(int folderFd, const struct stat& folder)> checkFolder;
};

// An output opened by OpenOutputFile: the descriptor and what it is, or why there is none.
struct OpenedOutput {
    UniqueFd fd;
    struct stat info {};
    bool created = false; // a new file: nothing was at the path before
    int error = 0;        // the system's errno when the path could not be opened
    std::string refusal;  // why the path was refused, when it was

    bool IsOpen() const { return fd.IsOpen(); }
    // The refusal, or the system's words for the error.
    std::string Problem() const;
};

// Opens path for writing without truncating anything and without following a symbolic link
// in its last component (O_NOFOLLOW). The folder is opened first and the file opened inside
// it (openat), so the folder that rules.checkFolder approved is the one the file lands in. A
// new file is created with mode 0600 (less the umask). What is found at the path is checked
// on the opened descriptor, never on the name alone:
//   - a symbolic link: refused (replaced under replaceName);
//   - a regular file with other hard links, or of another user: refused (replaced under
//     replaceName);
//   - a FIFO or a device: refused unless allowStream and it passes StreamOutputProblem; a
//     terminal: refused. A FIFO is never opened for writing by its name in a way that can
//     wait: opened with O_NONBLOCK, or, without a reader yet, checked through O_PATH and
//     then opened through that descriptor;
//   - a folder or a socket: the system's error.
// The caller checks the opened descriptor further (members, locks) and then clears it with
// ClearOutputFile before writing. The descriptor is in blocking mode, close-on-exec.
OpenedOutput OpenOutputFile(const std::string& path, const OutputRules& rules);

// Makes an opened regular file empty and readable by its owner only (mode 0600). Devices and
// FIFOs are left as they are. 0, or the errno of the step that failed.
int ClearOutputFile(const OpenedOutput& output);

} // namespace orvane::posix
