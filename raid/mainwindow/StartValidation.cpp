/*
 * Turns the member slots' labels into the job's disk numbers and the members' common size, with
 * the checks Start makes before it opens any disk.
 */
#include "StartValidation.h"

namespace orvane {

std::optional<std::uint16_t> DiskNumberOfLabel(const std::string& label) {
    const std::size_t blank = label.rfind(' ');
    // At most two characters may follow the last blank: "Disk 7" gives 7 and "Disk 123" gives
    // nothing. Digits are read until the first non-digit, so "Disk 4x" gives 4.
    if (blank == std::string::npos || label.size() - blank - 1 > 2)
        return std::nullopt;
    std::uint16_t number = 0;
    for (std::size_t i = blank + 1; i < label.size() && label[i] >= '0' && label[i] <= '9'; ++i)
        number = static_cast<std::uint16_t>(number * 10 + (label[i] - '0'));
    return number;
}

std::optional<std::string>
FillMembers(ArrangementJob& job, const std::vector<std::string>& slots,
            const std::function<std::int64_t(std::uint16_t)>& sectorsOf) {
    job.memberSectors = 0;
    bool blankUsed = false;
    for (std::size_t i = 0; i < job.memberCount; ++i) {
        const std::string text = i < slots.size() ? slots[i] : std::string();
        if (text.empty()) {
            // Only one slot may be blank, and only at level index 1; a second blank, or a blank at
            // any other level, fails with kSlotMessage.
            if (blankUsed || job.raidLevel != 1)
                return kSlotMessage;
            job.members[i] = kBlankMember;
            blankUsed = true;
            continue;
        }
        const std::optional<std::uint16_t> number = DiskNumberOfLabel(text);
        if (!number)
            return kSlotMessage;
        // Each number is compared with the members filled before it, so the second of two equal
        // disks fails.
        for (std::size_t j = 0; j < i; ++j) {
            if (job.members[j] == *number)
                return kDuplicateDiskMessage;
        }
        job.members[i] = *number;
        const std::int64_t sectors = sectorsOf(*number);
        // memberSectors ends as the smallest nonzero size: sizes 0, 500 and 400 step it through 0,
        // 500 and 400, and a 0 after a known size is ignored.
        if (job.memberSectors == 0)
            job.memberSectors = sectors;
        else if (sectors != 0 && sectors < job.memberSectors)
            job.memberSectors = sectors;
    }
    return std::nullopt;
}

} // namespace orvane
