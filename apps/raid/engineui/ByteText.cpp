/*
 * Formats byte counts and durations as text for people: grouped digits, binary units with one
 * decimal, both together, or a rounded duration.
 */
#include "ByteText.h"

#include <cmath>
#include <cstdio>

namespace orvane {

std::string GroupedNumber(std::int64_t value) {
    const bool negative = value < 0;
    // Through the unsigned magnitude, so the 64-bit minimum needs no special case.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that leaves a multiple of three digits after it, so
        // "1234567" gets commas before the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

std::string ShortSize(std::int64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024 && bytes > -1024)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes);
    // Starting at -1 makes the first division land on KiB, and the cap stops the units at EiB.
    int unit = -1;
    while (std::fabs(value) >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    // 1023.96 MiB would round to "1024.0 MiB": show it as the next unit instead.
    if (std::fabs(value) >= 1023.95 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string BytesAndSize(std::int64_t bytes) {
    if (bytes < 1024 && bytes > -1024)
        return ShortSize(bytes);
    // Sizes of 1 KiB and up, negative ones included, carry both the exact grouped count and the
    // short form.
    return GroupedNumber(bytes) + " bytes (" + ShortSize(bytes) + ")";
}

std::string DurationText(double seconds) {
    // The negated test also sends NaN to this branch.
    if (!(seconds >= 1))
        return "less than a second";
    // Rounds to the nearest second first, so 59.6 s shows "1 min 00 s" and 3,599.5 s shows "1 h 00
    // min".
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole % 3600 / 60));
    else if (whole >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(whole));
    return text;
}

} // namespace orvane
