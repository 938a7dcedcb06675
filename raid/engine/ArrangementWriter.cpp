/*
 * Writes the walk's stream into a chain of fragment files. Each row starts with BeginRow, which
 * releases the chunks kept from the last row and rolls to the next fragment once the threshold is
 * reached, in the same folder or one the user picks. WriteChunk appends and counts bytes, and
 * Finish closes the last file. The job's outputPath, outputName and fragmentNumber are read and
 * advanced here. Each create or write failure sets failed_ and, except in OpenFirstFragment, is
 * shown to the user.
 */
#include "ArrangementWriter.h"

#include <system_error>
#include <utility>

namespace orvane {
namespace {

constexpr const char* kNoSpaceQuestion =
    "There is not enough space left in the destination, choose different path";
constexpr const char* kPickerCaption = "Select";
constexpr const char* kPickerInstruction = "Select folder to create next file...";

// "<what>\n\n<path>\n\n<reason>": the failure, the file it concerns and the system's words.
std::string FailureText(const char* what, const std::string& path, int error) {
    return std::string(what) + "\n\n" + path + "\n\n" + std::system_category().message(error);
}

} // namespace

WriterSettings WriterSettings::ForFragmentBytes(std::int64_t fragmentBytes) {
    WriterSettings settings;
    settings.fragmentThreshold = fragmentBytes;
    // Rounds up to whole MiB and adds 23: 104,857,600 bytes (100 MiB) gives 100 + 23 = 123.
    settings.minFreeMiB = (fragmentBytes + kMiB - 1) / kMiB + 23;
    return settings;
}

ArrangementWriter::ArrangementWriter(ArrangementJob& job, UserPrompts& prompts,
                                     WriterSettings settings)
    : job_(job), prompts_(prompts), settings_(std::move(settings)),
      freeSpace_(settings_.minFreeMiB, settings_.freeSpace) {}

ArrangementWriter::~ArrangementWriter() = default;

bool ArrangementWriter::OpenFirstFragment() {
    fragmentBytes_ = 0;
    failed_ = false;
    // The name is taken once, from the first path, so a folder picked later gets the originally
    // chosen name.
    if (job_.outputName.empty())
        job_.outputName = FileNameOf(job_.outputPath);
    if (!fragment_.Open(job_.outputPath)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool ArrangementWriter::BeginRow() {
    if (!fragment_.IsOpen())
        return false;
    // The previous row's chunks may still be kept by pointer; they must be out before the
    // walk reuses its buffers.
    if (!fragment_.Release()) {
        fragment_.Close();
        ReportWriteFailure();
        return false;
    }
    // The check happens only at a row's start, so a fragment can pass the threshold by up to one
    // row's bytes.
    if (fragmentBytes_ < settings_.fragmentThreshold)
        return true;

    fragmentBytes_ = 0;
    if (!fragment_.Close()) {
        ReportWriteFailure();
        return false;
    }
    // PickFolderWithRoom names the next fragment itself on success, so only the same-folder branch
    // calls NextFragmentName here.
    if (HasRoomForFragment())
        NextFragmentName();
    else if (!PickFolderWithRoom())
        return false;
    return OpenNextFragment();
}

bool ArrangementWriter::WriteChunk(const std::byte* data, std::size_t length) {
    if (!fragment_.IsOpen())
        return false;
    if (!fragment_.Append(data, length)) {
        fragment_.Close();
        ReportWriteFailure();
        return false;
    }
    fragmentBytes_ += static_cast<std::int64_t>(length);
    return true;
}

void ArrangementWriter::Finish() {
    if (fragment_.IsOpen() && !fragment_.Close())
        ReportWriteFailure();
}

bool ArrangementWriter::HasRoomForFragment() const {
    return freeSpace_.HasRoomForFragment(job_.outputPath);
}

std::string FragmentPathAfter(const std::string& path, std::uint32_t fragmentNumber) {
    // A path shorter than three characters is dropped whole: "ab" with 2 gives "002".
    std::string next = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0);
    std::string number = std::to_string(fragmentNumber);
    // 7 becomes "007"; 1234 keeps its four digits.
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return next + number;
}

void ArrangementWriter::NextFragmentName() {
    job_.outputPath = FragmentPathAfter(job_.outputPath, job_.fragmentNumber);
    ++job_.fragmentNumber;
}

std::string ArrangementWriter::CreateErrorText() const {
    return FailureText("Error creating arrangement file", job_.outputPath, fragment_.LastError());
}

bool ArrangementWriter::OpenNextFragment() {
    if (fragment_.Open(job_.outputPath))
        return true;
    failed_ = true;
    prompts_.ShowMessage(CreateErrorText(), PromptIcon::Error, PromptButtons::Ok);
    return false;
}

// The re-prompt loop of a full destination: asks until the user gives up or picks a folder
// with room; a cancelled picker or a folder that is still too small asks again.
bool ArrangementWriter::PickFolderWithRoom() {
    for (;;) {
        // Cancel returns false without setting failed_; BeginRow passes that false on, and the
        // fragment is already closed.
        if (prompts_.ShowMessage(kNoSpaceQuestion, PromptIcon::Question, PromptButtons::OkCancel) !=
            PromptAnswer::Ok)
            return false;
        std::optional<std::string> folder =
            prompts_.PickFolder(kPickerCaption, kPickerInstruction, std::string());
        if (!folder)
            continue;
        std::string path = std::move(*folder);
        // An empty answer becomes "/".
        if (path.empty() || path.back() != '/')
            path += '/';
        // The chosen name goes into the new folder, then NextFragmentName swaps its last three
        // characters: "/new/ARRAY.IMG" with number 2 becomes "/new/ARRAY.002".
        job_.outputPath = path + job_.outputName;
        if (HasRoomForFragment()) {
            NextFragmentName();
            return true;
        }
    }
}

void ArrangementWriter::ReportWriteFailure() {
    failed_ = true;
    prompts_.ShowMessage(
        FailureText("Error writing arrangement file", job_.outputPath, fragment_.LastError()),
        PromptIcon::Error, PromptButtons::Ok);
}

} // namespace orvane
