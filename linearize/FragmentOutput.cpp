#include "FragmentOutput.h"

#include "engine/FreeSpace.h"
#include "engine/OutputMemberCheck.h"

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace orvane::linearize {
namespace {

constexpr std::int64_t kNeverSplit = std::numeric_limits<std::int64_t>::max();

WriterSettings SettingsFor(bool oneStream, std::int64_t fragmentBytes, std::int64_t imageBytes) {
    if (oneStream || fragmentBytes == 0) {
        WriterSettings settings;
        settings.fragmentThreshold = kNeverSplit;
        // Whole MiB, rounded up: room for every byte of the image.
        settings.minFreeMiB = oneStream ? 0 : (imageBytes + kMiB - 1) / kMiB;
        return settings;
    }
    return WriterSettings::ForFragmentBytes(fragmentBytes);
}

// The writer's and the spill folders' messages come as "Orvane: what\n\npath\n\nreason";
// on a terminal they become one line: "what: path: reason".
std::string OneLine(std::string text) {
    const std::string caption = std::string(kProductName) + ": ";
    if (text.starts_with(caption))
        text.erase(0, caption.size());
    for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;)
        text.replace(at, 2, ": ");
    return text;
}

} // namespace

bool FragmentOutput::IsStream(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

FragmentOutput::FragmentOutput(ArrangementJob& job, std::int64_t fragmentBytes,
                               std::int64_t imageBytes, std::vector<std::string> spillFolders,
                               std::vector<std::string> memberPaths, Report report)
    : job_(job), memberPaths_(std::move(memberPaths)), oneStream_(IsStream(job.outputPath)),
      settings_(SettingsFor(oneStream_, fragmentBytes, imageBytes)),
      spillGiven_(!spillFolders.empty()), report_(std::move(report)),
      prompts_(
          std::move(spillFolders), memberPaths_,
          [this](const std::string& folder) { return NextFragmentIn(folder); },
          [this] { return ShortOfRoomText(); },
          [this](const std::string& text) { report_(OneLine(text)); }),
      writer_(job_, prompts_, settings_) {}

bool FragmentOutput::Open() {
    const std::string& path = job_.outputPath;
    if (std::string reason = CheckOutputIsNotMember(path, memberPaths_); !reason.empty()) {
        failure_ = std::move(reason);
        return false;
    }
    if (!oneStream_) {
        // A folder that is not there is reported as the create would report it, not as a
        // folder without room.
        struct stat folder {};
        int error = 0;
        if (::stat(FolderOf(path).c_str(), &folder) != 0)
            error = errno;
        else if (!S_ISDIR(folder.st_mode))
            error = ENOTDIR;
        if (error != 0) {
            failure_ = "Error creating arrangement file: " + path + ": " +
                       std::system_category().message(error);
            return false;
        }
        const std::optional<std::int64_t> freeBytes = FreeBytesAtStart();
        const FreeSpaceTest room(settings_.minFreeMiB,
                                 [freeBytes](const std::string&) { return freeBytes; });
        if (!room.HasRoomForFragment(path)) {
            const bool oneFile = settings_.fragmentThreshold == kNeverSplit;
            failure_ = "no room for " +
                       std::string(oneFile ? "the image, " : "the first fragment, ") + path + " " +
                       RoomFigures(freeBytes);
            return false;
        }
    }
    if (!writer_.OpenFirstFragment()) {
        failure_ = OneLine(writer_.CreateErrorText());
        return false;
    }
    files_ = {path};
    return true;
}

bool FragmentOutput::BeginRow() {
    if (files_.empty() || !failure_.empty())
        return false;
    if (writer_.FragmentBytes() >= settings_.fragmentThreshold) {
        // A switch is due. Where the folder still has room the writer names the next fragment
        // and creates it in one step, so its name is checked here. (A member under that name
        // ends the job even if the folder turns out to be full and a spill folder would have
        // been used; nothing is lost by stopping.)
        const std::string next = NextFragmentAfter(files_.back());
        if (const std::string reason = CheckOutputIsNotMember(next, memberPaths_);
            !reason.empty()) {
            failure_ = "stopped before the next fragment: " + reason;
            writer_.Finish();
            return false;
        }
    }
    const std::uint32_t number = job_.fragmentNumber;
    if (!writer_.BeginRow()) {
        if (!prompts_.Refusal().empty()) {
            failure_ = prompts_.Refusal();
        } else if (!writer_.Failed()) { // no folder with room was left
            const std::string next = NextFragmentAfter(files_.back());
            failure_ = "stopped: no room for the next fragment, " + next + " " +
                       RoomFigures(FreeBytesAvailable(FolderOf(next))) +
                       (spillGiven_ ? "; no --spill folder is left"
                                    : "; --spill DIR names a folder to go on in");
        }
        return false;
    }
    if (job_.fragmentNumber != number)
        files_.push_back(job_.outputPath);
    return true;
}

bool FragmentOutput::WriteChunk(const std::byte* data, std::size_t length) {
    if (!writer_.WriteChunk(data, length))
        return false;
    bytesAccepted_ += static_cast<std::int64_t>(length);
    return true;
}

void FragmentOutput::Finish() {
    writer_.Finish();
}

std::optional<std::int64_t> FragmentOutput::BytesStored() const {
    if (!writer_.Failed())
        return bytesAccepted_;
    // The writer keeps every byte before a failure and nothing after it: the files say how
    // many reached them. A device does not.
    std::int64_t stored = 0;
    for (const std::string& path : files_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        stored += st.st_size;
    }
    return stored;
}

// The writer's own naming rule, so that the command line has none of its own.
std::string FragmentOutput::NextFragmentAfter(const std::string& path) const {
    return FragmentPathAfter(path, job_.fragmentNumber);
}

// As the writer goes on in a picked folder: the folder, a "/", the chosen file's name, then
// the next fragment name from that.
std::string FragmentOutput::NextFragmentIn(const std::string& folder) const {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return NextFragmentAfter(path + job_.outputName);
}

// "(23 MiB free, 24 MiB needed)": the free space in the writer's own unit, whole MiB.
std::string FragmentOutput::RoomFigures(std::optional<std::int64_t> freeBytes) const {
    return "(" +
           (freeBytes ? std::to_string(*freeBytes / kMiB) + " MiB free" : "free space unknown") +
           ", " + std::to_string(settings_.minFreeMiB) + " MiB needed)";
}

// While the writer looks for room, job.outputPath is the fragment just closed, or the chosen
// name in the spill folder it tried last: its folder is the one short of room.
std::string FragmentOutput::ShortOfRoomText() const {
    const std::string folder = FolderOf(job_.outputPath);
    return "not enough room in " + folder + " for the next fragment " +
           RoomFigures(FreeBytesAvailable(folder));
}

// The free space of the output's folder, plus what the output itself holds when it exists:
// opening truncates it, and unless another link keeps its blocks they become free.
std::optional<std::int64_t> FragmentOutput::FreeBytesAtStart() const {
    std::optional<std::int64_t> freeBytes = FreeBytesAvailable(FolderOf(job_.outputPath));
    struct stat st {};
    if (freeBytes && ::stat(job_.outputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 1)
        *freeBytes += static_cast<std::int64_t>(st.st_blocks) * 512;
    return freeBytes;
}

} // namespace orvane::linearize
