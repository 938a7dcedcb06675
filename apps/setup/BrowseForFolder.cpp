/*
 * Runs one of two modal folder choosers, picked by legacyFlag, and writes the chosen folder back
 * into the caller's string. Both helpers return 0 and leave path untouched when the dialog is
 * cancelled or yields an empty folder. They return 1 after storing the choice.
 */
#include "BrowseForFolder.h"

#include "LegacyFolderDialog.h"

#include <QFileDialog>

namespace orvane::setup {
namespace {

int BrowseWithFolderBrowser(std::string& path, QWidget* owner, const QString& title) {
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The folder chosen last time is where the browser opens; accepting at once keeps it.
    if (!path.empty())
        dialog.setDirectory(QString::fromStdString(path));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog can still report no selection; that counts as a cancel, so path stays
    // unchanged.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return 0;
    path = chosen.first().toStdString();
    return 1;
}

int BrowseWithLegacyDialog(std::string& path, QWidget* owner, const QString& title) {
    LegacyFolderDialog dialog(owner, title, QString::fromStdString(path));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const QString folder = dialog.ChosenFolder();
    // An empty choice is treated like a cancel.
    if (folder.isEmpty())
        return 0;
    path = folder.toStdString();
    return 1;
}

} // namespace

int BrowseForFolder(std::string& path, QWidget* owner, int legacyFlag, const std::string& title) {
    const QString caption = QString::fromStdString(title);
    // Any non-zero flag picks the legacy dialog, not only 1.
    if (legacyFlag == 0)
        return BrowseWithFolderBrowser(path, owner, caption);
    return BrowseWithLegacyDialog(path, owner, caption);
}

} // namespace orvane::setup
