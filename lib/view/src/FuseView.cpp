#define FUSE_USE_VERSION 312

#include "orvane/view/FuseView.h"

#include "orvane/output/RescueMap.h"
#include "orvane/posix/ShownText.h"
#include "orvane/view/VolumeSource.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <system_error>
#include <unistd.h>

namespace orvane::view {

namespace {

// The largest read the kernel hands over in one request: 1 MiB (the most libfuse's buffer
// takes), so that copying the volume costs few round trips.
constexpr unsigned kLargestRead = 1 << 20;
// Requests of this size and more that follow on from the one before are a copy: read ahead.
constexpr std::size_t kAheadFrom = 64 * 1024;

FuseView& Self() {
    return *static_cast<FuseView*>(fuse_get_context()->private_data);
}

int GetAttrCall(const char* path, struct stat* info, struct fuse_file_info*) {
    return Self().Attributes(path, *info);
}

int ReadDirCall(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
                enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const ServedFile& file : Self().Files())
        fill(buffer, file.name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int OpenCall(const char* path, struct fuse_file_info* file) {
    const int index = Self().OpenFile(path, file->flags);
    if (index < 0)
        return index;
    file->fh = static_cast<std::uint64_t>(index);
    file->direct_io = 1;
    file->keep_cache = 0;
    return 0;
}

int ReadBufCall(const char*, struct fuse_bufvec** reply, std::size_t size, off_t offset,
                struct fuse_file_info* file) {
    return Self().ReadFile(file->fh, size, static_cast<std::uint64_t>(offset), *reply);
}

void* InitCall(struct fuse_conn_info* connection, struct fuse_config* config) {
    config->direct_io = 1;
    config->kernel_cache = 0;
    // Nothing here ever changes while mounted.
    config->entry_timeout = 3600;
    config->attr_timeout = 3600;
    config->negative_timeout = 3600;
    connection->max_read = Self().LargestRead();
    connection->max_readahead = 0;
    if ((connection->capable & FUSE_CAP_SPLICE_WRITE) != 0 && Self().UseReplyPipes())
        connection->want |= FUSE_CAP_SPLICE_WRITE;
    return fuse_get_context()->private_data;
}

// Hands bytes (from std::malloc, or null when there are none) to the FUSE library, which
// sends the first length of them as they are and frees them with the vector.
int Reply(std::byte* bytes, std::size_t length, struct fuse_bufvec*& reply) {
    reply = static_cast<struct fuse_bufvec*>(std::malloc(sizeof(struct fuse_bufvec)));
    if (reply == nullptr) {
        std::free(bytes);
        return -ENOMEM;
    }
    *reply = FUSE_BUFVEC_INIT(length);
    reply->buf[0].mem = bytes;
    return 0;
}

// Hands the length bytes a pipe holds to the FUSE library, which moves them on from there.
int Reply(int pipe, std::size_t length, struct fuse_bufvec*& reply) {
    reply = static_cast<struct fuse_bufvec*>(std::malloc(sizeof(struct fuse_bufvec)));
    if (reply == nullptr)
        return -ENOMEM;
    *reply = FUSE_BUFVEC_INIT(length);
    reply->buf[0].flags = FUSE_BUF_IS_FD;
    reply->buf[0].fd = pipe;
    return 0;
}

} // namespace

FuseView::FuseView(VolumeSource& volume, std::vector<ServedFile> files, bool lostAsZeros,
                   RescueMap* map, std::function<void(const std::string&)> say)
    : volume_(volume), files_(std::move(files)), lostAsZeros_(lostAsZeros), map_(map),
      say_(std::move(say)), mountTime_(std::time(nullptr)), readAhead_(volume) {}

FuseView::~FuseView() {
    if (fuse_ != nullptr) {
        if (mounted_)
            fuse_unmount(fuse_);
        fuse_destroy(fuse_);
    }
}

std::string FuseView::Mount(const std::string& mountPoint, const std::string& extraOptions) {
    static const struct fuse_operations operations = [] {
        struct fuse_operations o {};
        o.getattr = GetAttrCall;
        o.readdir = ReadDirCall;
        o.open = OpenCall;
        o.read_buf = ReadBufCall;
        o.init = InitCall;
        return o;
    }();
    // Replies are moved through pipes where every range read ahead may read whole from the
    // members (none absent) and moving pages pays (measured here: members' files on a disk's
    // file system, a fifth faster than copying them; in tmpfs, a third slower). A reply's pipe
    // holds the largest read even when every page of it is split between two member blocks (member
    // data not aligned to pages), and the FUSE library's own pipe, which it is moved through, needs
    // the read and a page or two more: where pipes are limited to 1 MiB (fs.pipe-max-size, without
    // CAP_SYS_RESOURCE) requests are made half as large.
    ReplyPipe probe;
    if (volume_.AllMembersPresent() && !volume_.AnyMemberInMemory()) {
        if (probe.Open(2 * std::size_t{kLargestRead})) {
            pipeBytes_ = 2 * std::size_t{kLargestRead};
        } else if (probe.Open(kLargestRead)) {
            pipeBytes_ = kLargestRead;
            largestRead_ = kLargestRead / 2;
        }
    }
    std::string options = "ro,default_permissions,fsname=raid-mount,subtype=raid-mount,max_read=" +
                          std::to_string(largestRead_);
    if (!extraOptions.empty())
        options += "," + extraOptions;
    std::string program = "raid-mount", dashO = "-o";
    char* argv[] = {program.data(), dashO.data(), options.data(), nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse_ = fuse_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (fuse_ == nullptr)
        return "the FUSE library refused the mount options " + options;
    if (fuse_mount(fuse_, mountPoint.c_str()) != 0) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return "cannot mount on " + mountPoint +
                   ": /dev/fuse: " + std::system_category().message(errno) +
                   (errno == EACCES ? " (this user may not use FUSE here)" : "");
        return "cannot mount on " + mountPoint + " (the FUSE library's message above says why)";
    }
    mounted_ = true;
    return {};
}

int FuseView::Serve() {
    // One thread answers: each request's work is short (members in the cache, or one member
    // span), and a request handed between threads costs a cross-CPU wake-up each way, which
    // measured here cut random reads to a third and sequential reads to less than half.
    return fuse_loop(fuse_);
}

bool FuseView::UseReplyPipes() {
    return pipeBytes_ != 0 && readAhead_.UsePipes(pipeBytes_);
}

int FuseView::FileOf(const char* path) const {
    if (path[0] != '/')
        return -1;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].name == path + 1)
            return static_cast<int>(i);
    }
    return -1;
}

int FuseView::Attributes(const char* path, struct stat& info) const {
    info = {};
    info.st_uid = ::getuid();
    info.st_gid = ::getgid();
    info.st_atime = info.st_mtime = info.st_ctime = mountTime_;
    if (std::strcmp(path, "/") == 0) {
        info.st_mode = S_IFDIR | 0500;
        info.st_nlink = 2;
        return 0;
    }
    const int index = FileOf(path);
    if (index < 0)
        return -ENOENT;
    const ServedFile& file = files_[static_cast<std::size_t>(index)];
    // The owner's alone: another user must not read (or have root's programs read) what the
    // owner's members hold, even where allow_other lets everyone reach the folder.
    info.st_mode = S_IFREG | 0400;
    info.st_nlink = 1;
    info.st_size = static_cast<off_t>(file.size);
    info.st_blocks = static_cast<blkcnt_t>(file.size / 512);
    info.st_blksize = 4096;
    return 0;
}

int FuseView::OpenFile(const char* path, int flags) const {
    const int index = FileOf(path);
    if (index < 0)
        return -ENOENT;
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0)
        return -EROFS;
    return index;
}

int FuseView::ReadFile(std::size_t index, std::size_t size, std::uint64_t offset,
                       struct fuse_bufvec*& reply) {
    const ServedFile& file = files_[index];
    if (offset >= file.size || size == 0)
        return Reply(nullptr, 0, reply);
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size - offset));
    const std::uint64_t at = file.offset + offset;
    // A copy reads on in whole sectors from where its last request ended: the next range is
    // read while this one is sent.
    const bool sequential = at == nextSequential_ && length >= kAheadFrom &&
                            at % kSectorBytes == 0 && length % kSectorBytes == 0;
    nextSequential_ = at + length;
    FilledRange range;
    const bool ready = readAhead_.Take(at, length, range);
    const std::uint64_t fileEnd = file.offset + file.size;
    if (sequential && at + length < fileEnd)
        readAhead_.Start(at + length, static_cast<std::size_t>(
                                          std::min<std::uint64_t>(length, fileEnd - at - length)));
    if (!ready) {
        range.bytes = static_cast<std::byte*>(std::malloc(length));
        if (range.bytes == nullptr)
            return -ENOMEM;
        range.found = volume_.Read(at, length, range.bytes);
    }
    if (range.pipe >= 0)
        return Reply(range.pipe, length, reply);
    Report(range.found);
    std::size_t delivered = length;
    if (!range.found.lost.empty() && !lostAsZeros_) {
        // Everything before the first lost sector is delivered; a read that starts on a lost
        // sector fails, so the caller meets the error at exactly that sector.
        const std::uint64_t firstLost = range.found.lost.front().start * kSectorBytes;
        if (firstLost <= at) {
            std::free(range.bytes);
            return -EIO;
        }
        delivered = static_cast<std::size_t>(firstLost - at);
    }
    return Reply(range.bytes, delivered, reply);
}

void FuseView::Report(const VolumeRead& read) {
    if (map_ != nullptr && !read.lost.empty())
        map_->Add(read.lost);
    if (say_) {
        for (const std::string& note : read.notes)
            say_(note);
    }
    if (read.memberFaults.empty() || !say_)
        return;
    // A dying disk is met again on every read near it: the first ones are said, then quiet.
    constexpr int kSaid = 20;
    const std::lock_guard lock(sayMutex_);
    for (const MemberFault& fault : read.memberFaults) {
        if (faultsSaid_ > kSaid)
            return;
        if (++faultsSaid_ > kSaid) {
            say_("more unreadable member sectors are met; they are not named any more");
            return;
        }
        const std::uint64_t last = fault.firstSector + fault.sectorCount - 1;
        say_("member " + std::to_string(fault.slot + 1) + " (" +
             posix::ShownName(fault.devicePath) + "): cannot read sector" +
             (fault.sectorCount == 1
                  ? " " + std::to_string(fault.firstSector)
                  : "s " + std::to_string(fault.firstSector) + "-" + std::to_string(last)) +
             ": " + fault.reason);
    }
}

} // namespace orvane::view
