/*
 * Runs the raid-mount program as a forked child for the view tests, with its standard output and
 * error sent to a file beside the mount point. Callers poll WaitServed or WaitSaid, which check in
 * 50 ms steps and give up once Wait reports that the child has exited. Wait and Signal share
 * status_, which stays -2 until the child is reaped and then holds its exit status. The destructor
 * kills a child still running, clears the mount and removes the messages file.
 */
#include "RunningMount.h"

#include "TempFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::test {

std::string MountUnavailable() {
    if (::geteuid() != 0)
        return "serving a FUSE view in the tests needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is not available";
    return {};
}

RunningMount::RunningMount(const std::vector<std::string>& args, const std::string& mountPoint,
                           const std::pair<uid_t, gid_t>* asUser)
    : mountPoint_(mountPoint), messagesPath_(mountPoint + ".messages") {
    std::vector<std::string> all{RAID_MOUNT_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(mountPoint);
    // argv points into the strings of all, which are built before fork so that the child only
    // redirects and execs.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(messagesPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Groups and gid are dropped before setuid because, once root is given up, they could no
        // longer be changed; 126 marks a failed switch and 127 a failed exec.
        if (asUser != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(asUser->second) != 0 ||
                                  ::setuid(asUser->first) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

RunningMount::~RunningMount() {
    // Only a child not yet reaped is killed and reaped, so a pid already waited for is never
    // signalled.
    if (child_ > 0 && status_ == -2) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    ClearMount(mountPoint_);
    ::unlink(messagesPath_.c_str());
}

bool RunningMount::WaitServed() {
    const std::string volume = File("volume.img");
    // 400 checks 50 ms apart give the 20 s limit.
    for (int i = 0; i < 400; ++i) {
        struct stat info {};
        if (::stat(volume.c_str(), &info) == 0)
            return true;
        if (Wait(0) != -2)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool RunningMount::WaitSaid(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
        if (Contains(Messages(), text))
            return true;
        if (Wait(0) != -2)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int RunningMount::Wait(int waitSeconds) {
    // Once the child is reaped, the cached status is returned, since the child cannot be waited
    // for again.
    if (status_ != -2 || child_ <= 0)
        return status_;
    // The count is inclusive: waitSeconds 0 makes one check without sleeping, and 30 makes 601
    // checks about 50 ms apart.
    for (int i = 0; i <= waitSeconds * 20; ++i) {
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            // A child ended by a signal reports -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (waitSeconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -2;
}

int RunningMount::Signal(int signal, int waitSeconds) {
    if (status_ == -2 && child_ > 0)
        ::kill(child_, signal);
    return Wait(waitSeconds);
}

std::string RunningMount::Messages() const {
    std::ifstream in(messagesPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

MountResult RunMountToEnd(const std::vector<std::string>& args, const std::string& mountPoint) {
    RunningMount run(args, mountPoint);
    MountResult result;
    // A run still going after 30 s reports -2, and the child is killed when run goes out of scope.
    result.exitStatus = run.Wait(30);
    result.messages = run.Messages();
    return result;
}

PreadResult PreadFile(const std::string& path, std::uint64_t offset, std::size_t count) {
    PreadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.bytes.resize(count);
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it loops; end of file stops early, and the
    // vector is then cut to the bytes delivered.
    while (done < count) {
        const ssize_t n = ::pread(fd, result.bytes.data() + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    result.bytes.resize(done);
    ::close(fd);
    return result;
}

void ClearMount(const std::string& mountPoint) {
    // Each detach removes the topmost mount, so the loop peels off stacked mounts until umount2
    // fails because nothing is mounted there.
    while (::umount2(mountPoint.c_str(), MNT_DETACH) == 0) {
    }
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace orvane::test
