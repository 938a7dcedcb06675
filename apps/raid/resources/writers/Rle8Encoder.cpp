#include "Rle8Encoder.h"

#include <algorithm>

namespace orvane::artwork {

namespace {

constexpr int kMaxRun = 255;
constexpr int kMinRepeat = 3; // shorter repeats go into literal runs

// Length of the run of equal bytes starting at `from`, at most kMaxRun.
int RepeatLength(const uchar* row, int from, int width) {
    int n = 1;
    while (from + n < width && n < kMaxRun && row[from + n] == row[from]) {
        ++n;
    }
    return n;
}

void EncodeRow(QByteArray& out, const uchar* row, int width) {
    int x = 0;
    while (x < width) {
        const int repeat = RepeatLength(row, x, width);
        if (repeat >= kMinRepeat) {
            out.append(char(repeat)).append(char(row[x]));
            x += repeat;
            continue;
        }
        // Gather pixels up to the next repeat worth coding as a run.
        int end = x;
        while (end < width && end - x < kMaxRun && RepeatLength(row, end, width) < kMinRepeat) {
            ++end;
        }
        const int count = end - x;
        if (count < 3) {
            // A literal run needs at least 3 pixels; one or two go as runs of one.
            for (int i = 0; i < count; ++i) {
                out.append(char(1)).append(char(row[x + i]));
            }
        } else {
            out.append(char(0)).append(char(count));
            out.append(reinterpret_cast<const char*>(row + x), count);
            if (count % 2 != 0) {
                out.append(char(0));
            }
        }
        x = end;
    }
}

} // namespace

QByteArray EncodeRle8(const QImage& indexed) {
    Q_ASSERT(indexed.format() == QImage::Format_Indexed8);
    QByteArray out;
    const int height = indexed.height();
    for (int y = height - 1; y >= 0; --y) {
        EncodeRow(out, indexed.constScanLine(y), indexed.width());
        if (y > 0) {
            out.append(char(0)).append(char(0));
        }
    }
    out.append(char(0)).append(char(1));
    return out;
}

} // namespace orvane::artwork
