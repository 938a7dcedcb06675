#include "orvane/view/MountRun.h"

#include "orvane/cli/MdAssembly.h"
#include "orvane/cli/MemberSize.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/io/MemberSet.h"
#include "orvane/output/OutputMemberCheck.h"
#include "orvane/output/RescueMap.h"
#include "orvane/posix/ShownText.h"
#include "orvane/view/FuseView.h"
#include "orvane/view/LoopAttach.h"
#include "orvane/view/MountHolders.h"
#include "orvane/view/MountPoint.h"
#include "orvane/view/ServedFiles.h"
#include "orvane/view/VolumeSource.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace orvane::view {

namespace {

std::mutex sayMutex;

void Say(const std::string& line) {
    const std::lock_guard lock(sayMutex);
    std::fprintf(stderr, "raid-mount: %s\n", posix::PrintableLine(line).c_str());
    std::fflush(stderr);
}

std::string SystemText(int error) {
    return std::system_category().message(error);
}

// As a user: "allow_root" when /etc/fuse.conf lets users open their mounts to others, so that
// root can attach a loop device over volume.img; otherwise the line to add is said.
std::string OthersOption() {
    if (::geteuid() == 0)
        return {};
    std::ifstream conf("/etc/fuse.conf");
    for (std::string line; std::getline(conf, line);) {
        const auto first = line.find_first_not_of(" \t");
        const auto last = line.find_last_not_of(" \t\r");
        if (first != std::string::npos &&
            line.substr(first, last - first + 1) == "user_allow_other")
            return "allow_root";
    }
    Say("note: only you can open the view; root (for a loop device over volume.img) cannot. To "
        "let root in, add the line user_allow_other to /etc/fuse.conf and mount again");
    return {};
}

// The members as the job of the engine knows them, for opening.
void FillJob(const std::vector<std::string>& slots, ArrangementJob& job) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        job.members[slot] = slots[slot].empty() ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = slots[slot];
    }
}

// The array the members form: from their md superblocks, or as the options say. Empty slots
// are absent members.
struct Array {
    ArrayGeometry geometry;
    std::vector<std::string> slots;
    std::string error;
    bool usage = false; // the error is the command line's: which md array was not said
};

Array FindArray(const ViewOptions& options, const cli::MemberSizes& sizes) {
    Array array;
    const std::vector<std::uint64_t> measured(sizes.sectors.begin(), sizes.sectors.end());
    if (options.array.fromMd) {
        const cli::MdArray md = cli::AssembleMd(options.members, measured, sizes.Descriptors(),
                                                options.array.mdArrayUuid);
        for (const std::string& line : md.arraysFound)
            Say("md array " + line);
        array.error = md.error;
        array.usage = md.pickNeeded;
        for (const std::string& note : md.notes)
            Say(note);
        array.geometry = md.geometry;
        array.slots = md.slotPaths;
        return array;
    }
    const cli::BuiltGeometry built = cli::BuildGeometry(options.array, options.members, measured);
    array.error = built.error;
    array.geometry = built.geometry;
    array.slots = options.members;
    return array;
}

// Ctrl-C, termination and a hang-up are taken by one thread (sigwait), never by the
// threads that answer the kernel.
class SignalsToOneThread {
public:
    SignalsToOneThread() {
        sigemptyset(&set_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set_, signal);
        ::pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    SignalsToOneThread(const SignalsToOneThread&) = delete;
    SignalsToOneThread& operator=(const SignalsToOneThread&) = delete;
    ~SignalsToOneThread() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

    // The signal that came within a second, or 0.
    int Wait() const {
        const timespec second{1, 0};
        const int signal = ::sigtimedwait(&set_, nullptr, &second);
        return signal > 0 ? signal : 0;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

// Unmounts only when nothing holds the view (never lazily: a file system mounted from it
// would lose its disk). False, with what holds it said, when it is in use. The mount taken
// away is the one on the checked folder, whatever its name leads to by now.
bool Unmount(const MountPoint& point, LoopAttach& loop) {
    if (loop.Attached()) {
        if (const std::vector<std::string> holders = MountHolders(point.Resolved(), loop.Device());
            !holders.empty()) {
            Say("not unmounted: the view is in use");
            for (const std::string& line : holders)
                Say("  " + line);
            Say("it goes on serving; stop again once they are closed");
            return false;
        }
        if (const std::string problem = loop.Detach(); !problem.empty()) {
            Say("not unmounted: cannot detach " + problem);
            return false;
        }
    }
    int error = 0;
    // A loop device lets go of its file a moment after it is detached.
    for (int attempt = 0; attempt < 20; ++attempt) {
        error = point.Unmount();
        if (error != EBUSY || attempt == 19 || !MountHolders(point.Resolved(), {}).empty())
            break;
        ::usleep(100'000);
    }
    if (error == 0)
        return true;
    if (error == EBUSY) {
        Say("not unmounted: the view is in use");
        for (const std::string& line : MountHolders(point.Resolved(), {}))
            Say("  " + line);
        Say("it goes on serving; stop again once they are closed");
    } else {
        Say("cannot unmount " + point.Given() + ": " + SystemText(error));
    }
    return false;
}

// --background: the program goes on in a child of its own session; the parent waits until
// the view is served (or has failed) and leaves with that status.
class Background {
public:
    // In the parent this returns only... never: it exits. In the child, returns.
    void Detach() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return; // served in the foreground
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return;
        }
        if (child > 0) {
            ::close(pipeFds[1]);
            unsigned char status = kExitCannotServe;
            while (::read(pipeFds[0], &status, 1) < 0 && errno == EINTR) {
            }
            ::_exit(status);
        }
        ::close(pipeFds[0]);
        ::setsid();
        fd_ = pipeFds[1];
    }

    // Tells the waiting parent how it went; once served, messages have nowhere to go.
    void Report(int status) {
        if (fd_ < 0)
            return;
        if (status == kExitUnmounted) {
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd)
                ::dup2(null, fd);
            if (null > 2)
                ::close(null);
        }
        const auto byte = static_cast<unsigned char>(status);
        [[maybe_unused]] const ssize_t written = ::write(fd_, &byte, 1);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string Served(const std::string& mountPoint, const std::vector<ServedFile>& files) {
    std::string line = "serving " + mountPoint + "/" + files.front().name + " (" +
                       std::to_string(files.front().size) + " bytes)";
    for (std::size_t i = 1; i < files.size(); ++i)
        line += i == 1 ? ", " + files[i].name : " " + files[i].name;
    return line;
}

} // namespace

int RunMount(const ViewOptions& options) {
    if (options.attach && ::geteuid() != 0) {
        Say("--attach needs root (a loop device cannot be attached by a user)");
        return kExitUsage;
    }
    MountPoint point;
    if (const std::string problem = point.Open(options.mountPoint); !problem.empty()) {
        Say(problem);
        return kExitCannotServe;
    }
    const cli::MemberSizes sizes = cli::MeasureMembers(options.members, options.array.fromMd);
    if (!sizes.refusal.empty()) {
        Say(sizes.refusal);
        return kExitCannotServe;
    }
    const Array array = FindArray(options, sizes);
    if (!array.error.empty()) {
        Say(array.error);
        return array.usage ? kExitUsage : kExitCannotServe;
    }
    ArrangementJob job;
    FillJob(array.slots, job);
    MemberSet members;
    if (const std::string problem = members.Open(job, array.geometry); !problem.empty()) {
        Say(problem);
        return kExitCannotServe;
    }
    VolumeSource volume(array.geometry, members.Slots(), options.cacheMib << 20);
    RescueMap map;
    map.SetImageBytes(volume.ImageBytes());
    if (!options.mapPath.empty() && (!map.Open(options.mapPath, MemberStorage(options.members), {},
                                               "raid-mount: lost sectors of the array's volume") ||
                                     !map.Flush())) {
        Say("--map " + options.mapPath + ": " + map.Problem());
        return kExitCannotServe;
    }
    const std::string others = OthersOption();
    const std::vector<ServedFile> files = ServedFiles(volume);
    Say(DescribeGeometry(array.geometry));

    Background background;
    if (options.background)
        background.Detach();
    SignalsToOneThread signals;
    FuseView view(volume, files, options.lostAsZeros, options.mapPath.empty() ? nullptr : &map,
                  Say);
    const std::set<std::uint64_t> before = MountPoint::MountIds();
    if (const std::string problem = view.Mount(point.MountTarget(), others); !problem.empty()) {
        Say(problem);
        background.Report(kExitCannotServe);
        return kExitCannotServe;
    }
    // fusermount3 finds the folder by its name in a process of its own: the mount must be
    // where the check was, or it is taken away again.
    if (const std::string problem = point.CheckMounted(before); !problem.empty()) {
        Say(point.UnmountStray(before) ? problem
                                       : problem + ", and it could not be told apart to unmount");
        background.Report(kExitCannotServe);
        return kExitCannotServe;
    }

    std::atomic<bool> served{false};
    std::atomic<int> status{kExitUnmounted};
    LoopAttach loop;
    std::thread watcher([&] {
        if (options.attach) {
            if (const std::string problem =
                    loop.Attach(point.Inside("volume.img"), point.Resolved() + "/volume.img");
                !problem.empty()) {
                Say("cannot attach a loop device: " + problem);
                status = kExitCannotServe;
                background.Report(kExitCannotServe);
                Unmount(point, loop);
                return;
            }
            std::string line = "attached " + loop.Device() + " read-only";
            if (const std::string problem = loop.AddPartitions(files); !problem.empty())
                line += " (its partitions cannot be added: " + problem + ")";
            for (const ServedFile& file : files) {
                if (file.partition != 0)
                    line += ", " + file.name + " as " + loop.Device() + "p" +
                            std::to_string(file.partition);
            }
            Say(line);
        }
        Say(Served(options.mountPoint, files) + "; Ctrl-C or fusermount3 -u " + options.mountPoint +
            " unmounts");
        background.Report(kExitUnmounted);
        while (!served) {
            const int signal = signals.Wait();
            if (!map.Flush())
                Say("--map " + options.mapPath + ": " + map.Problem());
            if (signal != 0 && Unmount(point, loop))
                return;
        }
    });
    if (view.Serve() != 0 && status == kExitUnmounted)
        status = kExitCannotServe;
    served = true;
    watcher.join();
    if (loop.Attached()) // unmounted by fusermount3 -z behind our back
        loop.Detach();
    if (!map.Flush()) {
        Say("--map " + options.mapPath + ": " + map.Problem());
        status = kExitCannotServe;
    }
    if (status == kExitUnmounted)
        Say("unmounted " + options.mountPoint);
    return status;
}

int MountMain(const std::vector<std::string>& args) {
    const ParsedViewLine parsed = ParseViewLine(args);
    switch (parsed.action) {
    case ParsedViewLine::Action::Help:
        std::fputs(ViewUsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitUnmounted : kExitCannotServe;
    case ParsedViewLine::Action::Version:
        std::printf("raid-mount (Orvane) %s\n", ORVANE_VERSION);
        return std::fflush(stdout) == 0 ? kExitUnmounted : kExitCannotServe;
    case ParsedViewLine::Action::Error:
        Say(parsed.error + " (see raid-mount --help)");
        return kExitUsage;
    case ParsedViewLine::Action::Run:
        break;
    }
    return RunMount(parsed.options);
}

} // namespace orvane::view
