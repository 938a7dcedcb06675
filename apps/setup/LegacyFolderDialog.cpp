#include "LegacyFolderDialog.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QShowEvent>

namespace orvane::setup {
namespace {

constexpr const char* kPlaceholderName = "Junk";

} // namespace

LegacyFolderDialog::LegacyFolderDialog(QWidget* owner, const QString& title,
                                       const QString& initialFolder)
    : QFileDialog(owner, title, initialFolder) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    setOption(QFileDialog::ReadOnly, false);
    // The parts of the dialog that are about files go; the name field stays as the hidden
    // carrier of the placeholder name.
    for (const char* name : {"fileNameLabel", "fileNameEdit", "fileTypeLabel", "fileTypeCombo"}) {
        if (QWidget* part = findChild<QWidget*>(QString::fromLatin1(name)))
            part->hide();
    }
    selectFile(QString::fromLatin1(kPlaceholderName));
}

QString LegacyFolderDialog::ChosenFolder() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : FolderOfAcceptedFile(files.first());
}

QString LegacyFolderDialog::FolderOfAcceptedFile(const QString& filePath) {
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : filePath.left(slash);
}

void LegacyFolderDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    if (!firstShow_)
        return;
    firstShow_ = false;
    // The name field is hidden, so the dialog starts in the folder list.
    if (auto* lineEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        lineEdit->setText(QString::fromLatin1(kPlaceholderName));
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")))
        list->setFocus();
}

} // namespace orvane::setup
