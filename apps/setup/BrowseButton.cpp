/*
 * Implements the Browse button, which forwards its clicks to the owning BrowseEdit, and the
 * geometry that places it beside the edit.
 */
#include "BrowseButton.h"

#include "BrowseEdit.h"

namespace orvane::setup {

BrowseButton::BrowseButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &BrowseButton::OnClicked);
}

void BrowseButton::OnClicked() {
    // With no owner set, a click does nothing.
    if (owner_ != nullptr)
        owner_->Browse();
}

QRect BrowseButtonGeometry(const QRect& editGeometry) {
    const int height = editGeometry.height();
    // A 20-pixel edit at x 10, width 100 gives a button at x 111, 35 + 160 / 10 = 51 wide.
    return {editGeometry.x() + editGeometry.width() + 1, editGeometry.y(), 35 + 8 * height / 10,
            height};
}

} // namespace orvane::setup
