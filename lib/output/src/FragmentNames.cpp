/*
 * Builds fragment file names from a stem and a number. The stem is the target name cut by a fixed
 * three characters, or the name up to and including its last dot. The number is padded to at least
 * three digits, so stem "disk." and 7 give "disk.007".
 */
#include "orvane/output/FragmentNames.h"

namespace orvane {

std::string FragmentStem(const std::string& fileName, FragmentNaming naming) {
    if (naming == FragmentNaming::LastThreeCharacters)
        return fileName.substr(0, fileName.size() >= 3 ? fileName.size() - 3 : 0);
    const std::size_t dot = fileName.rfind('.');
    // A leading dot marks a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0)
        return fileName + ".";
    return fileName.substr(0, dot + 1);
}

std::string FragmentFileName(const std::string& stem, std::uint32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return stem + digits;
}

} // namespace orvane
