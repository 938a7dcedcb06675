/*
 * Runs CreateArrangement on a worker thread that starts the first time the dialog is shown. A 100
 * ms timer copies the worker's atomic figures into the fields and progress bar. When the worker
 * returns, it queues OnWorkerDone onto the user-interface thread, which joins it, shows the final
 * figures and closes the dialog. Stop asks for confirmation and then only sets the job's stop
 * flag. Close requests and keys are ignored while the worker runs.
 */
#include "CopyProgressDialog.h"

#include "DialogUserPrompts.h"
#include "platform/MessageBox.h"
#include "ui_CopyProgressDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace orvane {

// The worker's figures, stored by the worker and picked up by the user-interface thread.
class CopyProgressDialog::Figures final : public ArrangementDisplay {
public:
    // Called on the worker thread. Relaxed order is enough because each figure is read on its own,
    // with no ordering between them.
    void ShowBytesCopied(std::int64_t bytes) override {
        bytesCopied.store(bytes, std::memory_order_relaxed);
    }
    void ShowPercent(int value) override { percent.store(value, std::memory_order_relaxed); }
    void ShowTotalSize(std::int64_t bytes) override {
        totalBytes.store(bytes, std::memory_order_relaxed);
    }

    std::atomic<std::int64_t> bytesCopied{-1}; // -1: nothing copied yet, field stays empty
    std::atomic<int> percent{0};
    std::atomic<std::int64_t> totalBytes{-1}; // -1: not known yet, field stays empty
};

namespace {
constexpr int kRefreshMilliseconds = 100;
const char* const kStopQuestion = "Do you want to stop the current process ?";
} // namespace

CopyProgressDialog::CopyProgressDialog(QWidget* parent, std::string clipPath, ArrangementJob& job)
    : QDialog(parent), ui(new Ui::CopyProgressDialog), job(job),
      prompts(std::make_unique<DialogUserPrompts>(this)), figures(std::make_unique<Figures>()) {
    ui->setupUi(this);
    // A caption and a frame, but no window menu and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->progressBar->SetBordered(true);
    connect(ui->stopButton, &QPushButton::clicked, this, &CopyProgressDialog::OnStop);

    // The animation plays only when a clip path was given and it opened.
    if (!clipPath.empty() && ui->animation->Open(QString::fromStdString(clipPath)))
        ui->animation->Play();

    // The timer is started with the worker, not here.
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMilliseconds);
    connect(refreshTimer, &QTimer::timeout, this, &CopyProgressDialog::RefreshFigures);
}

// Joining a thread that is still running avoids destroying a joinable std::thread, which would
// terminate the program.
CopyProgressDialog::~CopyProgressDialog() {
    if (worker.joinable())
        worker.join();
}

void CopyProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The started flag keeps a later show from launching a second worker.
    if (!started) {
        started = true;
        StartWorker();
    }
}

void CopyProgressDialog::StartWorker() {
    // Both flags are reset before the thread exists, so the worker never sees a stale stop
    // request.
    job.stopRequested = 0;
    workerDone = 0;
    refreshTimer->start();
    worker = std::thread([this] {
        outcome = CreateArrangement(job, *prompts, *figures);
        workerDone = 1;
        // A queued call runs OnWorkerDone on the user-interface thread after this lambda has
        // stored outcome.
        QMetaObject::invokeMethod(this, &CopyProgressDialog::OnWorkerDone, Qt::QueuedConnection);
    });
}

void CopyProgressDialog::RefreshFigures() {
    const std::int64_t copied = figures->bytesCopied.load(std::memory_order_relaxed);
    const std::int64_t total = figures->totalBytes.load(std::memory_order_relaxed);
    if (copied >= 0)
        ui->sizeCopiedField->setText(QString::number(copied));
    if (total >= 0)
        ui->totalSizeField->setText(QString::number(total));
    ui->progressBar->SetPos(figures->percent.load(std::memory_order_relaxed));
}

void CopyProgressDialog::OnWorkerDone() {
    // The join returns promptly because the queued call comes at the end of the worker lambda.
    worker.join();
    refreshTimer->stop();
    // One last refresh shows the final figures that the stopped timer would otherwise miss.
    RefreshFigures();
    ui->animation->Stop();
    reject();
}

void CopyProgressDialog::OnStop() {
    // Only a Yes answer sets the flag. The copy then stops when the worker next checks it.
    if (ShowMessageBox(kStopQuestion, BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes)
        job.stopRequested = 1;
}

void CopyProgressDialog::closeEvent(QCloseEvent* event) {
    // workerDone is set by the worker before it queues OnWorkerDone.
    if (workerDone)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CopyProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Ignoring every key also stops Escape, which a QDialog would otherwise turn into reject.
    event->ignore();
}

void CopyProgressDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The default painting is used only when the background does not paint itself.
    if (!background.Paint(painter))
        QDialog::paintEvent(event);
}

} // namespace orvane
