/*
 * Mounts orvane-faultfs over a folder so a test can read a member image whose chosen sectors fail,
 * end early, answer slowly or vanish. The constructor turns the requested behaviour into faultfs
 * arguments, spawns faultfs and waits until the mounted file shows the backing file's size. The
 * destructor unmounts the folder and stops faultfs. Unavailable says beforehand why the mount
 * cannot work here.
 */
#include "FaultyMember.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::test {

namespace {

// Polls every 10 ms without blocking and reaps the child once it has ended. False means it was
// still running at the deadline.
bool WaitForExit(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

// An empty string means the mount can be tried. Otherwise the text names the requirement that is
// missing.
std::string FaultyMember::Unavailable() {
#ifndef ORVANE_FAULTFS_PROGRAM
    return "orvane-faultfs was not built (libfuse3 development files missing)";
#else
    if (::geteuid() != 0) {
        return "mounting the fault-injecting FUSE file system needs root";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "/dev/fuse is not available";
    }
    if (::access(ORVANE_FAULTFS_PROGRAM, X_OK) != 0) {
        return std::string("missing program ") + ORVANE_FAULTFS_PROGRAM;
    }
    return {};
#endif
}

FaultyMember::FaultyMember(const std::string& backingFile,
                           const std::vector<SectorRange>& badSectors,
                           const std::string& mountFolder, std::uint64_t endSector)
    : FaultyMember(backingFile, badSectors, mountFolder, FaultBehaviour{endSector}) {}

// Gives zero when counting was not asked for, or when the file is missing or not yet written,
// because the failed extraction leaves reads at 0.
long long FaultyMember::Reads() const {
    std::ifstream in(countFile_);
    long long reads = 0;
    in >> reads;
    return reads;
}

FaultyMember::FaultyMember(const std::string& backingFile,
                           const std::vector<SectorRange>& badSectors,
                           const std::string& mountFolder, const FaultBehaviour& behaviour)
    : mountFolder_(mountFolder), path_(mountFolder + "/member.img") {
    const std::uint64_t endSector = behaviour.endSector;
#ifdef ORVANE_FAULTFS_PROGRAM
    std::string ranges;
    // Ranges are joined as START:COUNT separated by commas, and no ranges at all become a dash,
    // the forms faultfs parses.
    for (const SectorRange& range : badSectors) {
        ranges += (ranges.empty() ? "" : ",") + std::to_string(range.start) + ":" +
                  std::to_string(range.count);
    }
    if (ranges.empty()) {
        ranges = "-";
    }
    std::string program = ORVANE_FAULTFS_PROGRAM;
    std::string end = std::to_string(endSector);
    std::vector<std::string> args;
    if (behaviour.delayMs > 0) {
        args.insert(args.end(), {"--delay-ms", std::to_string(behaviour.delayMs)});
    }
    if (behaviour.badDelayMs > 0) {
        args.insert(args.end(), {"--bad-delay-ms", std::to_string(behaviour.badDelayMs)});
    }
    if (behaviour.goneAfterReads >= 0) {
        args.insert(args.end(), {"--gone-after", std::to_string(behaviour.goneAfterReads)});
    }
    if (behaviour.countReads) {
        // Beside the mount folder, not in it.
        countFile_ = mountFolder_ + ".reads";
        // faultfs serves only member.img and has no create operation, so the count file could not
        // be written inside the mounted folder.
        args.insert(args.end(), {"--count", countFile_});
    }
    // Flags come before the positional arguments because faultfs reads only leading flags. END is
    // added only for an end sector other than UINT64_MAX.
    args.insert(args.end(), {backingFile, ranges, mountFolder_});
    if (endSector != UINT64_MAX) {
        args.push_back(end);
    }
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&child_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        child_ = -1;
        return;
    }
    struct stat backing {};
    ::stat(backingFile.c_str(), &backing);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat served {};
        // A matching size shows the mount is serving member.img rather than the bare folder. If
        // faultfs exits first, ready_ stays false. After 10 s, ready_ stays false but child_ is
        // kept, so the destructor still unmounts.
        if (::stat(path_.c_str(), &served) == 0 && served.st_size == backing.st_size) {
            ready_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#else
    static_cast<void>(backingFile);
    static_cast<void>(badSectors);
    static_cast<void>(endSector);
    static_cast<void>(behaviour);
#endif
}

// A plain unmount ends the foreground faultfs. If it has not exited within 5 s, a lazy detach and
// SIGTERM follow.
FaultyMember::~FaultyMember() {
    if (child_ < 0) {
        return;
    }
    ::umount2(mountFolder_.c_str(), 0);
    if (!WaitForExit(child_, std::chrono::seconds(5))) {
        ::umount2(mountFolder_.c_str(), MNT_DETACH);
        ::kill(child_, SIGTERM);
        WaitForExit(child_, std::chrono::seconds(5));
    }
}

} // namespace orvane::test
