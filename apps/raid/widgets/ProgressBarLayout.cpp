/*
 * Provides the arithmetic shared by the progress bar's painting and its repaint check: the done
 * fraction, its percentage text, the filled pixel length and the split into filled and empty
 * rectangles. Each result goes through ProgressFraction and then TruncateToInt, so the text, the
 * repaint check and the drawn split agree on the same truncated numbers.
 */
#include "ProgressBarLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvane {

double ProgressFraction(int position, int lower, int upper) {
    // Done in double, so upper - lower cannot overflow int even for lower INT_MIN and upper
    // INT_MAX.
    return (static_cast<double>(position) - lower) / (static_cast<double>(upper) - lower);
}

int TruncateToInt(double value) {
    // 0 / 0, from position equal to lower when lower equals upper, is NaN and reads as 0.
    if (std::isnan(value)) {
        return 0;
    }
    // Guards the cast, which is undefined for values beyond int; an infinite fraction from lower
    // == upper lands at an end here.
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

QString PercentText(int position, int lower, int upper) {
    return QStringLiteral("%1%").arg(TruncateToInt(ProgressFraction(position, lower, upper) * 100));
}

int FilledExtent(int position, int lower, int upper, int width) {
    return TruncateToInt(ProgressFraction(position, lower, upper) * width);
}

ProgressBarLayout ComputeProgressBarLayout(const QRect& client, int position, int lower,
                                           int upper) {
    const int extent = FilledExtent(position, lower, upper, client.width());
    // The split clamped to the client rectangle; the extent itself may run far outside it.
    const int split = client.left() + std::clamp(extent, 0, client.width());
    ProgressBarLayout layout;
    layout.filled = QRect(client.left(), client.top(), split - client.left(), client.height());
    layout.empty =
        QRect(split, client.top(), client.left() + client.width() - split, client.height());
    return layout;
}

} // namespace orvane
