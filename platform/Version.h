#pragma once

namespace orvane {

// The described system refuses the Windows 95/98/Me family. No Linux system belongs to it;
// the query exists so the programs keep the check and its messages in one place.
constexpr bool IsLegacyWindowsFamily() {
    return false;
}

} // namespace orvane
