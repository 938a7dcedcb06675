#pragma once

#include <QString>
#include <QWidget>

namespace orvane {

// The copy progress dialog's picture of the job: the array's member disks side by side, the
// absent one drawn as a dashed outline with the XOR sign of its rebuild, an arrow and the
// image file being written, and one line beneath saying which member is rebuilt (or that
// every member is present). Parity marks rotate across the members as in the array.
//
// In a .ui file, promote a QWidget to orvane::ArrayPicture, header "widgets/ArrayPicture.h".
class ArrayPicture : public QWidget {
    Q_OBJECT
public:
    explicit ArrayPicture(QWidget* parent = nullptr);

    // memberCount members; absentSlot (0-based) is the one rebuilt, -1 for none.
    void SetMembers(int memberCount, int absentSlot);

    int MemberCount() const { return memberCount_; }
    int AbsentSlot() const { return absentSlot_; }
    // The line beneath the disks: "Member 3 of 4 is rebuilt from parity" or "All 4 members
    // are read".
    QString Caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int memberCount_ = 0;
    int absentSlot_ = -1;
};

} // namespace orvane
