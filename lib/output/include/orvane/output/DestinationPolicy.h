#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Why the arrangement writer cannot put the next fragment where it is going.
struct BlockedDestination {
    enum class Why {
        NoRoom,  // the folder has less free space than a fragment and one row need
        Refused, // the next fragment's name there was refused (already reported)
    } why = Why::NoRoom;
    std::string folder;                    // the folder it cannot go on in
    std::string nextFragment;              // the path the next fragment would have there
    std::optional<std::int64_t> freeBytes; // NoRoom: free bytes there, when known
    std::int64_t neededMiB = 0;            // NoRoom: the whole MiB a fragment needs
};

// Something the arrangement writer could not do, or would not do.
struct WriterProblem {
    enum class Kind {
        CreateFailed, // a fragment could not be created or opened: reason is the system's
        WriteFailed,  // a write or the close of a fragment failed: reason is the system's
        Refused,      // a fragment's path was refused: reason says why (a member, a link ...)
        NoRoom,       // the first fragment's folder has no room (checked at the start)
        Unchecked,    // a note: part of the destination's storage could not be checked
    } kind = Kind::CreateFailed;
    std::string path;
    std::string reason;
    // Refused: the writer goes on to ask for another folder; otherwise the walk ends (for
    // Unchecked: the writer simply goes on).
    bool goingOn = false;

    // "Error creating arrangement file", "Error writing arrangement file", ...: the words
    // that come before the path.
    const char* Title() const;
    // Title, path and reason joined by separator ("\n\n" in a message box, ": " on a line).
    std::string Text(const char* separator) const;
};

// What the arrangement writer asks of its owner: where to go on when a destination cannot
// take the next fragment, and how to tell the user what went wrong. The window program
// answers with its dialogs (PromptedDestination), the command line with its list of spill
// folders (SpillFolders).
//
// Called on the thread that runs the walk.
class DestinationPolicy {
public:
    virtual ~DestinationPolicy() = default;

    // The folder to go on in, or nothing to stop: the walk then ends between rows with every
    // fragment written so far complete and closed. The writer tests the folder's room and the
    // next fragment's name there, and asks again when the folder cannot take it either.
    virtual std::optional<std::string> NextFolder(const BlockedDestination& blocked) = 0;

    // Tells the user, as it happens.
    virtual void Report(const WriterProblem& problem) = 0;
};

} // namespace orvane
