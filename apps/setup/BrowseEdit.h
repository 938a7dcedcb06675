#pragma once

#include "BrowseButton.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <string>

class QWidget;

namespace orvane::setup {

// An edit field with a Browse button beside it: the button opens a folder chooser, the
// chosen folder goes into the edit, and the installation path (the folder plus the product
// folder) goes to whoever listens to InstallPathFormed (the path screen).
class BrowseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit BrowseEdit(QWidget* parent = nullptr);
    // The button goes with the edit.
    ~BrowseEdit() override;

    // Makes the Browse button beside the edit, once. Returns false when the edit has no
    // parent to put the button into.
    bool Attach();

    // Bit 0 set: always use the classic folder chooser (LegacyFolderDialog).
    void SetLegacyFlag(int flag) { legacyFlag_ = flag; }
    int LegacyFlag() const { return legacyFlag_; }
    void SetTitle(const QString& title) { title_ = title; }
    QString Title() const { return title_; }
    BrowseButton* Button() const { return button_; }

    // The button's click: runs the folder chooser starting at the edit's text. After a
    // confirmed choice the edit takes the folder and InstallPathFormed(FormInstallPath(folder))
    // is emitted. A cancelled chooser changes nothing.
    void Browse();

signals:
    void InstallPathFormed(const QString& path);

private:
    QPointer<BrowseButton> button_;
    int legacyFlag_ = 0;
    QString title_;
};

// Binds the dialog's browse field with object name editName: attaches it (making its
// button) if that has not happened yet, then sets the legacy flag and the chooser's title.
// Returns the field, or null when the dialog has no BrowseEdit of that name or it cannot be
// attached.
BrowseEdit* BindBrowseEdit(QWidget* dialog, const QString& editName, int legacyFlag,
                           const QString& title);

} // namespace orvane::setup
