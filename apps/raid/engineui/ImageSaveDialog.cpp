/*
 * Qt's non-native save dialog for the image file, filtered on "*.img". It remembers its last
 * accepted path, and does its own overwrite and missing-folder checks in accept() through the
 * program's message box, captioned with the dialog's title.
 */
#include "ImageSaveDialog.h"

#include "orvane/desktop/MessageBox.h"

#include <QFileInfo>

namespace orvane {

ImageSaveDialog::ImageSaveDialog(QWidget* owner) : QFileDialog(owner) {
    setOption(QFileDialog::DontUseNativeDialog);
    // accept() asks itself, through the program's message box, so tests can answer it.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("*.img"));
    setWindowTitle(QStringLiteral("Save As"));
}

std::optional<QString> ImageSaveDialog::DoModal() {
    // previousAnswer_ changes only on an accepted run, so a cancel keeps the last accepted path
    // for the next opening.
    if (!previousAnswer_.isEmpty())
        selectFile(previousAnswer_);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    previousAnswer_ = selectedFiles().value(0);
    return previousAnswer_;
}

void ImageSaveDialog::accept() {
    const QString path = selectedFiles().value(0);
    const QFileInfo info(path);
    // A folder typed or chosen: the base class opens it.
    if (path.isEmpty() || info.isDir()) {
        QFileDialog::accept();
        return;
    }
    // For /data/new/x.img when /data/new does not exist, the warning is shown and the dialog stays
    // open, because QFileDialog::accept() is never reached.
    if (!QFileInfo(info.absolutePath()).isDir()) {
        ShowMessageBox(info.filePath().toStdString() +
                           "\nPath does not exist.\nCheck the path and try again.",
                       BoxIcon::Warning, BoxButtons::Ok, windowTitle().toStdString());
        return;
    }
    if (info.exists() && ShowMessageBox(info.fileName().toStdString() +
                                            " already exists.\nDo you want to replace it?",
                                        BoxIcon::Warning, BoxButtons::YesNo,
                                        windowTitle().toStdString()) != BoxAnswer::Yes)
        return;
    QFileDialog::accept();
}

} // namespace orvane
