/*
 * Runs the installation worker on a second thread and keeps the dialog open until that thread is
 * joined. Initialise fetches the texts and starts the thread last. The worker's ShowProgress and
 * ShowOutcome calls are handed to the user-interface thread. Its final WorkerFinished queues
 * FinishRun, which joins the thread and closes with Accepted. worker_ stays joinable from the
 * start until that join, so reject and closeEvent refuse to close for the whole run.
 */
#include "InstallProgressDialog.h"

#include "InstallRecord.h"
#include "InstallWorker.h"
#include "MessageBinding.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/desktop/UiThread.h"
#include "ui_InstallProgressDialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace orvane::setup {

InstallProgressDialog::InstallProgressDialog(MessageBinding& binding, InstallFolders folders,
                                             QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::InstallProgressDialog>()), binding_(binding),
      folders_(std::move(folders)), appIcon_(QStringLiteral(":/setup/icon128.png")) {
    ui_->setupUi(this);
    setFixedSize(size());
    if (!appIcon_.isNull())
        setWindowIcon(appIcon_);
    // The banner fills the width of the screen, its proportions kept.
    const QPixmap banner(QStringLiteral(":/setup/bitmap158.bmp"));
    if (!banner.isNull())
        ui_->bannerPicture->setPixmap(banner.scaled(ui_->bannerPicture->size(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
    // Centres the fixed-size window on the primary screen's available area; without a screen it
    // stays where Qt put it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

InstallProgressDialog::~InstallProgressDialog() {
    // Normally joined by FinishRun; a screen torn down early still waits for its worker
    // rather than leave it running on a dead screen.
    if (worker_.joinable())
        worker_.join();
}

bool InstallProgressDialog::Initialise() {
    const int base = binding_.messageBase;
    // The three texts are fetched in turn, and the first one missing ends Initialise before any
    // later fetch.
    const std::optional<std::string> caption = binding_.FetchOrReport(base + kMsgProgressCaption);
    if (!caption)
        return false;
    ui_->outcomeGroup->setTitle(QString::fromStdString(*caption));
    const std::optional<std::string> label = binding_.FetchOrReport(base + kMsgProgressLabel);
    if (!label)
        return false;
    ui_->progressLabel->setText(QString::fromStdString(*label));
    const std::optional<std::string> wait = binding_.FetchOrReport(base + kMsgPleaseWait);
    if (!wait)
        return false;
    ui_->waitText->setText(QString::fromStdString(*wait));

    // Checked before the thread starts, so a false return never leaves a worker running.
    if (ReadLanguage().empty()) {
        ShowMessageBox(kNoLanguageText, BoxIcon::Error);
        return false;
    }
    // The worker object lives for the length of Run on the new thread and uses binding_ and this
    // dialog, both of which outlive the thread because the destructor and FinishRun join it.
    worker_ = std::thread([this] { InstallWorker(binding_, *this, folders_).Run(); });
    return true;
}

QString InstallProgressDialog::PercentText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
}

void InstallProgressDialog::ShowProgress(int percent) {
    RunOnUiThread([this, percent] {
        ui_->progressBar->setValue(percent);
        ui_->percentText->setText(PercentText(percent));
        emit ProgressShown(percent);
    });
}

void InstallProgressDialog::ShowOutcome(const std::string& caption) {
    RunOnUiThread(
        [this, &caption] { ui_->outcomeGroup->setTitle(QString::fromStdString(caption)); });
}

void InstallProgressDialog::WorkerFinished(bool recordWritten) {
    // Set on the worker's thread, hence the atomic; it is in place before FinishRun is queued.
    recordWritten_ = recordWritten;
    // Queued: the worker returns at once and FinishRun, on the user-interface thread, joins it.
    QMetaObject::invokeMethod(this, &InstallProgressDialog::FinishRun, Qt::QueuedConnection);
}

void InstallProgressDialog::FinishRun() {
    if (worker_.joinable())
        worker_.join();
    // Accepted whatever the worker's outcome; RecordWritten carries that outcome.
    QDialog::done(QDialog::Accepted);
}

void InstallProgressDialog::reject() {
    // Still joinable after the worker's function returns, until FinishRun joins it, so Esc is
    // ignored up to the very end of the run.
    if (worker_.joinable())
        return;
    QDialog::reject();
}

void InstallProgressDialog::closeEvent(QCloseEvent* event) {
    if (worker_.joinable()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace orvane::setup
