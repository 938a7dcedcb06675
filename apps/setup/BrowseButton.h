#pragma once

#include <QPushButton>
#include <QRect>

namespace orvane::setup {

class BrowseEdit;

// The Browse button that a BrowseEdit makes beside itself. A click runs the owning edit's
// browse operation. The edit owns the button's lifetime through the widget tree (both are
// children of the same dialog); the button only points back at the edit.
class BrowseButton : public QPushButton {
    Q_OBJECT
public:
    explicit BrowseButton(QWidget* parent = nullptr);

    void SetOwner(BrowseEdit* owner) { owner_ = owner; }
    BrowseEdit* Owner() const { return owner_; }

private:
    void OnClicked();

    BrowseEdit* owner_ = nullptr;
};

// Where the button goes for an edit at editGeometry (parent coordinates): the edit's top and
// height, starting one pixel right of the edit, 35 + (8 x height) / 10 wide (integer
// division), so it grows with the edit: a 24-pixel edit gets 35 + 192 / 10 = 54 pixels.
QRect BrowseButtonGeometry(const QRect& editGeometry);

} // namespace orvane::setup
