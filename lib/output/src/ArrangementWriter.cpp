#include "orvane/output/ArrangementWriter.h"

#include "orvane/posix/OutputFile.h"
#include "orvane/posix/PathParts.h"
#include "orvane/posix/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane {
namespace {

std::string SystemText(int error) {
    return std::system_category().message(error);
}

std::vector<std::string> MemberPaths(const ArrangementJob& job) {
    std::vector<std::string> paths;
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::uint16_t disk = job.members[slot];
        paths.push_back(disk == kBlankMember ? std::string() : job.DevicePath(disk));
    }
    return paths;
}

// The free space a fragment needs: the floor given, or what a fragment and one more row
// take when that is more (a fragment is closed only at the top of the row after it reached
// the threshold).
std::int64_t FloorFor(const WriterSettings& settings, const ArrangementJob& job) {
    if (settings.fragmentThreshold == kNeverSplit)
        return settings.minFreeMiB;
    const int dataMembers = std::max(job.DataMembersPerRow(), 0);
    const std::int64_t rowBytes =
        std::int64_t{dataMembers} * std::int64_t{job.blockSectors} * kSectorBytes;
    const std::int64_t fragmentMiB = (settings.fragmentThreshold + rowBytes + kMiB - 1) / kMiB;
    return std::max(settings.minFreeMiB, fragmentMiB);
}

// Writes length bytes at offset of fd; with sync, waits until they are on the disk (a map of
// the image calls these bytes recovered only then). 0, or the errno of the step that failed.
int WriteHere(int fd, off_t offset, const std::byte* data, std::size_t length, bool sync) {
    if (::lseek(fd, offset, SEEK_SET) < 0)
        return errno;
    if (const int error = posix::WriteAll(fd, data, length); error != 0)
        return error;
    if (sync && ::fdatasync(fd) != 0)
        return errno;
    return 0;
}

// Removes a file this writer created and then refused, when the name still leads to it.
void RemoveCreated(const std::string& path, const posix::FileIdentity& identity) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && posix::IdentityOf(info) == identity)
        ::unlink(path.c_str());
}

} // namespace

WriterSettings WriterSettings::ForFragmentBytes(std::int64_t fragmentBytes) {
    WriterSettings settings;
    settings.fragmentThreshold = fragmentBytes;
    settings.minFreeMiB = (fragmentBytes + kMiB - 1) / kMiB + 23;
    return settings;
}

ArrangementWriter::ArrangementWriter(ArrangementJob& job, DestinationPolicy& policy,
                                     WriterSettings settings)
    : job_(job), policy_(policy), settings_(std::move(settings)),
      freeSpace_(FloorFor(settings_, job_), settings_.freeSpace) {}

ArrangementWriter::~ArrangementWriter() = default;

void ArrangementWriter::AlsoWriting(const posix::FileIdentity& identity, const std::string& name) {
    otherFiles_.emplace_back(identity, name);
}

bool ArrangementWriter::OpenFirstFragment() {
    fragmentBytes_ = 0;
    imageBytes_ = 0;
    failed_ = false;
    stream_ = false;
    fragments_.clear();
    held_.clear();
    firstLock_.Reset();
    if (job_.outputName.empty())
        job_.outputName = posix::FileNameOf(job_.outputPath);
    stem_ = FragmentStem(job_.outputName, settings_.naming);
    members_ = std::make_unique<MemberStorage>(MemberPaths(job_));
    if (!OpenFragment(job_.outputPath, true, firstProblem_)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool ArrangementWriter::ResumeFragments(std::vector<WrittenFragment> fragments,
                                        std::int64_t imageOffset) {
    failed_ = false;
    stream_ = false;
    firstLock_.Reset();
    if (fragments.empty() || fragments.back().imageOffset > imageOffset) {
        firstProblem_ = {WriterProblem::Kind::CreateFailed, job_.outputPath,
                         "no fragment holds the image's byte " + std::to_string(imageOffset),
                         false};
        failed_ = true;
        return false;
    }
    const WrittenFragment last = fragments.back();
    fragments.pop_back();
    fragments_ = std::move(fragments);
    held_.clear();
    job_.outputName = posix::FileNameOf(fragments_.empty() ? last.path : fragments_[0].path);
    stem_ = FragmentStem(job_.outputName, settings_.naming);
    members_ = std::make_unique<MemberStorage>(MemberPaths(job_));
    imageBytes_ = last.imageOffset;
    const std::int64_t keep = imageOffset - last.imageOffset;
    // The job goes on in a later fragment: its first one is locked for the job's life all the
    // same, before anything changes, so that a second run on the same output is refused.
    if (!HoldEarlier() || (!fragments_.empty() && !LockEarlierFirst(fragments_.front()))) {
        failed_ = true;
        return false;
    }
    const bool replace = settings_.replaceFirstName;
    settings_.replaceFirstName = false;
    const bool opened = OpenFragment(last.path, fragments_.empty(), firstProblem_, keep);
    settings_.replaceFirstName = replace;
    if (!opened) {
        failed_ = true;
        return false;
    }
    fragmentBytes_ = keep;
    imageBytes_ = imageOffset;
    job_.outputPath = last.path;
    job_.fragmentNumber = static_cast<std::uint32_t>(fragments_.size());
    return true;
}

bool ArrangementWriter::LockEarlierFirst(const WrittenFragment& fragment) {
    // Held by HoldEarlier, checked there; the lock goes on a descriptor of its own.
    posix::UniqueFd fd(::fcntl(held_.front().fd.Get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.IsOpen()) {
        firstProblem_ = {WriterProblem::Kind::CreateFailed, fragment.path, SystemText(errno),
                         false};
        return false;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        firstProblem_ = {WriterProblem::Kind::Refused, fragment.path,
                         errno == EWOULDBLOCK
                             ? "another program is writing it (a second run on the same output?)"
                             : SystemText(errno),
                         false};
        return false;
    }
    firstLock_ = std::move(fd);
    return true;
}

bool ArrangementWriter::HoldEarlier() {
    for (const WrittenFragment& fragment : fragments_) {
        // Opened without following a link and without waiting (a FIFO put there since the
        // earlier run), and taken only when it is still what that run wrote.
        posix::UniqueFd fd(::open(fragment.path.c_str(),
                                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (!fd.IsOpen() && errno != ELOOP && errno != ENXIO) {
            firstProblem_ = {WriterProblem::Kind::CreateFailed, fragment.path, SystemText(errno),
                             false};
            return false;
        }
        if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || info.st_nlink != 1 ||
            posix::IdentityOf(info) != fragment.identity || info.st_size != fragment.bytesWritten ||
            posix::ClearNonBlocking(fd.Get()) != 0) {
            firstProblem_ = {WriterProblem::Kind::Refused, fragment.path,
                             "it is no longer the file the earlier run wrote", false};
            return false;
        }
        held_.push_back({std::move(fd), {}});
        HeldFragment& held = held_.back();
        held.mark = {fragment.identity, posix::GenerationOf(held.fd.Get()), fragment.bytesWritten};
    }
    return true;
}

void ArrangementWriter::Hold(int fd) {
    HeldFragment held;
    const WrittenFragment& fragment = fragments_.back();
    held.mark = {fragment.identity, posix::GenerationOf(fd), 0};
    // A pipe or character device is not held: its reader must see the end when the walk ends,
    // and its bytes are never written again.
    if (fragment.regularFile || fragment.blockDevice) {
        held.fd.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        // Out of descriptors: the soft limit goes up to the hard one once; past that, the
        // fragment is reopened by name under ReopenOwnFile's checks when it is written again.
        if (!held.fd.IsOpen() && errno == EMFILE && posix::RaiseDescriptorLimit())
            held.fd.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
    held_.push_back(std::move(held));
}

bool ArrangementWriter::Sync() {
    if (!fragment_.IsOpen())
        return !failed_;
    if (!fragment_.Sync()) {
        CloseFragment();
        return false;
    }
    return true;
}

// Everything between "the path is opened" and "the file may be emptied".
struct ArrangementWriter::Opening {
    const std::string& path;
    posix::OpenedOutput& opened;
    std::string unchecked;
};

bool ArrangementWriter::OpenFragment(const std::string& path, bool first, WriterProblem& problem,
                                     std::int64_t keepBytes) {
    posix::OutputRules rules;
    rules.replaceName = first && settings_.replaceFirstName;
    rules.allowStream = first && settings_.streamAllowed;
    std::string folderNote;
    bool noRoom = false;
    // The folder is checked before anything is created in it: a new file in a file system
    // that lives on a member would already change the member.
    rules.checkFolder = [&](int folderFd, const struct stat& folder) -> std::string {
        const MemberCheck check = members_->Check(folderFd, folder, path);
        if (!check.refusal.empty())
            return check.refusal;
        folderNote = check.unchecked;
        if (first && settings_.roomTestAtStart && keepBytes < 0) {
            std::string figures = RoomAtStart(path);
            noRoom = !figures.empty();
            return figures;
        }
        return {};
    };
    posix::OpenedOutput opened = posix::OpenOutputFile(path, rules);
    if (!opened.IsOpen()) {
        const WriterProblem::Kind kind = noRoom ? WriterProblem::Kind::NoRoom
                                         : opened.refusal.empty()
                                             ? WriterProblem::Kind::CreateFailed
                                             : WriterProblem::Kind::Refused;
        problem = {kind, path, opened.Problem(), false};
        return false;
    }
    Opening opening{path, opened, folderNote};
    if (const std::string refusal = CheckOpened(opening); !refusal.empty()) {
        if (opened.created)
            RemoveCreated(path, posix::IdentityOf(opened.info));
        problem = {WriterProblem::Kind::Refused, path, refusal, false};
        return false;
    }
    // A second writer of the same output is refused (and what it may have just created is
    // left to the one that holds it). Devices are locked too; FIFOs and character devices
    // are streams that several writers may share (/dev/null).
    if ((S_ISREG(opened.info.st_mode) || S_ISBLK(opened.info.st_mode)) &&
        ::flock(opened.fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        problem = {WriterProblem::Kind::Refused, path,
                   first ? "another program is writing it (a second run on the same output?)"
                         : "another program is writing it",
                   false};
        return false;
    }
    if (keepBytes >= 0) {
        // An earlier run's fragment: it must hold what it is said to, and is cut after it.
        if (!S_ISREG(opened.info.st_mode) || opened.info.st_size < keepBytes) {
            problem = {WriterProblem::Kind::Refused, path,
                       "it holds " + std::to_string(opened.info.st_size) + " bytes, not the " +
                           std::to_string(keepBytes) + " the earlier run wrote",
                       false};
            return false;
        }
        if (::ftruncate(opened.fd.Get(), keepBytes) != 0 ||
            ::lseek(opened.fd.Get(), keepBytes, SEEK_SET) != keepBytes) {
            problem = {WriterProblem::Kind::CreateFailed, path, SystemText(errno), false};
            return false;
        }
    } else if (const int error = posix::ClearOutputFile(opened); error != 0) {
        problem = {WriterProblem::Kind::CreateFailed, path, SystemText(error), false};
        return false;
    }
    keptBytes_ = std::max<std::int64_t>(keepBytes, 0);
    Note(path, opening.unchecked);
    const bool regular = S_ISREG(opened.info.st_mode);
    if (first) {
        stream_ = !regular;
        // The lock on the first fragment lasts the whole job. A pipe is not kept open for it:
        // its reader must see the end when the walk ends.
        if (regular || S_ISBLK(opened.info.st_mode))
            firstLock_.Reset(::fcntl(opened.fd.Get(), F_DUPFD_CLOEXEC, 0));
    }
    const posix::FileIdentity identity = posix::IdentityOf(opened.info);
    fragments_.push_back(
        {path, identity, regular, S_ISBLK(opened.info.st_mode), imageBytes_, keptBytes_});
    Hold(opened.fd.Get());
    fragment_.Adopt(std::move(opened.fd));
    return true;
}

// The checks on an opened fragment, before anything in it changes: why it is refused, or
// nothing.
std::string ArrangementWriter::CheckOpened(Opening& opening) const {
    const struct stat& info = opening.opened.info;
    const posix::FileIdentity identity = posix::IdentityOf(info);
    for (std::size_t k = 0; k < fragments_.size(); ++k) {
        if (fragments_[k].identity == identity)
            return "it is fragment " + std::to_string(k + 1) + " of this image (" +
                   fragments_[k].path + ")";
    }
    for (const auto& [other, name] : otherFiles_) {
        if (other == identity)
            return "it is " + name;
    }
    const MemberCheck check = members_->Check(opening.opened.fd.Get(), info, opening.path);
    if (!check.refusal.empty())
        return check.refusal;
    if (!check.unchecked.empty())
        opening.unchecked = check.unchecked;
    return {};
}

// The first fragment's room, tested before it is created; empty when there is room, else
// the figures. An existing plain file there is emptied when opened, so what it holds counts
// as free; a device or FIFO is not tested.
std::string ArrangementWriter::RoomAtStart(const std::string& path) const {
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return {};
    std::optional<std::int64_t> freeBytes = settings_.freeSpace(posix::FolderOf(path));
    if (freeBytes && exists && S_ISREG(existing.st_mode) && existing.st_nlink == 1)
        *freeBytes += static_cast<std::int64_t>(existing.st_blocks) * 512;
    const FreeSpaceTest room(freeSpace_.MinFreeMiB(),
                             [freeBytes](const std::string&) { return freeBytes; });
    if (room.HasRoomForFragment(path))
        return {};
    return RoomFigures(freeBytes, freeSpace_.MinFreeMiB());
}

bool ArrangementWriter::BeginRow() {
    if (!fragment_.IsOpen())
        return false;
    // The previous row's chunks may still be kept by pointer; they must be out before the
    // walk reuses its buffers.
    if (!fragment_.Release()) {
        CloseFragment();
        return false;
    }
    const std::int64_t threshold = stream_ ? kNeverSplit : settings_.fragmentThreshold;
    if (fragmentBytes_ < threshold)
        return true;
    if (!CloseFragment())
        return false;
    fragmentBytes_ = 0;

    std::string folder = posix::FolderOf(job_.outputPath);
    for (;;) {
        const std::string next =
            posix::JoinPath(folder, FragmentFileName(stem_, job_.fragmentNumber));
        BlockedDestination blocked;
        blocked.folder = folder;
        blocked.nextFragment = next;
        if (!freeSpace_.HasRoomForFragment(next)) {
            blocked.why = BlockedDestination::Why::NoRoom;
            blocked.freeBytes = settings_.freeSpace(posix::FolderOf(next));
            blocked.neededMiB = freeSpace_.MinFreeMiB();
        } else {
            WriterProblem problem;
            if (OpenFragment(next, false, problem)) {
                job_.outputPath = next;
                ++job_.fragmentNumber;
                return true;
            }
            if (problem.kind != WriterProblem::Kind::Refused) {
                failed_ = true;
                policy_.Report(problem);
                return false;
            }
            problem.goingOn = true;
            policy_.Report(problem);
            blocked.why = BlockedDestination::Why::Refused;
        }
        std::optional<std::string> answer = policy_.NextFolder(blocked);
        if (!answer)
            return false;
        folder = std::move(*answer);
    }
}

bool ArrangementWriter::WriteChunk(const std::byte* data, std::size_t length) {
    if (!fragment_.IsOpen())
        return false;
    if (!fragment_.Append(data, length)) {
        CloseFragment();
        return false;
    }
    fragmentBytes_ += static_cast<std::int64_t>(length);
    imageBytes_ += static_cast<std::int64_t>(length);
    return true;
}

void ArrangementWriter::Finish() {
    if (fragment_.IsOpen())
        CloseFragment();
}

bool ArrangementWriter::WriteAt(std::uint64_t imageOffset, const std::byte* data,
                                std::size_t length) {
    const auto problem = [this](const std::string& path, const std::string& reason) {
        policy_.Report({WriterProblem::Kind::WriteFailed, path, reason, false});
        return false;
    };
    std::uint64_t at = imageOffset;
    std::size_t done = 0;
    for (const WrittenFragment& fragment : fragments_) {
        const auto first = static_cast<std::uint64_t>(fragment.imageOffset);
        const std::uint64_t end = first + static_cast<std::uint64_t>(fragment.bytesWritten);
        if (done == length || at < first || at >= end)
            continue;
        if (fragment.path == job_.outputPath && fragment_.IsOpen())
            return problem(fragment.path, "it is still being written");
        if (!fragment.regularFile && !fragment.blockDevice)
            return problem(fragment.path, "it is a stream: written bytes cannot be replaced");
        const std::size_t index = static_cast<std::size_t>(&fragment - fragments_.data());
        HeldFragment& held = held_[index];
        posix::UniqueFd reopened;
        int fd = held.fd.Get();
        if (fd < 0) {
            if (!fragment.regularFile)
                return problem(fragment.path, "its device could not be kept open");
            posix::OwnFileMark mark = held.mark;
            mark.bytes = fragment.bytesWritten;
            posix::CheckedFile file = posix::ReopenOwnFile(fragment.path, mark);
            if (!file.IsOpen())
                return problem(fragment.path, file.Problem());
            reopened = std::move(file.fd);
            fd = reopened.Get();
        }
        // Locked while it is written, as when the walk wrote it; the first fragment is locked
        // already, for the whole job.
        const bool lock = index > 0;
        if (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return problem(fragment.path, errno == EWOULDBLOCK ? "another program is writing it"
                                                               : SystemText(errno));
        const auto unlock = [&] {
            if (lock)
                ::flock(fd, LOCK_UN);
        };
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, length - done));
        const int error =
            WriteHere(fd, static_cast<off_t>(at - first), data + done, n, settings_.syncOnClose);
        unlock();
        if (error != 0)
            return problem(fragment.path, SystemText(error));
        if (const int closeError = reopened.Close(); closeError != 0)
            return problem(fragment.path, SystemText(closeError));
        at += n;
        done += n;
    }
    if (done < length)
        return problem(job_.outputPath, "the bytes lie past the written image");
    return true;
}

bool ArrangementWriter::RewritesInPlace() const {
    return std::all_of(fragments_.begin(), fragments_.end(), [](const WrittenFragment& fragment) {
        return fragment.regularFile || fragment.blockDevice;
    });
}

bool ArrangementWriter::HasRoomForFragment() const {
    return freeSpace_.HasRoomForFragment(job_.outputPath);
}

// Closes the open fragment; a failure, there or earlier in it, is reported.
bool ArrangementWriter::CloseFragment() {
    const bool closed = fragment_.Close(settings_.syncOnClose);
    if (!fragments_.empty())
        fragments_.back().bytesWritten = keptBytes_ + fragment_.BytesWritten();
    // The held descriptor shares the lock taken when the fragment was opened: every fragment
    // but the first is locked only while it is written.
    if (held_.size() > 1 && held_.back().fd.IsOpen())
        ::flock(held_.back().fd.Get(), LOCK_UN);
    if (!closed) {
        failed_ = true;
        policy_.Report({WriterProblem::Kind::WriteFailed, job_.outputPath,
                        SystemText(fragment_.LastError()), false});
        return false;
    }
    return true;
}

void ArrangementWriter::Note(const std::string& path, const std::string& unchecked) {
    if (!unchecked.empty() && notes_.insert(unchecked).second)
        policy_.Report({WriterProblem::Kind::Unchecked, path, unchecked, true});
}

} // namespace orvane
