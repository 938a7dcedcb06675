#pragma once

#include "ArrangementJob.h"
#include "ChunkSink.h"
#include "FragmentFile.h"
#include "FreeSpace.h"
#include "UserPrompts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// A fragment is closed at the top of the first row at which it holds this many bytes or more.
inline constexpr std::int64_t kFragmentThreshold = 688'128'000;

// The fragment that follows `path` when it carries fragmentNumber: path less its last three
// characters, then the number in decimal, padded with "0" to three digits ("/o/ARRAY.IMG", 1
// -> "/o/ARRAY.001"; "/o/ARRAY.999", 1000 -> "/o/ARRAY.1000").
std::string FragmentPathAfter(const std::string& path, std::uint32_t fragmentNumber);

// Fragment size and free-space rule of an ArrangementWriter. The window program uses the
// defaults; the command line may pick its own fragment size.
struct WriterSettings {
    std::int64_t fragmentThreshold = kFragmentThreshold;
    std::int64_t minFreeMiB = kMinFreeMiB;
    FreeSpaceQuery freeSpace = FreeBytesAvailable;

    // Settings for fragments of the given size with the same margin as the defaults: the
    // floor is the threshold rounded up to whole MiB plus 23 MiB
    // (688,128,000 bytes = 656.25 MiB -> 657 + 23 = 680).
    static WriterSettings ForFragmentBytes(std::int64_t fragmentBytes);
};

// The destination side of an arrangement walk: writes the stream into fragment files and
// switches fragments between rows.
//
// The job supplies the running fields: outputPath (the fragment being written, set by the
// output choice before OpenFirstFragment), outputName (the chosen file's name, appended to a
// newly picked folder) and fragmentNumber (1 when the worker starts; the number the next
// fragment name carries). Fragments are the chosen file, then the chosen path less its last
// three characters plus the fragment number in at least three digits:
// /out/ARRAY.IMG, /out/ARRAY.001, /out/ARRAY.002 ...
//
// Every failure to create or write a fragment ends the walk: the fragment is closed, the user
// is told which file and why (error box), and Failed() is true. A job whose writer failed is
// not complete, whatever the walk's figures say.
//
// Used by one thread at a time (the copy worker); the prompts are called from that thread.
class ArrangementWriter final : public ChunkSink {
public:
    ArrangementWriter(ArrangementJob& job, UserPrompts& prompts, WriterSettings settings = {});
    // Writes and closes an open fragment without reporting; the walk's Finish() is the place
    // where failures are reported.
    ~ArrangementWriter() override;

    // Creates (or truncates) job.outputPath. False when it cannot be created; nothing is
    // shown: the caller reports "Error creating arrangement file" (CreateErrorText()).
    bool OpenFirstFragment();

    // The fragment check at the top of every row. Below the threshold: true at once.
    // Otherwise the fragment is closed and the next one opened, in the same folder when it
    // has room, else in a folder the user picks after the question "There is not enough
    // space left in the destination, choose different path" (OK/Cancel, asked again until
    // a folder with room is picked). False when the user cancels that question, or the
    // fragment could not be closed or the next one created (then reported, Failed()); no
    // fragment is open after false.
    bool BeginRow() override;

    // Appends a chunk to the open fragment. False when the write failed (reported, fragment
    // closed, Failed()) or no fragment is open.
    bool WriteChunk(const std::byte* data, std::size_t length) override;

    // Closes the open fragment, if any; a failure to write its last bytes is reported.
    void Finish() override;

    // The free-space test on the folder of job.outputPath.
    bool HasRoomForFragment() const;

    // The same test for other paths: what the output choice should use with this writer
    // (ChooseOutputFile(job, prompts, writer.FreeSpace())).
    const FreeSpaceTest& FreeSpace() const { return freeSpace_; }

    // job.outputPath less its last three characters plus fragmentNumber in decimal, padded
    // with "0" to three digits; then fragmentNumber += 1. From fragment 1000 on the name
    // grows: ARRAY.999, ARRAY.1000, ARRAY.11001, ARRAY.111002 ... so no name repeats.
    void NextFragmentName();

    // True once a fragment could not be created, written or closed.
    bool Failed() const { return failed_; }

    // Bytes written into the current fragment.
    std::int64_t FragmentBytes() const { return fragmentBytes_; }

    // "Error creating arrangement file" with the path and the system's reason for the last
    // failed create: what the caller shows when OpenFirstFragment fails.
    std::string CreateErrorText() const;

private:
    bool OpenNextFragment();
    bool PickFolderWithRoom();
    void ReportWriteFailure();

    ArrangementJob& job_;
    UserPrompts& prompts_;
    WriterSettings settings_;
    FreeSpaceTest freeSpace_;
    FragmentFile fragment_;
    std::int64_t fragmentBytes_ = 0;
    bool failed_ = false;
};

} // namespace orvane
