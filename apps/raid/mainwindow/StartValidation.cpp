/*
 * Holds the slot rules shared by Start and the dialog. FillMembers turns the slot list into the
 * job's members and smallest member size. EnoughSlotsFilled decides whether Start can be enabled.
 */
#include "StartValidation.h"

namespace orvane {

std::optional<std::string>
FillMembers(ArrangementJob& job, const std::vector<std::optional<std::uint16_t>>& slots,
            const std::function<std::int64_t(std::uint16_t)>& sectorsOf) {
    job.memberSectors = 0;
    bool blankUsed = false;
    for (std::size_t i = 0; i < job.memberCount; ++i) {
        const std::optional<std::uint16_t> number = i < slots.size() ? slots[i] : std::nullopt;
        if (!number) {
            // Only raidLevel 1 may leave a slot blank, and only one slot; any other blank fails.
            if (blankUsed || job.raidLevel != 1)
                return kSlotMessage;
            job.members[i] = kBlankMember;
            blankUsed = true;
            continue;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (job.members[j] == *number)
                return kDuplicateDiskMessage;
        }
        job.members[i] = *number;
        const std::int64_t sectors = sectorsOf(*number);
        // memberSectors keeps the smallest known size. For sizes 500, 0 and 400 it becomes 500,
        // stays 500, then drops to 400. A 0 (unknown) never lowers it.
        if (job.memberSectors == 0)
            job.memberSectors = sectors;
        else if (sectors != 0 && sectors < job.memberSectors)
            job.memberSectors = sectors;
    }
    return std::nullopt;
}

bool EnoughSlotsFilled(std::uint16_t raidLevel, int slotCount, int filledSlots) {
    if (slotCount <= 0)
        return false;
    return filledSlots >= (raidLevel == 1 ? slotCount - 1 : slotCount);
}

} // namespace orvane
