/*
 * Builds raid-mount argument lists. One comes from the job's level, layout, block size, data start
 * and slot members. The other comes from a detected candidate's geometry plus its member order.
 */
#include "ViewCommand.h"

#include "orvane/detect/DetectReport.h"

namespace orvane {

std::vector<std::string> ViewArguments(const ArrangementJob& job) {
    std::vector<std::string> args;
    args.push_back("--level");
    // Any level other than 0 is passed as 5 with its parity layout; level 0 gets no layout.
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

std::vector<std::string> ViewArguments(const detect::Candidate& candidate,
                                       const std::vector<std::string>& members) {
    std::vector<std::string> args = detect::GeometryArguments(candidate);
    for (const int index : candidate.order) {
        // An order index outside members, such as -1, or 4 when there are four members, becomes
        // "missing".
        const bool given = index >= 0 && index < static_cast<int>(members.size());
        args.push_back(given ? members[static_cast<std::size_t>(index)] : std::string("missing"));
    }
    return args;
}

} // namespace orvane
