/*
 * Builds raid-mount's arguments from the job: the level, the layout for a parity array, block size
 * and data start in sectors, then one device or "missing" per slot.
 */
#include "ViewCommand.h"

namespace orvane {

std::vector<std::string> ViewArguments(const ArrangementJob& job) {
    std::vector<std::string> args;
    args.push_back("--level");
    // Only level 0 gives "0"; any other value, such as the level list's index 1, is passed as 5
    // together with the job's parity layout.
    args.push_back(job.raidLevel == 0 ? "0" : "5");
    if (job.raidLevel != 0) {
        args.push_back("--layout");
        args.push_back(ParityLayoutName(job.parityLayout));
    }
    args.push_back("--block-sectors");
    args.push_back(std::to_string(job.blockSectors));
    args.push_back("--data-start");
    args.push_back(std::to_string(job.dataStartSector));
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::uint16_t disk = job.members[static_cast<std::size_t>(slot)];
        args.push_back(disk == kBlankMember ? std::string("missing") : job.DevicePath(disk));
    }
    return args;
}

} // namespace orvane
