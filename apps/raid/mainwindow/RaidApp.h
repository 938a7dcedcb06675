#pragma once

namespace orvane {

// The raid program's application: runs the main dialog until it closes. Returns the
// process's exit status.
int RunRaidApp(int argc, char** argv);

} // namespace orvane
