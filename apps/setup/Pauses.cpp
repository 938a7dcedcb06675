/*
 * Turns an environment variable into a bounded pause length, else the fallback.
 */
#include "Pauses.h"

#include <cstdlib>

namespace orvane::setup {

int PauseFromEnvironment(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return fallback;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // strtol stops at the first non-digit, so "50ms" leaves end on 'm' and yields the fallback.
    return *end == '\0' && ms >= 0 && ms <= 60000 ? static_cast<int>(ms) : fallback;
}

} // namespace orvane::setup
