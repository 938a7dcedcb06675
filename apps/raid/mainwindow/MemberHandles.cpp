/*
 * Opens each member disk read-only, checks with fstat that the opened object is the file or device
 * the probe recorded, and keeps the descriptor paired with its disk number in handles_. WalkPath
 * and Descriptors read that list, and Close and the destructor release every descriptor in it. A
 * disk must pass Open before WalkPath can name it; otherwise WalkPath returns an empty string.
 */
#include "MemberHandles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

std::string Quoted(const DiskEntry& disk) {
    return "\"" + disk.label + "\" (" + (disk.devicePath.empty() ? "no device" : disk.devicePath) +
           ")";
}

} // namespace

MemberHandles::~MemberHandles() {
    Close();
}

std::string MemberHandles::Open(const DiskEntry& disk) {
    const std::string nothing = "\n\nNothing was written.";
    if (disk.devicePath.empty())
        return "Cannot read the disk " + Quoted(disk) +
               ": the disk probe recorded no device for it." + nothing;
    // O_CLOEXEC keeps the descriptor out of any program this process starts; a child inherits it
    // only if the flag is cleared for it.
    const int fd = ::open(disk.devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "Cannot read the disk " + Quoted(disk) + ": " + std::strerror(errno) + "." +
               nothing +
               " Check that the disk is attached and that you may read it (reading whole disks "
               "usually needs root).";
    }
    struct stat info {};
    const std::optional<DeviceIdentity> found =
        ::fstat(fd, &info) == 0 ? DeviceIdentity::Of(info) : std::nullopt;
    std::string refusal;
    if (!found)
        refusal = "The disk " + Quoted(disk) + " is neither a disk nor an image file." + nothing;
    else if (!disk.identity || *found != *disk.identity)
        refusal = "The disk " + Quoted(disk) +
                  " is not the file or device the disk probe listed: it was replaced after the "
                  "program started." +
                  nothing + " Start the program again to list the disks anew.";
    // On any refusal the descriptor is closed before returning, so handles_ holds only disks that
    // passed every check.
    if (!refusal.empty()) {
        ::close(fd);
        return refusal;
    }
    handles_.push_back({disk.diskNumber, fd});
    return {};
}

std::string MemberHandles::WalkPath(DiskNumber disk) const {
    for (const Handle& handle : handles_) {
        if (handle.disk == disk)
            return "/proc/self/fd/" + std::to_string(handle.fd);
    }
    return {};
}

std::vector<int> MemberHandles::Descriptors() const {
    std::vector<int> fds;
    for (const Handle& handle : handles_)
        fds.push_back(handle.fd);
    return fds;
}

void MemberHandles::Close() {
    for (const Handle& handle : handles_)
        ::close(handle.fd);
    handles_.clear();
}

} // namespace orvane
