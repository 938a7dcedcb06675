/*
 * Implements the browse field. Attach creates the sibling button once, Browse runs the folder
 * chooser and reports the installation path, and BindBrowseEdit finds a field in a dialog by name
 * and prepares it. The button is a child of the edit's parent, not of the edit, so the destructor
 * deletes it explicitly.
 */
#include "BrowseEdit.h"

#include "BrowseButton.h"
#include "BrowseForFolder.h"
#include "InstallPaths.h"

namespace orvane::setup {

BrowseEdit::BrowseEdit(QWidget* parent) : QLineEdit(parent) {}

BrowseEdit::~BrowseEdit() {
    // The QPointer is null if the button was already destroyed, and deleting null does nothing.
    delete button_.data();
}

bool BrowseEdit::Attach() {
    // A second call keeps the existing button, so binding twice makes no duplicate.
    if (button_)
        return true;
    QWidget* parent = parentWidget();
    if (parent == nullptr)
        return false;
    button_ = new BrowseButton(parent);
    button_->setObjectName(QStringLiteral("browseButton"));
    // Placed from the edit's geometry at this moment, in the parent coordinates the edit also
    // uses.
    button_->setGeometry(BrowseButtonGeometry(geometry()));
    button_->setText(QStringLiteral("Browse"));
    // Keeps the button from becoming the dialog's default button when it takes focus.
    button_->setAutoDefault(false);
    button_->SetOwner(this);
    button_->setFont(parent->font());
    button_->show();
    return true;
}

void BrowseEdit::Browse() {
    std::string folder = text().toStdString();
    // Only bit 0 of the flag reaches the chooser; a zero result means cancelled, leaving the text
    // unchanged and emitting nothing.
    if (BrowseForFolder(folder, this, legacyFlag_ & 1, title_.toStdString()) == 0)
        return;
    setText(QString::fromStdString(folder));
    emit InstallPathFormed(QString::fromStdString(FormInstallPath(folder)));
}

BrowseEdit* BindBrowseEdit(QWidget* dialog, const QString& editName, int legacyFlag,
                           const QString& title) {
    auto* edit = dialog ? dialog->findChild<BrowseEdit*>(editName) : nullptr;
    if (edit == nullptr || !edit->Attach())
        return nullptr;
    edit->SetLegacyFlag(legacyFlag);
    edit->SetTitle(title);
    return edit;
}

} // namespace orvane::setup
