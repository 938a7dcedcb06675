#include "ColorShade.h"

#include <algorithm>

namespace orvane {

QColor ShadeColor(const QColor& colour, int shade) {
    const int channels[3] = {colour.red(), colour.green(), colour.blue()};
    int amount = shade;
    for (int channel : channels) {
        // What this channel allows: the shade itself, or what is left up to 255 (down to 0).
        if (shade > 0) {
            amount = std::min(amount, channel + shade <= 255 ? shade : 255 - channel);
        } else {
            amount = std::max(amount, channel + shade >= 0 ? shade : -channel);
        }
    }
    return QColor(channels[0] + amount, channels[1] + amount, channels[2] + amount, colour.alpha());
}

} // namespace orvane
