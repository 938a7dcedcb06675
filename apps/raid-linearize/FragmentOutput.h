#pragma once

#include "ImageSink.h"
#include "orvane/assemble/ImagePatch.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/SpillFolders.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::linearize {

// The image as fragment files, written by the engine's ArrangementWriter: job.outputPath,
// then OUTPUT's file name with its last extension replaced by 001, 002, ... (or .001 added
// when it has none: FragmentNaming::LastExtension), switching only between rows once a
// fragment holds fragmentBytes or more.
//
// Room: a fragment is started only where the free space, in whole MiB, is at least
// fragmentBytes rounded up to whole MiB plus 23 MiB (WriterSettings::ForFragmentBytes: 680 MiB
// for the default 688,128,000 bytes), or a fragment and one row when that is more. This is
// tested by Open for the output's folder and by the writer at every switch. With
// fragmentBytes 0 the image is one file, and its folder must hold imageBytes (rounded up to
// whole MiB) when Open tests it. An existing output is emptied when it is opened, so the space
// it alone holds counts as free at that test. An output that is a device or a pipe is one
// stream: never split, no room test.
//
// A destination that cannot take the next fragment (short of room, or its name there was
// refused): the writing goes on in the next spill folder (SpillFolders); with none left the
// walk ends there, every fragment written so far complete and closed, and Failure() names the
// fragment that would have come next.
//
// Every fragment is checked by the writer when it is opened (members, symbolic links, other
// files of the job, a second writer); messages of the writer and the spill folders go to
// report as they happen, one line each.
class FragmentOutput final : public ImageSink, public ImagePatch {
public:
    using Report = std::function<void(const std::string& line)>;

    // job.outputPath: the chosen file; job.fragmentNumber: 1.
    // syncOnClose: every fragment is on the disk before it is closed (a map is kept).
    FragmentOutput(ArrangementJob& job, std::int64_t fragmentBytes, std::int64_t imageBytes,
                   std::vector<std::string> spillFolders, Report report, bool syncOnClose = false);

    // Checks the output, tests its folder's room and creates the first fragment.
    bool Open() override;

    // Instead of Open: goes on with an earlier run's fragments from imageOffset
    // (ArrangementWriter::ResumeFragments); the spill folders it used count as used.
    bool Resume(std::vector<WrittenFragment> fragments, std::int64_t imageOffset);

    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override;

    bool Failed() const override { return writer_.Failed() || !failure_.empty(); }
    std::string Failure() const override { return failure_; }
    // After Finish: the bytes handed over when nothing failed (all of them reached the files),
    // else the bytes the files took, which hold every byte up to the failure (nothing when a
    // device took them: how much reached it is not known).
    std::optional<std::int64_t> BytesStored() const override;
    std::vector<std::string> Files() const override;

    // After Finish: bytes of the image written again at their place (ArrangementWriter::
    // WriteAt); a failure is reported as a line.
    bool WriteAt(std::uint64_t imageOffset, const std::byte* data, std::size_t length) override {
        return writer_.WriteAt(imageOffset, data, length);
    }

    ArrangementWriter& Writer() { return writer_; }

private:
    ArrangementJob& job_;
    bool oneFile_;
    bool spillGiven_;
    SpillFolders spill_;
    ArrangementWriter writer_;
    std::int64_t bytesAccepted_ = 0;
    std::string failure_;
};

} // namespace orvane::linearize
