/*
 * Attaches a file read-only to a free loop device, adds kernel partitions for the served files on
 * it, and detaches it again. Attach must succeed first: it records the device path in device_,
 * which AddPartitions and Detach open by name. Each method returns an empty string on success and
 * a message otherwise.
 */
#include "orvane/view/LoopAttach.h"

#include "orvane/posix/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/blkpg.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvane::view {

namespace {

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
std::string Reason(const std::string& what) {
    return what + ": " + std::system_category().message(errno);
}

} // namespace

std::string LoopAttach::Attach(const std::string& path, const std::string& shownName) {
    const posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return Reason(shownName);
    const posix::UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control.IsOpen())
        return Reason("/dev/loop-control");
    // Another program may take the free device between the two calls: then ask again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Asks the kernel for the number of an unused loop device; 3 means /dev/loop3.
        const int number = ::ioctl(control.Get(), LOOP_CTL_GET_FREE);
        if (number < 0)
            return Reason("no free loop device");
        const std::string device = "/dev/loop" + std::to_string(number);
        const posix::UniqueFd loop(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
        if (!loop.IsOpen())
            return Reason(device);
        // One LOOP_CONFIGURE sets the backing descriptor, read-only mode and partition scanning
        // together; the zeroed config and the copy limit of LO_NAME_SIZE - 1 keep the shown name
        // terminated.
        loop_config config{};
        config.fd = static_cast<__u32>(file.Get());
        config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_PARTSCAN;
        std::strncpy(reinterpret_cast<char*>(config.info.lo_file_name), shownName.c_str(),
                     LO_NAME_SIZE - 1);
        if (::ioctl(loop.Get(), LOOP_CONFIGURE, &config) == 0) {
            device_ = device;
            return {};
        }
        // EBUSY means another program configured this device first, so the loop asks for another
        // number; any other error ends the attempt.
        if (errno != EBUSY)
            return Reason(device);
    }
    return "no free loop device: every one offered was taken by another program first";
}

std::string LoopAttach::AddPartitions(const std::vector<ServedFile>& files) {
    const posix::UniqueFd loop(::open(device_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!loop.IsOpen())
        return Reason(device_);
    const std::string name = device_.substr(5); // "loop3"
    for (const ServedFile& file : files) {
        if (file.partition == 0)
            continue;
        const std::string part = name + "p" + std::to_string(file.partition);
        struct stat known {};
        // A partition the kernel already knows, for example from the partition scan, is left alone
        // rather than added twice.
        if (::stat(("/sys/block/" + name + "/" + part).c_str(), &known) == 0)
            continue;
        blkpg_partition partition{};
        partition.start = static_cast<long long>(file.offset);
        partition.length = static_cast<long long>(file.size);
        partition.pno = file.partition;
        blkpg_ioctl_arg request{};
        request.op = BLKPG_ADD_PARTITION;
        request.datalen = sizeof partition;
        request.data = &partition;
        if (::ioctl(loop.Get(), BLKPG, &request) != 0)
            return Reason("/dev/" + part);
    }
    // The device nodes follow the kernel's partitions a moment later.
    for (const ServedFile& file : files) {
        const std::string node = device_ + "p" + std::to_string(file.partition);
        // Waits up to 100 × 20 ms, two seconds, per node, then goes on without an error; files
        // without a partition are not waited for.
        for (int wait = 0; file.partition != 0 && wait < 100; ++wait) {
            struct stat info {};
            if (::stat(node.c_str(), &info) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return {};
}

// Without an attached device it does nothing; device_ is cleared only after LOOP_CLR_FD succeeds,
// so a failed detach can be tried again.
std::string LoopAttach::Detach() {
    if (device_.empty())
        return {};
    const posix::UniqueFd loop(::open(device_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!loop.IsOpen() || ::ioctl(loop.Get(), LOOP_CLR_FD) != 0)
        return Reason(device_);
    device_.clear();
    return {};
}

} // namespace orvane::view
