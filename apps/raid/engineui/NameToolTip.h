#pragma once

#include <QString>
#include <string>

namespace orvane {

// A tooltip that shows a name (a device path, an image file's name) as it is. Qt renders a
// tooltip as markup when its text looks like markup, so a file named "<img src=...>" would be
// drawn, not named: such a name is escaped into explicit markup that shows its characters.
// Control characters are escaped first (posix::ShownName). Any other name is its own text.
QString NameToolTip(const std::string& name);

} // namespace orvane
