/*
 * Shows the help in a separate top-level dialog that holds a text browser and a Close button. Load
 * reads an HTML file into the browser and returns any problem as text rather than showing it.
 */
#include "HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orvane {
namespace {

// Far more than the help needs; a file this large is not the help.
constexpr qint64 kLargestHelpFile = 4 << 20;

} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Orvane Help"));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // Links that point outside the help open in the desktop's browser instead of inside this one.
    browser_->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close only hides the dialog, so a caller that keeps the pointer can show the same window
    // again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(browser_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(buttons);
    layout->addLayout(row);
    resize(680, 560);
}

QString HelpWindow::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The help file %1 cannot be read: %2.").arg(path, file.errorString());
    // The size is checked before reading, so anything over 4,194,304 bytes is refused. The read is
    // capped at the same limit in case the file grows after this check.
    if (file.size() > kLargestHelpFile)
        return QStringLiteral("The help file %1 is too large to be the help.").arg(path);
    const QByteArray html = file.read(kLargestHelpFile);
    // Relative images and links in the help resolve against the help file's own folder.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setHtml(QString::fromUtf8(html));
    return {};
}

} // namespace orvane
