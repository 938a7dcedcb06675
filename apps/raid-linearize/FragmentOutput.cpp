/*
 * Adapts ArrangementWriter to the ImageSink and ImagePatch interfaces for raid-linearize. The
 * constructor derives writer settings from the fragment size. Open or Resume must come before any
 * row. BeginRow and WriteChunk forward to the writer, while this class counts the bytes it
 * accepted and turns writer and spill-folder problems into one failure line. Once failure_ is set
 * BeginRow refuses every row. BytesStored then falls back to the sizes of the files written.
 */
#include "FragmentOutput.h"

#include "orvane/output/FreeSpace.h"
#include "orvane/posix/PathParts.h"

#include <utility>

namespace orvane::linearize {
namespace {

// fragmentBytes 0 means one file that is never split, needing room for the whole image in whole
// MiB: 1 MiB plus 1 byte needs 2 MiB. The four settings after the branch apply in both cases.
WriterSettings SettingsFor(std::int64_t fragmentBytes, std::int64_t imageBytes, bool syncOnClose) {
    WriterSettings settings;
    if (fragmentBytes == 0) {
        settings.fragmentThreshold = kNeverSplit;
        // Whole MiB, rounded up: room for every byte of the image.
        settings.minFreeMiB = (imageBytes + kMiB - 1) / kMiB;
    } else {
        settings = WriterSettings::ForFragmentBytes(fragmentBytes);
    }
    settings.naming = FragmentNaming::LastExtension;
    settings.streamAllowed = true;
    settings.roomTestAtStart = true;
    settings.syncOnClose = syncOnClose;
    return settings;
}

} // namespace

// writer_ is handed job_ and spill_, which are declared and so built before it; the header's
// member order must keep it that way.
FragmentOutput::FragmentOutput(ArrangementJob& job, std::int64_t fragmentBytes,
                               std::int64_t imageBytes, std::vector<std::string> spillFolders,
                               Report report, bool syncOnClose)
    : job_(job), oneFile_(fragmentBytes == 0), spillGiven_(!spillFolders.empty()),
      spill_(std::move(spillFolders), std::move(report)),
      writer_(job_, spill_, SettingsFor(fragmentBytes, imageBytes, syncOnClose)) {}

// The folders of the earlier fragments are marked used in SpillFolders before the writer takes
// them over. bytesAccepted_ starts at imageOffset, so BytesStored counts from the image's start.
bool FragmentOutput::Resume(std::vector<WrittenFragment> fragments, std::int64_t imageOffset) {
    std::vector<std::string> folders;
    for (const WrittenFragment& fragment : fragments)
        folders.push_back(posix::FolderOf(fragment.path));
    spill_.UsedAlready(folders);
    if (writer_.ResumeFragments(std::move(fragments), imageOffset)) {
        bytesAccepted_ = imageOffset;
        return true;
    }
    failure_ = writer_.FirstProblem().Text(": ");
    return false;
}

bool FragmentOutput::Open() {
    if (writer_.OpenFirstFragment())
        return true;
    const WriterProblem& problem = writer_.FirstProblem();
    // NoRoom gets its own wording, naming the image or the first fragment by oneFile_.
    if (problem.kind == WriterProblem::Kind::NoRoom)
        failure_ = "no room for " + std::string(oneFile_ ? "the image, " : "the first fragment, ") +
                   problem.path + " " + problem.reason;
    else
        failure_ = problem.Text(": ");
    return false;
}

bool FragmentOutput::BeginRow() {
    if (!failure_.empty())
        return false;
    if (writer_.BeginRow())
        return true;
    const std::optional<BlockedDestination>& blocked = spill_.LastBlocked();
    // The writer has not failed, yet a destination was blocked: no spill folder is left for the
    // next fragment. The advice depends on whether any --spill folder was given.
    if (!writer_.Failed() && blocked) { // no folder could take the next fragment
        const std::string advice = spillGiven_ ? "; no --spill folder is left"
                                               : "; --spill DIR names a folder to go on in";
        if (blocked->why == BlockedDestination::Why::NoRoom)
            failure_ = "stopped: no room for the next fragment, " + blocked->nextFragment + " " +
                       RoomFigures(blocked->freeBytes, blocked->neededMiB) + advice;
        else
            failure_ =
                "stopped: the next fragment, " + blocked->nextFragment + ", was refused" + advice;
    }
    return false;
}

bool FragmentOutput::WriteChunk(const std::byte* data, std::size_t length) {
    if (!writer_.WriteChunk(data, length))
        return false;
    // Counted only after the writer accepted the chunk, so a refused chunk never adds to
    // BytesStored.
    bytesAccepted_ += static_cast<std::int64_t>(length);
    return true;
}

void FragmentOutput::Finish() {
    writer_.Finish();
}

std::optional<std::int64_t> FragmentOutput::BytesStored() const {
    if (!writer_.Failed())
        return bytesAccepted_;
    // The writer keeps every byte before a failure and nothing after it: what the files took
    // is the count. A device's own cache may not have passed them on.
    std::int64_t stored = 0;
    for (const WrittenFragment& fragment : writer_.Fragments()) {
        // A fragment that is not a regular file, such as a device, gives nullopt: how much reached
        // it cannot be summed.
        if (!fragment.regularFile)
            return std::nullopt;
        stored += fragment.bytesWritten;
    }
    return stored;
}

std::vector<std::string> FragmentOutput::Files() const {
    std::vector<std::string> files;
    for (const WrittenFragment& fragment : writer_.Fragments())
        files.push_back(fragment.path);
    return files;
}

} // namespace orvane::linearize
