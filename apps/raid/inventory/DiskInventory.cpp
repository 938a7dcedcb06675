/*
 * Reads the disk probe's record from the store into DiskEntry values. A recorded size text is
 * parsed the way strtoll parses it, saturating at the 64-bit limits, and then converted to
 * 512-byte sectors.
 */
#include "DiskInventory.h"

#include "Registry.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/posix/ShownText.h"

#include <limits>

namespace orvane {

std::vector<DiskEntry> ListDisks() {
    std::vector<DiskEntry> disks;
    for (int n = 0; n < kDiskNumberCount; ++n) {
        const std::string name = DiskValueName(n);
        // A number counts as a disk only when it has a value both under the inventory key and
        // under Model. A value that is missing or too long for the read buffer skips that number.
        if (!ReadInventoryValue(kInventoryKey, name))
            continue;
        std::optional<std::string> model = ReadInventoryValue(kModelKey, name);
        if (!model)
            continue;
        DiskEntry disk;
        disk.diskNumber = static_cast<DiskNumber>(n);
        // The model is the probe's text of a device or a file name: shown, never acted on.
        disk.label = DiskLabel(posix::ShownName(*model), disk.diskNumber);
        // The model is moved only after the label has been built from it.
        disk.model = std::move(*model);
        disk.devicePath = DevicePath(disk.diskNumber);
        disk.sectors = QueryDiskSectors(disk.diskNumber);
        if (const auto identity = ReadInventoryValue(kIdentityKey, name))
            disk.identity = DeviceIdentity::FromText(*identity);
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::int64_t QueryDiskSectors(DiskNumber diskNumber) {
    const std::optional<std::string> size = ReadInventoryValue(kSizeKey, DiskValueName(diskNumber));
    return size ? SectorsFromSizeText(*size) : 0;
}

std::string DevicePath(DiskNumber diskNumber) {
    // Numbers past the inventory's range are rejected before a value name is built for them.
    if (diskNumber >= kDiskNumberCount)
        return {};
    return ReadInventoryValue(kDeviceKey, DiskValueName(diskNumber)).value_or(std::string());
}

std::int64_t SectorsFromSizeText(std::string_view text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Accumulated as a negative number, whose range reaches the 64-bit minimum.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // value stays zero or negative, because each digit is subtracted.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // This tests, before the multiply, whether value * 10 - digit would fall below kMin.
        // Integer division truncates toward zero, which for these negative numbers gives the exact
        // bound. "9223372036854775808" reaches kMin exactly without saturating.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    std::int64_t bytes;
    if (saturated)
        bytes = negative ? kMin : std::numeric_limits<std::int64_t>::max();
    else
        bytes =
            negative ? value : (value == kMin ? std::numeric_limits<std::int64_t>::max() : -value);
    // Division truncates toward zero, so "-1023" gives -1 and "-511" gives 0.
    return bytes / 512;
}

} // namespace orvane
