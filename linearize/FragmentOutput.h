#pragma once

#include "ImageSink.h"
#include "MemberCheckingPrompts.h"
#include "engine/ArrangementJob.h"
#include "engine/ArrangementWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::linearize {

// The image as fragment files, written by the engine's ArrangementWriter: job.outputPath,
// then job.outputPath less its last three characters plus 001, 002, ... (the writer's
// names), switching only between rows once a fragment holds fragmentBytes or more.
//
// Room: a fragment is started only where the free space, in whole MiB, is at least
// fragmentBytes rounded up to whole MiB plus 23 MiB (WriterSettings::ForFragmentBytes: 680 MiB
// for the default 688,128,000 bytes). This is tested by Open for the output's folder and by
// the writer at every switch. With fragmentBytes 0 the image is one file, and its folder must
// hold imageBytes (rounded up to whole MiB) when Open tests it. An existing output is
// truncated when it is opened, so the space it alone holds counts as free at that test. An
// output that is a device or a pipe is one stream: never split, no room test.
//
// A destination short of room at a switch: the writing goes on in the next spill folder
// (SpillFolderPrompts); with none left the walk ends there, every fragment written so far
// complete and closed, and Failure() names the fragment that would have come next.
//
// Members: before the first fragment and before every later one, the name the writer is
// about to create is checked not to be a member (CheckOutputIsNotMember); a member ends the
// walk before anything of it is touched.
//
// Messages of the writer and the spill folders (write and create failures with the file and
// the system's reason, "continuing in FOLDER") go to report as they happen, one line each.
class FragmentOutput final : public ImageSink {
public:
    using Report = std::function<void(const std::string& line)>;

    // job.outputPath: the chosen file; job.fragmentNumber: 1. memberPaths in slot order,
    // empty for the absent member.
    FragmentOutput(ArrangementJob& job, std::int64_t fragmentBytes, std::int64_t imageBytes,
                   std::vector<std::string> spillFolders, std::vector<std::string> memberPaths,
                   Report report);

    // True for an existing device or pipe: written as one stream, never split.
    static bool IsStream(const std::string& path);

    // Checks the output, tests its folder's room and creates the first fragment.
    bool Open() override;

    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override;

    bool Failed() const override { return writer_.Failed() || !failure_.empty(); }
    std::string Failure() const override { return failure_; }
    // After Finish: the bytes handed over when nothing failed (all of them reached the files),
    // else the sizes of the files, which hold every byte up to the failure.
    std::optional<std::int64_t> BytesStored() const override;
    std::vector<std::string> Files() const override { return files_; }

private:
    std::string NextFragmentAfter(const std::string& path) const;
    std::string NextFragmentIn(const std::string& folder) const;
    std::string RoomFigures(std::optional<std::int64_t> freeBytes) const;
    std::string ShortOfRoomText() const;
    std::optional<std::int64_t> FreeBytesAtStart() const;

    ArrangementJob& job_;
    std::vector<std::string> memberPaths_;
    bool oneStream_;
    WriterSettings settings_;
    bool spillGiven_;
    Report report_;
    MemberCheckingPrompts prompts_;
    ArrangementWriter writer_;
    std::vector<std::string> files_;
    std::int64_t bytesAccepted_ = 0;
    std::string failure_;
};

} // namespace orvane::linearize
