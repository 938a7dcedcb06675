#include "LoopDevice.h"

#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvane::test {

LoopDevice::LoopDevice(const std::string& file, bool withPartitions, bool writable) {
    std::vector<std::string> argv = {"losetup", "-f", "--show"};
    if (!writable) {
        argv.push_back("-r");
    }
    if (withPartitions) {
        argv.push_back("-P");
    }
    argv.push_back(file);
    const ProcessResult result = RunProgram(argv);
    if (result.exitStatus != 0) {
        error_ = "losetup failed: " + result.standardError;
        return;
    }
    path_ = result.standardOutput.substr(0, result.standardOutput.find('\n'));
}

std::string LoopDevice::Partition(int number, std::uint64_t start, std::uint64_t sectors,
                                  const std::string& nodeFolder) {
    const std::string name = path_.substr(path_.rfind('/') + 1) + "p" + std::to_string(number);
    const std::string devFile = "/sys/class/block/" + name + "/dev";
    std::ifstream known(devFile);
    if (!known) {
        const ProcessResult added = RunProgram({"addpart", path_, std::to_string(number),
                                                std::to_string(start), std::to_string(sectors)});
        if (added.exitStatus != 0) {
            error_ = "addpart failed: " + added.standardError;
            return {};
        }
    }
    std::ifstream devText(devFile);
    unsigned major = 0, minor = 0;
    char colon = 0;
    if (!(devText >> major >> colon >> minor)) {
        error_ = "the kernel shows no " + name;
        return {};
    }
    const std::string node = nodeFolder + "/" + name;
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0 && errno != EEXIST) {
        error_ = "mknod " + node + ": " + std::strerror(errno);
        return {};
    }
    return node;
}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) {
        // What was written through the device reaches its file before the detach: a close
        // flushes only when it is the device's last, and another program probing block
        // devices may hold it just then, which defers both the flush and the detach.
        RunProgram({"blockdev", "--flushbufs", path_});
        RunProgram({"losetup", "-d", path_});
    }
}

} // namespace orvane::test
