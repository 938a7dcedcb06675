#include "LoopDevice.h"

#include "ChildProcess.h"

namespace orvane::test {

LoopDevice::LoopDevice(const std::string& file, bool withPartitions) {
    std::vector<std::string> argv = {"losetup", "-r", "-f", "--show"};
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

LoopDevice::~LoopDevice() {
    if (!path_.empty()) {
        RunProgram({"losetup", "-d", path_});
    }
}

} // namespace orvane::test
