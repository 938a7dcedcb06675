#pragma once

#include <QFileDialog>

namespace orvane::setup {

// The classic folder chooser: a save dialog (Qt's own widgets) reduced to choosing a folder.
// The file name field, the file type list and their labels are hidden; the file name is
// "Junk", so the dialog always has a name to accept, and the folder it was accepted in is the
// choice. Only folders are listed. The folder list gets the focus when the dialog first
// shows.
class LegacyFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    LegacyFolderDialog(QWidget* owner, const QString& title, const QString& initialFolder);

    // The chosen folder after the dialog was accepted: the accepted file name cut before its
    // last separator ("/data/Apps/Junk" gives "/data/Apps"; "/Junk" gives "/").
    QString ChosenFolder() const;

    // The cut that ChosenFolder applies to an accepted file path.
    static QString FolderOfAcceptedFile(const QString& filePath);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool firstShow_ = true;
};

} // namespace orvane::setup
