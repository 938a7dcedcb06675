/*
 * Runs an arrangement walk on a worker thread and shows its progress in a dialog. The worker
 * reports through Figures, which keeps counts in atomics and member messages under a mutex. A 100
 * ms timer on the user-interface thread reads them into the fields. When the walk ends, the worker
 * queues OnWorkerDone, which shows the completion box and closes the dialog. Stop pauses the job
 * while its question is open, and the dialog will not close until the worker is done.
 */
#include "CopyProgressDialog.h"

#include "ByteText.h"
#include "CompletionText.h"
#include "DialogUserPrompts.h"
#include "MemberPathText.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_CopyProgressDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <mutex>

namespace orvane {

// The worker's figures, stored by the worker and picked up by the user-interface thread.
class CopyProgressDialog::Figures final : public ArrangementDisplay {
public:
    // Relaxed order is enough here because each count is a lone figure that is read only for
    // display.
    void ShowBytesCopied(std::int64_t bytes) override {
        bytesCopied.store(bytes, std::memory_order_relaxed);
    }
    // The bar is worked out from the bytes and the total the dialog shows, so that it ends
    // at 100 % exactly when every byte is written.
    void ShowPercent(int) override {}
    void ShowTotalSize(std::int64_t bytes) override {
        totalBytes.store(bytes, std::memory_order_relaxed);
    }
    void ShowFailingMember(int slot, const std::string& devicePath) override {
        std::lock_guard lock(mutex);
        if (!goneText.empty())
            return; // a member that is gone stays shown
        failingText = "Member " + std::to_string(slot + 1) + " (" + MemberPathText(devicePath) +
                      ") cannot be read: rebuilding what the others allow";
    }
    void ShowMemberGone(const GoneMember& member, bool rebuilt) override {
        std::lock_guard lock(mutex);
        goneText = "Member " + std::to_string(member.slot + 1) + " (" +
                   MemberPathText(member.devicePath) + ") is gone" +
                   (rebuilt ? ": rebuilt from the others" : "");
    }
    // What the failing-member line shows: empty while every member reads.
    std::string MemberText() const {
        std::lock_guard lock(mutex);
        return goneText.empty() ? failingText : goneText;
    }

    std::atomic<std::int64_t> bytesCopied{-1}; // -1: nothing copied yet, field stays empty
    std::atomic<std::int64_t> totalBytes{-1};  // -1: not known yet, field stays empty

private:
    // It is mutable so that the const MemberText can lock it. Both strings are written by the
    // worker and read by the timer.
    mutable std::mutex mutex;
    std::string failingText;
    std::string goneText;
};

namespace {
constexpr int kRefreshMilliseconds = 100;
const char* const kStopQuestion = "Do you want to stop the current process ?";

QString SizeText(std::int64_t bytes) {
    if (bytes < 1024)
        return QString::fromStdString(GroupedNumber(bytes) + " bytes");
    return QString::fromStdString(GroupedNumber(bytes) + "  (" + ShortSize(bytes) + ")");
}
} // namespace

CopyProgressDialog::CopyProgressDialog(ArrangementJob& job, std::string clipPath, QWidget* parent)
    : QDialog(parent), ui(new Ui::CopyProgressDialog), job(job),
      prompts(std::make_unique<DialogUserPrompts>(this)), figures(std::make_unique<Figures>()) {
    ui->setupUi(this);
    // A caption and a frame, but no window menu and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->progressBar->SetBordered(true);
    connect(ui->stopButton, &QPushButton::clicked, this, &CopyProgressDialog::OnStop);

    // If several members are blank, the picture marks only the last of them.
    int absent = -1;
    for (int slot = 0; slot < job.memberCount; ++slot) {
        if (job.members[slot] == kBlankMember)
            absent = slot;
    }
    ui->arrayPicture->SetMembers(job.memberCount, absent);

    if (!clipPath.empty() && ui->animation->Open(QString::fromStdString(clipPath)))
        ui->animation->Play();

    // The timer is created here but started only with the worker, so nothing is read before the
    // walk begins.
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMilliseconds);
    connect(refreshTimer, &QTimer::timeout, this, &CopyProgressDialog::RefreshFigures);
}

CopyProgressDialog::~CopyProgressDialog() {
    // A dialog torn down while its walk waits on the Stop question must not leave it waiting.
    job.Resume();
    if (worker.joinable())
        worker.join();
}

void CopyProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent can come again when the dialog is shown again; the flag keeps the walk to one
    // start.
    if (!started) {
        started = true;
        StartWorker();
    }
}

void CopyProgressDialog::StartWorker() {
    // Clearing the stop flag and resuming before the thread starts means that state left in the
    // job cannot end or hold the new walk.
    job.stopRequested = 0;
    job.Resume();
    workerDone = 0;
    refreshTimer->start();
    worker = std::thread([this] {
        outcome = CreateArrangement(job, *prompts, *figures);
        workerDone = 1;
        // The queued call runs OnWorkerDone on the user-interface thread, where the widgets may be
        // touched.
        QMetaObject::invokeMethod(this, &CopyProgressDialog::OnWorkerDone, Qt::QueuedConnection);
    });
}

void CopyProgressDialog::RefreshFigures() {
    const std::int64_t copied = figures->bytesCopied.load(std::memory_order_relaxed);
    const std::int64_t total = figures->totalBytes.load(std::memory_order_relaxed);
    if (copied >= 0)
        ui->sizeCopiedField->setText(SizeText(copied));
    if (total >= 0)
        ui->totalSizeField->setText(SizeText(total));
    int percent = 0;
    // The percent is worked out here: 250 of 1,000 bytes gives 25, and copied reaching the total
    // gives exactly 100.
    if (copied >= total && total > 0)
        percent = 100;
    else if (copied > 0 && total > 0)
        percent =
            static_cast<int>(static_cast<double>(copied) * 100.0 / static_cast<double>(total));
    ui->progressBar->SetPos(percent);
    const QString member = QString::fromStdString(figures->MemberText());
    if (ui->failingMemberLabel->text() != member)
        ui->failingMemberLabel->setText(member);
}

void CopyProgressDialog::OnWorkerDone() {
    // While the Stop question is open, finishing waits; OnStop calls this again once the question
    // is answered.
    if (asking) {
        doneWhileAsking = true;
        return;
    }
    worker.join();
    refreshTimer->stop();
    RefreshFigures();
    ui->animation->Stop();
    ui->stopButton->setEnabled(false);
    if (const std::optional<CompletionBox> box = DescribeCompletion(outcome))
        ShowMessageBox(box->text, box->warning ? BoxIcon::Warning : BoxIcon::Information);
    reject();
}

void CopyProgressDialog::OnStop() {
    if (asking || workerDone)
        return;
    asking = true;
    // The walk waits while the question is shown. It resumes whatever the answer, and only Yes
    // sets the stop flag.
    job.Pause();
    if (ShowMessageBox(kStopQuestion, BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes)
        job.stopRequested = 1;
    job.Resume();
    asking = false;
    if (doneWhileAsking)
        OnWorkerDone();
}

void CopyProgressDialog::closeEvent(QCloseEvent* event) {
    // A close request during the walk or during the question is ignored.
    if (workerDone && !asking)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CopyProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Ignoring every key also keeps Escape from rejecting the dialog in the middle of the walk.
    event->ignore();
}

void CopyProgressDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!background.Paint(painter))
        QDialog::paintEvent(event);
}

} // namespace orvane
