#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace orvane::artwork {

// The product's emblem: a stack of flat disks seen slightly from above. Each disk's front is
// split into blocks; one block per disk is a parity block, and it moves one place left per
// disk, as parity rotates through a RAID 5 array.
struct DiskStackLook {
    QColor side; // front of each disk
    QColor top;  // lit top face
    QColor outline;
    QColor block;   // data block marks
    QColor parity;  // parity block marks
    int blocks = 4; // blocks across each disk's front
};

DiskStackLook BlueDiskStack();
DiskStackLook WhiteDiskStack(); // for dark backgrounds

// Draws `disks` disks filling `area`, antialiased.
void DrawDiskStack(QPainter& painter, const QRectF& area, int disks, const DiskStackLook& look);

// One upright member disk (a tall cylinder) with `rows` block marks down its front; row
// `parityRow` is a parity block (-1 for none). A missing member is drawn as a dashed outline
// with the XOR sign of its rebuild.
void DrawMemberDisk(QPainter& painter, const QRectF& area, int rows, int parityRow, bool missing);

// A sheet of paper with a folded corner and a few text lines, the image file being written.
void DrawSheet(QPainter& painter, const QRectF& area, const QColor& paper, const QColor& edge);

// A straight arrow from `from` to `to` with a filled head.
void DrawArrow(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& colour,
               qreal width);

} // namespace orvane::artwork
