/*
 * Runs array detection on a worker thread while showing its progress, then presents the report and
 * lets the user act on the best candidate. The constructor builds every widget, most of them
 * hidden. showEvent starts the worker and a 100 ms timer that polls the job's counters. The
 * worker's end is posted to the UI thread as OnWorkerDone, which joins the thread and calls
 * ShowResult. While the worker runs, Stop, Esc and the close box only request a stop, and closing
 * happens once it has finished. Fill In and Open as Virtual Disk accept the dialog, leaving
 * chosen_ or viewCandidate_ set for the caller.
 */
#include "DetectDialog.h"

#include "engineui/ByteText.h"
#include "orvane/detect/Detect.h"
#include "orvane/posix/ShownText.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

namespace orvane {
namespace {

constexpr int kRefreshMilliseconds = 100;
constexpr int kBarSteps = 1000;

// Formats a byte count for the status line with ShortSize.
QString Size(std::uint64_t bytes) {
    return QString::fromStdString(ShortSize(static_cast<std::int64_t>(bytes)));
}

} // namespace

// readPaths_ and names_ go by the same index: entry i of names_ is what the user calls the disk
// read through path i. ShowResult relies on this when it rewrites errors.
DetectDialog::DetectDialog(std::vector<std::string> readPaths, std::vector<std::string> names,
                           std::vector<std::uint32_t> blockSizes, std::vector<int> diskCounts,
                           QWidget* parent)
    : QDialog(parent), readPaths_(std::move(readPaths)), names_(std::move(names)),
      blockSizes_(std::move(blockSizes)), diskCounts_(std::move(diskCounts)) {
    setWindowTitle(QStringLiteral("Detect Array"));
    setObjectName(QStringLiteral("detectDialog"));
    resize(640, 480);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText); // it shows disk names: never markup
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    // A range of 0 to 0 makes the bar an indicator that is busy with no value.
    progress_->setRange(0, 0); // busy until the reading has a size
    progress_->setTextVisible(false);

    reportView_ = new QPlainTextEdit(this);
    reportView_->setObjectName(QStringLiteral("reportView"));
    reportView_->setReadOnly(true);
    reportView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportView_->hide();

    fitNote_ = new QLabel(this);
    fitNote_->setObjectName(QStringLiteral("fitNote"));
    fitNote_->setWordWrap(true);
    fitNote_->setTextFormat(Qt::PlainText);
    fitNote_->hide();
    commandView_ = new QPlainTextEdit(this);
    commandView_->setObjectName(QStringLiteral("commandView"));
    commandView_->setReadOnly(true);
    commandView_->setTabChangesFocus(true);
    // Three text lines plus a margin, so a long command stays in a small box that scrolls.
    commandView_->setFixedHeight(commandView_->fontMetrics().lineSpacing() * 3 + 12);
    commandView_->hide();

    stopButton_ = new QPushButton(QStringLiteral("&Stop"), this);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    copyButton_ = new QPushButton(QStringLiteral("&Copy"), this);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->hide();
    fillButton_ = new QPushButton(QStringLiteral("&Fill In the Window"), this);
    fillButton_->setObjectName(QStringLiteral("fillButton"));
    fillButton_->hide();
    openViewButton_ = new QPushButton(QStringLiteral("Open as &Virtual Disk"), this);
    openViewButton_->setObjectName(QStringLiteral("openViewButton"));
    openViewButton_->hide();
    closeButton_ = new QPushButton(QStringLiteral("C&lose"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->hide();
    // With auto-default off, focus alone does not make a button the default. Enter triggers only
    // the button ShowResult explicitly makes default.
    for (QPushButton* button :
         {stopButton_, copyButton_, fillButton_, openViewButton_, closeButton_})
        button->setAutoDefault(false);
    // Tab moves focus out of the read-only views instead of being swallowed by them.
    reportView_->setTabChangesFocus(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyButton_);
    buttons->addStretch(1);
    buttons->addWidget(fillButton_);
    buttons->addWidget(openViewButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(reportView_, 1);
    layout->addWidget(fitNote_);
    layout->addWidget(commandView_);
    layout->addStretch(0);
    layout->addLayout(buttons);

    connect(stopButton_, &QPushButton::clicked, this, &DetectDialog::OnStop);
    connect(copyButton_, &QPushButton::clicked, this, &DetectDialog::OnCopy);
    connect(fillButton_, &QPushButton::clicked, this, &DetectDialog::OnFill);
    connect(openViewButton_, &QPushButton::clicked, this, &DetectDialog::OnOpenView);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

    status_->setText(QStringLiteral("Looking at %1 disks…").arg(readPaths_.size()));
    // The timer is only created here; showEvent starts it, so no polling happens before the worker
    // exists.
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMilliseconds);
    connect(refresh_, &QTimer::timeout, this, &DetectDialog::RefreshProgress);
}

DetectDialog::~DetectDialog() {
    // The worker writes error_, report_ and job_, which die with the dialog. It is asked to stop
    // and then joined before they go.
    job_.stopRequested = 1;
    if (worker_.joinable())
        worker_.join();
}

void DetectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, including after a hide. started_ limits the worker to a single
    // run.
    if (started_)
        return;
    started_ = true;
    refresh_->start();
    worker_ = std::thread([this] {
        error_ = detect::DetectArray(readPaths_, detect::SearchLimits{}, report_, &job_);
        // The call is queued so that OnWorkerDone runs on the dialog's thread, not the worker's.
        // error_ and report_ are read only there, after the join.
        QMetaObject::invokeMethod(this, &DetectDialog::OnWorkerDone, Qt::QueuedConnection);
    });
}

void DetectDialog::RefreshProgress() {
    // Once a stop has been requested, only "Stopping…" is shown until the worker ends.
    if (job_.Stopping()) {
        status_->setText(QStringLiteral("Stopping…"));
        return;
    }
    const std::uint64_t read = job_.bytesRead.load(std::memory_order_relaxed);
    const std::uint64_t planned = job_.bytesPlanned.load(std::memory_order_relaxed);
    switch (job_.stage.load(std::memory_order_relaxed)) {
    case detect::DetectJob::Reading:
        status_->setText(QStringLiteral("Reading samples of %1 disks: %2 of %3")
                             .arg(readPaths_.size())
                             .arg(Size(read), Size(planned)));
        if (planned > 0) {
            progress_->setRange(0, kBarSteps);
            // Reading 250 MB of 1000 MB planned sets 250 of the 1000 steps. min keeps the bar at
            // full if reading passes the plan.
            progress_->setValue(static_cast<int>(std::min(read, planned) * kBarSteps / planned));
        }
        break;
    case detect::DetectJob::Weighing:
        status_->setText(
            QStringLiteral("Read %1. Weighing the possible geometries…").arg(Size(read)));
        // Weighing has no measure of progress, so the bar goes back to busy.
        progress_->setRange(0, 0);
        break;
    default:
        break;
    }
}

void DetectDialog::OnStop() {
    if (finished_)
        return;
    // The worker watches this flag. Disabling the button makes the request only once, and
    // RefreshProgress shows "Stopping…" at once instead of at the next tick.
    job_.stopRequested = 1;
    stopButton_->setEnabled(false);
    RefreshProgress();
}

void DetectDialog::reject() {
    // Esc and the Close button arrive here. While the worker runs, closing waits: closeWhenDone_
    // makes OnWorkerDone reject the dialog once the worker ends.
    if (Running()) {
        closeWhenDone_ = true;
        OnStop();
        return;
    }
    QDialog::reject();
}

void DetectDialog::closeEvent(QCloseEvent* event) {
    if (Running()) {
        // The close box is sent down the same stop-then-close path instead of closing at once.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

void DetectDialog::OnWorkerDone() {
    // The worker posts this call as its last step, so the join waits at most for its thread to
    // exit.
    worker_.join();
    finished_ = true;
    refresh_->stop();
    if (closeWhenDone_) {
        // The base reject is called directly, and the result is not shown when the user asked to
        // close.
        QDialog::reject();
        return;
    }
    ShowResult();
}

void DetectDialog::ShowResult() {
    progress_->hide();
    stopButton_->hide();
    closeButton_->show();
    closeButton_->setDefault(true);
    if (!error_.empty()) {
        // The error names the disks by the paths they were read through (/proc/self/fd/N);
        // the user knows their names. The longest path first: /proc/self/fd/1 is the start of
        // /proc/self/fd/12.
        std::string error = error_;
        std::vector<std::size_t> order;
        // Only indices that exist in both lists are rewritten.
        for (std::size_t i = 0; i < readPaths_.size() && i < names_.size(); ++i)
            order.push_back(i);
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return readPaths_[a].size() > readPaths_[b].size();
        });
        for (std::size_t i : order) {
            const std::string shown = posix::ShownName(names_[i]);
            for (std::size_t at = 0; (at = error.find(readPaths_[i], at)) != std::string::npos;) {
                error.replace(at, readPaths_[i].size(), shown);
                // The search resumes after the inserted name, so a name that contains its own path
                // is not replaced again.
                at += shown.size();
            }
        }
        if (!error.empty())
            error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        status_->setText(QString::fromStdString(error));
        closeButton_->setFocus();
        return;
    }
    // A stop without an error shows no report at all.
    if (job_.stopped) {
        status_->setText(QStringLiteral("Detection stopped: nothing was concluded."));
        closeButton_->setFocus();
        return;
    }
    // Three outcomes: no candidate, a settled geometry, or candidates that the evidence does not
    // decide between.
    status_->setText(report_.candidates.empty() ? QStringLiteral("No geometry fits these disks.")
                     : report_.found
                         ? QStringLiteral("Found the array's geometry. The candidates, best first:")
                         : QStringLiteral("Undetermined: the evidence does not settle the "
                                          "geometry. The candidates, best first:"));
    reportView_->setPlainText(QString::fromStdString(detect::ReportText(report_, names_)));
    reportView_->show();
    // With no candidate there is nothing to fill in or turn into a command.
    if (report_.candidates.empty()) {
        closeButton_->setFocus();
        return;
    }
    const detect::Candidate& best = report_.candidates.front();
    std::string why;
    // fit_ is what OnFill later copies to chosen_. why is shown only when the best candidate does
    // not fit.
    fit_ = FitToWindow(best, blockSizes_, diskCounts_, why);
    fitNote_->show();
    if (fit_) {
        fitNote_->setText(
            QStringLiteral("The best candidate fits this window: Fill In sets the number of "
                           "disks, their order, the type of RAID and the block size."));
        fillButton_->show();
        fillButton_->setDefault(true);
        fillButton_->setFocus();
    } else {
        fitNote_->setText(QStringLiteral("The best candidate does not fit this window's "
                                         "choices: %1 This command writes its image (put the "
                                         "output's name for OUTPUT):")
                              .arg(QString::fromStdString(why)));
        // In place of Fill In, the user gets the command to copy and the virtual disk view.
        commandView_->setPlainText(QString::fromStdString(detect::LinearizeCommand(best, names_)));
        commandView_->show();
        copyButton_->show();
        copyButton_->setFocus();
        openViewButton_->show();
    }
}

void DetectDialog::OnCopy() {
    // The whole command text is copied, exactly as shown.
    QGuiApplication::clipboard()->setText(commandView_->toPlainText());
}

void DetectDialog::OnOpenView() {
    // Acts only in the case where ShowResult shows this button: a candidate exists but does not
    // fit.
    if (fit_ || report_.candidates.empty())
        return;
    viewCandidate_ = report_.candidates.front();
    accept();
}

void DetectDialog::OnFill() {
    // Acts only when the best candidate fits, the only case in which the Fill In button is shown.
    if (!fit_)
        return;
    chosen_ = fit_;
    accept();
}

} // namespace orvane
