/*
 * Defines the shared installState, starting at kStateWaiting, and installPath, starting empty.
 */
#include "SetupState.h"

namespace orvane::setup {

std::atomic<int> installState{kStateWaiting};
std::string installPath;

} // namespace orvane::setup
