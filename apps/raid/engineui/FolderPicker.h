#pragma once

#include "orvane/prompts/UserPrompts.h"

#include <QFileDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

// The folder browser the arrangement writer opens when a destination fills: Qt's own
// directories-only file dialog with a caption, an instruction above the browser, and an OK
// that runs ValidateFolder on the chosen folder.
//
// OK is disabled while the selection is not a local absolute folder (empty, or a URL such as
// smb://server/share). On OK the folder is validated, and created after the user agrees when
// it does not exist; for any answer but kFolderGood the browser stays open with the focus on
// the name field. The validation's boxes are application message boxes (prompts).
class FolderPicker : public QFileDialog {
    Q_OBJECT
public:
    // An empty initialFolder opens the browser in the current directory.
    FolderPicker(const QString& caption, const QString& instruction, const QString& initialFolder,
                 UserPrompts& prompts, QWidget* parent = nullptr);

    // 1 when a folder was accepted (Folder()), -1 when the user cancelled.
    int DoModal();

    // The accepted folder, absolute.
    const QString& Folder() const { return folder_; }

    // The folder OK would take, or empty when the selection is not a local absolute folder.
    QString Candidate() const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceInstruction(const QString& instruction);
    void ApplyOkRule();

    UserPrompts& prompts_;
    QString initialFolder_;
    QString folder_;
    bool accepted_ = false;
    QLabel* instruction_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    bool applyingOkRule_ = false;
};

} // namespace orvane
