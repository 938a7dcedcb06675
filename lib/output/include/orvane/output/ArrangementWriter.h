#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/assemble/ImagePatch.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/output/DestinationPolicy.h"
#include "orvane/output/FragmentFile.h"
#include "orvane/output/FragmentNames.h"
#include "orvane/output/FreeSpace.h"
#include "orvane/output/OutputMemberCheck.h"
#include "orvane/posix/FileIdentity.h"
#include "orvane/posix/OpenChecked.h"
#include "orvane/posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// A fragment is closed at the top of the first row at which it holds this many bytes or more.
inline constexpr std::int64_t kFragmentThreshold = 688'128'000;
// A threshold that is never reached: the image is one file.
inline constexpr std::int64_t kNeverSplit = std::numeric_limits<std::int64_t>::max();

// How an ArrangementWriter names, splits, places and opens its fragments. The defaults are
// the window program's.
struct WriterSettings {
    std::int64_t fragmentThreshold = kFragmentThreshold;
    // The free space, in whole MiB, a folder needs before a fragment is started there. The
    // writer raises it to what one fragment and one more row can take (a fragment runs to
    // the end of the row that reaches the threshold).
    std::int64_t minFreeMiB = kMinFreeMiB;
    FreeSpaceQuery freeSpace = FreeBytesAvailable;
    FragmentNaming naming = FragmentNaming::LastThreeCharacters;
    // The first fragment's name may be replaced when it is not a plain file of this user (a
    // symbolic link, a hard-linked file, another user's file): the user has agreed to
    // replace what is there. Otherwise such a name is refused.
    bool replaceFirstName = false;
    // The first output may be a device or a FIFO, written as one stream, never split.
    bool streamAllowed = false;
    // Test the first fragment's folder for room before it is created (what an existing
    // file there holds counts as free: it is emptied when opened).
    bool roomTestAtStart = false;
    // Every fragment is on the disk (fdatasync) before it is closed: a map of the image may
    // then call its bytes finished.
    bool syncOnClose = false;

    // Settings for fragments of the given size with the same margin as the defaults: the
    // floor is the threshold rounded up to whole MiB plus 23 MiB
    // (688,128,000 bytes = 656.25 MiB -> 657 + 23 = 680).
    static WriterSettings ForFragmentBytes(std::int64_t fragmentBytes);
};

// One fragment the writer has opened: where it is, what it is, and which bytes of the image
// it holds (from imageOffset on; bytesWritten of them accepted by the system so far).
struct WrittenFragment {
    std::string path;
    posix::FileIdentity identity;
    bool regularFile = true;
    bool blockDevice = false; // not a plain file, yet written bytes can be replaced (WriteAt)
    std::int64_t imageOffset = 0;
    std::int64_t bytesWritten = 0;
};

// The destination side of an arrangement walk: writes the stream into fragment files, names
// them, switches between them at row tops, and makes sure no fragment lands where it must
// not.
//
// Fragments are job.outputPath, then the fragment stem (FragmentNaming) plus
// job.fragmentNumber (1 when the job starts), in the first fragment's folder or the folder
// the owner gives when a destination cannot take the next one (DestinationPolicy). The job's
// running fields follow: outputPath is the fragment being written, outputName the first
// fragment's name, fragmentNumber the number the next fragment carries.
//
// Every fragment is opened without truncating and without following a symbolic link in its
// name, and checked on the opened descriptor before anything in it changes: not a member
// (nor on a member's storage), not an earlier fragment or another file of the job, not
// locked by another writer. Only then is it emptied (mode 0600) and written. A refused name
// is never touched. The first fragment stays locked (flock) for the writer's life, every
// other while it is written (by the walk, or again by WriteAt).
//
// Every failure to create or write a fragment ends the walk: the fragment is closed, the
// owner is told which file and why, and Failed() is true. A job whose writer failed is not
// complete, whatever the walk's figures say.
//
// Used by one thread at a time (the copy worker); the policy is called from that thread.
class ArrangementWriter final : public ChunkSink, public ImagePatch {
public:
    ArrangementWriter(ArrangementJob& job, DestinationPolicy& policy, WriterSettings settings = {});
    // Writes and closes an open fragment without reporting; the walk's Finish() is the place
    // where failures are reported.
    ~ArrangementWriter() override;

    // Another file this job writes (the list of lost sectors): no fragment may be it.
    void AlsoWriting(const posix::FileIdentity& identity, const std::string& name);

    // Opens job.outputPath as the first fragment. False when it is refused or cannot be
    // created; FirstProblem() says why (for the caller to tell), and nothing at the path has
    // changed (a file this call created is removed again). A note that part of the storage
    // could not be checked goes to the policy, as for every fragment.
    bool OpenFirstFragment();
    const WriterProblem& FirstProblem() const { return firstProblem_; }

    // Goes on with the fragments of an earlier run of the same job instead of
    // OpenFirstFragment: every fragment but the last is complete and kept as it is (opened
    // without waiting and held, when it is still a plain file of this user with the identity
    // and size given); the last
    // is opened as every fragment is (checked and locked; the first fragment's name may not
    // be replaced), cut to the bytes it holds before imageOffset and written on from there;
    // the first fragment, when it is not that one, is locked for the writer's life.
    // The job's running fields then name the last fragment and the next number. False as for
    // OpenFirstFragment (FirstProblem()), and nothing was changed.
    bool ResumeFragments(std::vector<WrittenFragment> fragments, std::int64_t imageOffset);

    // Waits until every byte handed over is on the disk (the open fragment synced; the
    // closed ones are when syncOnClose). False when that failed (reported, Failed()).
    bool Sync();

    // Bytes of the image handed to the fragments so far, counted from the image's start.
    std::int64_t ImageBytesWritten() const { return imageBytes_; }

    // The fragment check at the top of every row. Below the threshold: true at once.
    // Otherwise the fragment is closed and the next one opened: in the same folder when it
    // has room, else in the folder the policy gives (asked again until one has room). A
    // refused next name is reported and the policy asked for another folder too. False when
    // the policy says stop, or a fragment could not be closed or created (then reported,
    // Failed()); no fragment is open after false.
    bool BeginRow() override;

    // Appends a chunk to the open fragment. False when the write failed (reported, fragment
    // closed, Failed()) or no fragment is open.
    bool WriteChunk(const std::byte* data, std::size_t length) override;

    // Closes the open fragment, if any; a failure to write its last bytes is reported.
    void Finish() override;

    // After Finish: writes bytes the walk wrote already again, at their place in the
    // fragments that hold them (the retry pass's recovered sectors). Every fragment's
    // descriptor is kept for the writer's life, so these go into the very file the walk
    // wrote, whatever its name leads to by now. Only where a descriptor could not be kept
    // (the process's limit) is the fragment opened again by its path: without following a
    // link and without waiting, and written only when it is still a plain file of this user
    // with the same identity, generation and at least the bytes written. False, reported,
    // when a fragment cannot be written, is another file now, is a FIFO or character device,
    // or the bytes lie past what was written; Failed() does not change (the image is as
    // complete as before).
    bool WriteAt(std::uint64_t imageOffset, const std::byte* data, std::size_t length) override;

    // The free-space test on the folder of job.outputPath.
    bool HasRoomForFragment() const;

    // The same test for other paths: what the output choice should use with this writer
    // (ChooseOutputFile(job, prompts, writer.FreeSpace())).
    const FreeSpaceTest& FreeSpace() const { return freeSpace_; }

    // True once a fragment could not be created, written or closed.
    bool Failed() const { return failed_; }

    // Bytes written into the current fragment.
    std::int64_t FragmentBytes() const { return fragmentBytes_; }

    // The fragments opened so far, in image order.
    const std::vector<WrittenFragment>& Fragments() const { return fragments_; }

    // The members' storage, as mapped when the first fragment was opened.
    const MemberStorage& Members() const { return *members_; }

    // True when the first output is a device or FIFO: one stream, never split.
    bool IsStream() const { return stream_; }

    // True when WriteAt can replace written bytes: every fragment is a plain file or a block
    // device (a FIFO or character device takes its bytes once).
    bool RewritesInPlace() const;

private:
    struct Opening;

    // keepBytes >= 0: an earlier run's fragment, cut to keepBytes instead of emptied.
    bool OpenFragment(const std::string& path, bool first, WriterProblem& problem,
                      std::int64_t keepBytes = -1);
    std::string CheckOpened(Opening& opening) const;
    std::string RoomAtStart(const std::string& path) const;
    bool CloseFragment();
    // Locks an earlier run's first fragment (still the file it wrote) for the job's life.
    // False, firstProblem_ set, when it is another file now or another program holds it.
    bool LockEarlierFirst(const WrittenFragment& fragment);
    // Opens and holds every complete fragment of an earlier run. False, firstProblem_ set,
    // when one is not the file the earlier run wrote.
    bool HoldEarlier();
    // Keeps a descriptor of the fragment just added to fragments_ (fd: its descriptor).
    void Hold(int fd);
    void Note(const std::string& path, const std::string& unchecked);

    ArrangementJob& job_;
    DestinationPolicy& policy_;
    WriterSettings settings_;
    FreeSpaceTest freeSpace_;
    std::unique_ptr<MemberStorage> members_;
    FragmentFile fragment_;
    posix::UniqueFd firstLock_;
    std::string stem_;
    std::vector<WrittenFragment> fragments_;
    // One per fragment: its descriptor kept for the writer's life (not for a stream), and
    // what a reopening by name must find when it could not be kept.
    struct HeldFragment {
        posix::UniqueFd fd;
        posix::OwnFileMark mark;
    };
    std::vector<HeldFragment> held_;
    std::vector<std::pair<posix::FileIdentity, std::string>> otherFiles_;
    std::set<std::string> notes_;
    WriterProblem firstProblem_;
    std::int64_t fragmentBytes_ = 0;
    std::int64_t keptBytes_ = 0; // of the open fragment, from an earlier run
    std::int64_t imageBytes_ = 0;
    bool stream_ = false;
    bool failed_ = false;
};

} // namespace orvane
