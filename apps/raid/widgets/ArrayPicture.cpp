/*
 * Draws the picture of the array copy: one disk per member with its parity rows and absent mark,
 * an arrow, and a stack of three sheets, with the caption line beneath. SetMembers stores a
 * clamped member count and absent slot and schedules a repaint. paintEvent then lays everything
 * out from the widget's current width and height and takes its text from Caption.
 */
#include "ArrayPicture.h"

#include "ArtworkStyle.h"
#include "DiskMotif.h"

#include <QPainter>
#include <algorithm>

namespace orvane {

ArrayPicture::ArrayPicture(QWidget* parent) : QWidget(parent) {
    // Lets the parent show through wherever paintEvent draws nothing, including the whole widget
    // when there are no members.
    setAttribute(Qt::WA_TranslucentBackground);
}

void ArrayPicture::SetMembers(int memberCount, int absentSlot) {
    memberCount_ = std::max(memberCount, 0);
    // Any slot outside 0 .. memberCount_-1 becomes -1, so the caption and the disks see either a
    // real member or none. For example, SetMembers(4, 4) gives "All 4 members are read", and any
    // slot with zero members gives -1.
    absentSlot_ = absentSlot >= 0 && absentSlot < memberCount_ ? absentSlot : -1;
    update();
}

QString ArrayPicture::Caption() const {
    if (memberCount_ == 0)
        return {};
    if (absentSlot_ < 0)
        return QStringLiteral("All %1 members are read").arg(memberCount_);
    // The slot is shown 1-based: absentSlot_ 2 of 4 members reads "Member 3 of 4".
    return QStringLiteral("Member %1 of %2 is rebuilt from parity")
        .arg(absentSlot_ + 1)
        .arg(memberCount_);
}

void ArrayPicture::paintEvent(QPaintEvent*) {
    // Also keeps the slot width below from dividing by zero.
    if (memberCount_ == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Disks on the left two thirds, the image file on the right; a line of text beneath.
    const int captionHeight = 18;
    const QRectF disksArea(0, 0, width() * 0.62, height() - captionHeight - 4);
    const qreal slot = disksArea.width() / memberCount_;
    // Disks are at most 38 px wide, otherwise 74% of their slot. For example, a 400 px widget
    // gives a 248 px area; 4 members give 62 px slots, and 0.74 × 62 = 45.9 is capped to 38.
    const qreal diskWidth = std::min<qreal>(38, slot * 0.74);
    const qreal diskHeight = std::min<qreal>(disksArea.height(), diskWidth * 2.3);
    const qreal top = disksArea.top() + (disksArea.height() - diskHeight) / 2;
    const int rows = 4;
    for (int m = 0; m < memberCount_; ++m) {
        const QRectF area(disksArea.left() + m * slot + (slot - diskWidth) / 2, top, diskWidth,
                          diskHeight);
        // Parity moves one member left per row, starting on the last member.
        const int parityRow = (memberCount_ - 1 - m) % memberCount_;
        // With 4 members the parity rows run 3, 2, 1, 0 from left to right. With 6 members the
        // first two disks would need rows 5 and 4, which lie beyond the 4 drawn rows, so they get
        // -1 (no parity mark).
        artwork::DrawMemberDisk(painter, area, rows, parityRow < rows ? parityRow : -1,
                                m == absentSlot_);
    }

    const qreal middle = top + diskHeight / 2;
    const qreal arrowStart = disksArea.right() + 8;
    // The front sheet starts 78 px from the right edge, and the arrow stops 14 px short of it.
    const qreal sheetLeft = width() - 78.0;
    artwork::DrawArrow(painter, QPointF(arrowStart, middle), QPointF(sheetLeft - 14, middle),
                       artwork::style::kBlue, 3.0);
    const qreal sheetTop = middle - 36;
    // Drawn back to front: each sheet further back sits 8 px right and 8 px higher, and is partly
    // covered by the next.
    artwork::DrawSheet(painter, QRectF(sheetLeft + 16, sheetTop - 8, 44, 58), QColor(236, 241, 247),
                       artwork::style::kSlate);
    artwork::DrawSheet(painter, QRectF(sheetLeft + 8, sheetTop, 44, 58), QColor(244, 247, 251),
                       artwork::style::kSlate);
    artwork::DrawSheet(painter, QRectF(sheetLeft, sheetTop + 8, 44, 58), artwork::style::kWhite,
                       artwork::style::kInk);

    painter.setPen(artwork::style::kSlate);
    QFont captionFont = font();
    painter.setFont(captionFont);
    painter.drawText(QRectF(0, height() - captionHeight, width(), captionHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, Caption());
}

} // namespace orvane
