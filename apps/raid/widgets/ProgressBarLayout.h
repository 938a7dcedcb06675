#pragma once

#include <QRect>
#include <QString>

namespace orvane {

// The done fraction of a progress bar, (position - lower) / (upper - lower) in double
// precision. Position is not clamped to the range, so the fraction may lie outside 0..1; it
// is not finite when lower equals upper.
double ProgressFraction(int position, int lower, int upper);

// Truncates toward zero into int; NaN gives 0, values beyond the int range the nearest end.
int TruncateToInt(double value);

// The bar's text: the fraction as a whole percentage, (fraction x 100) truncated toward zero,
// followed by "%". Because the product is truncated in double precision, positions 29, 57 and
// 58 of 0..100 read "28%", "56%" and "57%"; 2 of 0..3 reads "66%".
QString PercentText(int position, int lower, int upper);

// The filled length in pixels: fraction x width, truncated toward zero. A position change
// repaints the bar only when this changes.
int FilledExtent(int position, int lower, int upper, int width);

// The two parts of the bar, split at x = left + width x fraction (truncated): filled left of
// the split, empty from it to the right edge, both full height. Each part is clipped to the
// client rectangle, so a fraction below 0 or above 1 leaves one part empty.
struct ProgressBarLayout {
    QRect filled;
    QRect empty;
};
ProgressBarLayout ComputeProgressBarLayout(const QRect& client, int position, int lower, int upper);

} // namespace orvane
