/*
 * Paints the program's disk artwork with QPainter: a stacked-disk emblem, one upright member disk,
 * a sheet with a folded corner, and an arrow. The disk stack and the member disk share
 * CylinderSide for the side outline and SideShade for the horizontal front gradient. Each then
 * draws its top ellipse over the outline's upper arc. Every drawing function saves the painter
 * state, turns on antialiasing and restores the state before returning, so the caller's pen, brush
 * and hints are left as they were.
 */
#include "DiskMotif.h"

#include "ArtworkStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace orvane::artwork {

namespace {

// The outline of a cylinder: top ellipse centred at topY, bottom ellipse centred at bottomY,
// each `ellipse` high.
QPainterPath CylinderSide(qreal left, qreal width, qreal topY, qreal bottomY, qreal ellipse) {
    QPainterPath path;
    // Down the left edge, round the front half of the bottom ellipse (from 180 degrees, sweeping
    // 180 through its lowest point), up the right edge, then over the back half of the top
    // ellipse; the top face drawn afterwards hides that back arc.
    path.moveTo(left, topY);
    path.lineTo(left, bottomY);
    path.arcTo(QRectF(left, bottomY - ellipse / 2, width, ellipse), 180, 180);
    path.lineTo(left + width, topY);
    path.arcTo(QRectF(left, topY - ellipse / 2, width, ellipse), 0, 180);
    path.closeSubpath();
    return path;
}

// A front shaded darker toward both edges, as a lit cylinder looks.
QLinearGradient SideShade(qreal left, qreal width, const QColor& side) {
    // The gradient runs left to right only, so its y coordinates do not matter; the brightest stop
    // at 35% puts the light left of centre.
    QLinearGradient shade(left, 0, left + width, 0);
    shade.setColorAt(0.0, side.darker(125));
    shade.setColorAt(0.35, side.lighter(112));
    shade.setColorAt(1.0, side.darker(140));
    return shade;
}

} // namespace

DiskStackLook BlueDiskStack() {
    // Fields in DiskStackLook order: side, top, outline, block, parity, blocks.
    return {style::kBlue,  style::kPaleBlue, style::kDeepBlue.darker(130),
            style::kWhite, style::kAmber,    4};
}

DiskStackLook WhiteDiskStack() {
    return {QColor(236, 243, 250), style::kWhite, QColor(190, 210, 230),
            style::kBlue,          style::kAmber, 4};
}

void DrawDiskStack(QPainter& painter, const QRectF& area, int disks, const DiskStackLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ellipse = area.width() * 0.3;
    // Height = ellipse + disks x thickness + (disks - 1) x gap, with gap = thickness / 4.
    const qreal thickness = (area.height() - ellipse) / (disks + 0.25 * (disks - 1));
    // For a 100 x 100 area and 3 disks: ellipse 30, thickness 70 / 3.5 = 20, gap 5, and 30 + 3 x
    // 20 + 2 x 5 fills the 100.
    const qreal gap = thickness / 4;
    // The outline grows with the artwork's width but is never thinner than one pixel.
    const qreal outline = std::max<qreal>(1.0, area.width() / 40);
    for (int k = disks - 1; k >= 0; --k) { // the lowest first: upper disks cover it
        // Centre of disk k's top ellipse, with disk 0 at the top; in the example above k = 2 gives
        // top + 15 + 50 = 65, its bottom 85, and its bottom arc reaches 100, the area's bottom.
        const qreal topY = area.top() + ellipse / 2 + k * (thickness + gap);
        const qreal bottomY = topY + thickness;
        // Pen and brush are set again on every pass because the block marks below switch the pen
        // off.
        painter.setPen(QPen(look.outline, outline));
        painter.setBrush(SideShade(area.left(), area.width(), look.side));
        painter.drawPath(CylinderSide(area.left(), area.width(), topY, bottomY, ellipse));
        painter.setBrush(look.top);
        painter.drawEllipse(QRectF(area.left(), topY - ellipse / 2, area.width(), ellipse));

        // Block marks on the front, one of them parity, rotating with the disk.
        painter.setPen(Qt::NoPen);
        // Marks sit in the middle 72% of the width, split into look.blocks cells, each mark 76% of
        // its cell and centred in it, starting 18% of a thickness below the top ellipse's front
        // rim.
        const qreal inset = area.width() * 0.14;
        const qreal span = area.width() - 2 * inset;
        const qreal cell = span / look.blocks;
        const qreal markTop = topY + ellipse / 2 + thickness * 0.18;
        const qreal markHeight = std::max<qreal>(1.0, thickness * 0.32);
        // The parity cell for disk k: with 4 blocks, k = 0, 1, 2, 3 give cells 3, 2, 1, 0, and k =
        // 4 wraps back to 3. look.blocks must be above zero, since it divides and takes a
        // remainder.
        const int parity = (look.blocks - 1 - k % look.blocks + look.blocks) % look.blocks;
        for (int b = 0; b < look.blocks; ++b) {
            painter.setBrush(b == parity ? look.parity : look.block);
            painter.drawRoundedRect(QRectF(area.left() + inset + b * cell + cell * 0.12, markTop,
                                           cell * 0.76, markHeight),
                                    markHeight / 3, markHeight / 3);
        }
    }
    painter.restore();
}

void DrawMemberDisk(QPainter& painter, const QRectF& area, int rows, int parityRow, bool missing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The side spans the whole area height, with the top and bottom ellipses each 32% of the width
    // high.
    const qreal ellipse = area.width() * 0.32;
    const qreal topY = area.top() + ellipse / 2;
    const qreal bottomY = area.bottom() - ellipse / 2;
    const QPainterPath side = CylinderSide(area.left(), area.width(), topY, bottomY, ellipse);
    const QRectF topFace(area.left(), area.top(), area.width(), ellipse);
    // A missing member gets a dashed slate outline over a near-white fill, then a blue circle
    // crossed by a horizontal and a vertical line.
    if (missing) {
        QPen dashed(style::kSlate, 1.2, Qt::DashLine);
        painter.setPen(dashed);
        painter.setBrush(QColor(250, 252, 254));
        painter.drawPath(side);
        painter.drawEllipse(topFace);
        // The XOR sign: the member is rebuilt from the others.
        const QPointF centre(area.center().x(), (topY + bottomY) / 2 + ellipse / 4);
        // The sign's radius is 22% of the width; its centre lies a quarter ellipse below the
        // side's midpoint, which lowers it onto the front.
        const qreal r = area.width() * 0.22;
        painter.setPen(QPen(style::kBlue, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
        painter.drawLine(centre - QPointF(r, 0), centre + QPointF(r, 0));
        painter.drawLine(centre - QPointF(0, r), centre + QPointF(0, r));
        // The early return restores the painter too, keeping save and restore paired.
        painter.restore();
        return;
    }
    painter.setPen(QPen(style::kDeepBlue.darker(120), 1.2));
    painter.setBrush(SideShade(area.left(), area.width(), style::kBlue));
    painter.drawPath(side);
    painter.setBrush(style::kPaleBlue);
    painter.drawEllipse(topFace);

    painter.setPen(Qt::NoPen);
    // Rows fill the front from 4 pixels below the top face's front rim to 4 pixels above the
    // bottom arc's lowest point. Each mark is 60% of the width and centred across, 55% of its row
    // space high and starts 20% down that space.
    const qreal firstTop = topY + ellipse / 2 + 4;
    // rows must be above zero, since it divides.
    const qreal rowSpace = (bottomY + ellipse / 2 - 4 - firstTop) / rows;
    for (int row = 0; row < rows; ++row) {
        // A parityRow of -1, or any value outside 0..rows-1, matches no row, so every mark is
        // drawn white.
        painter.setBrush(row == parityRow ? style::kAmber : QColor(255, 255, 255, 220));
        painter.drawRoundedRect(QRectF(area.left() + area.width() * 0.2,
                                       firstTop + row * rowSpace + rowSpace * 0.2,
                                       area.width() * 0.6, rowSpace * 0.55),
                                1.5, 1.5);
    }
    painter.restore();
}

void DrawSheet(QPainter& painter, const QRectF& area, const QColor& paper, const QColor& edge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The fold is 28% of the width, cut as a 45-degree corner off the top right.
    const qreal fold = area.width() * 0.28;
    QPainterPath sheet;
    sheet.moveTo(area.topLeft());
    sheet.lineTo(area.right() - fold, area.top());
    sheet.lineTo(area.right(), area.top() + fold);
    sheet.lineTo(area.bottomRight());
    sheet.lineTo(area.bottomLeft());
    sheet.closeSubpath();
    painter.setPen(QPen(edge, 1.2));
    painter.setBrush(paper);
    painter.drawPath(sheet);
    // An open path along the fold's two inner edges; the brush fills it as if it were closed,
    // giving the darker triangle of the turned corner.
    QPainterPath corner;
    corner.moveTo(area.right() - fold, area.top());
    corner.lineTo(area.right() - fold, area.top() + fold);
    corner.lineTo(area.right(), area.top() + fold);
    painter.setBrush(paper.darker(108));
    painter.drawPath(corner);

    painter.setPen(QPen(style::kRule, std::max<qreal>(1.0, area.height() / 30)));
    const qreal margin = area.width() * 0.16;
    // Lines start 12% of the height below the fold and repeat every 12% while they stay above the
    // bottom margin. For a 50 x 100 sheet at (0, 0), fold is 14 and margin is 8, so lines fall at
    // 26, 38, 50, 62, 74 and 86.
    for (qreal y = area.top() + fold + area.height() * 0.12; y < area.bottom() - margin;
         y += area.height() * 0.12) {
        painter.drawLine(QPointF(area.left() + margin, y), QPointF(area.right() - margin, y));
    }
    painter.restore();
}

void DrawArrow(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& colour,
               qreal width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QLineF shaft(from, to);
    // The head is 3.2 line widths long and 1.2 times its length wide; for width 2 it is 6.4 long
    // and 7.68 wide.
    const qreal head = width * 3.2;
    // from and to must differ, since the shaft's length divides.
    const QPointF unit = (to - from) / shaft.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = to - unit * head;
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops at the head's base, so its round cap lies under the head instead of showing
    // past the tip.
    painter.drawLine(from, base);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPointF tip[3] = {to, base + normal * head * 0.6, base - normal * head * 0.6};
    painter.drawPolygon(tip, 3);
    painter.restore();
}

} // namespace orvane::artwork
