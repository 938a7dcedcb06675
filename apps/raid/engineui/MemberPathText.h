#pragma once

#include <string>

namespace orvane {

// The path a member is shown by. The window's walk reads each member through the handle that
// Start opened and checked ("/proc/self/fd/N"): shown is the file or device that handle is
// open on, the name the user chose it by. Any other path is shown as it is. Either is shown
// with its control characters escaped (posix::ShownName): a label never acts on a name's bytes.
std::string MemberPathText(const std::string& walkPath);

} // namespace orvane
