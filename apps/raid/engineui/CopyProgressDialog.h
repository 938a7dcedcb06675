#pragma once

#include "flow/ArrangementCreation.h"
#include "orvane/geometry/ArrangementJob.h"
#include "widgets/PictureBackground.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QTimer;

namespace Ui {
class CopyProgressDialog;
}

namespace orvane {

class DialogUserPrompts;

// "Creating Arrangement Fragments": the modal window that lives exactly as long as one
// arrangement-file creation. When it is shown it resets the job's stop flag, starts the
// animation and starts the copy worker (CreateArrangement on its own thread); when the worker
// has finished, however it ended, it shows what was done (DescribeCompletion) and closes.
//
// A line under the array's picture names the member whose reads fail, and says when it is
// gone (rebuilt from the others, or the walk ends); empty while every member reads.
//
// Stop asks "Do you want to stop the current process ?" while the walk waits at its next row
// boundary; Yes ends the walk there, No lets it go on. The worker never touches a widget: it
// stores its figures, which the dialog shows at least ten times a second and once more,
// final, when the worker ends. There is no close box, and Enter and Esc do nothing: the only
// way out is the worker's end.
class CopyProgressDialog : public QDialog {
    Q_OBJECT

public:
    // clipPath: the animation clip to play ("" or a missing file shows nothing).
    CopyProgressDialog(ArrangementJob& job, std::string clipPath, QWidget* parent = nullptr);
    ~CopyProgressDialog() override;

    // How the job ended; valid once the dialog has closed.
    const ArrangementOutcome& Outcome() const { return outcome; }

    // The Stop command.
    void OnStop();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Figures;

    void StartWorker();
    void RefreshFigures();
    void OnWorkerDone();

    std::unique_ptr<Ui::CopyProgressDialog> ui;
    ArrangementJob& job;
    PictureBackground background;
    std::unique_ptr<DialogUserPrompts> prompts;
    std::unique_ptr<Figures> figures;
    QTimer* refreshTimer = nullptr;
    std::thread worker;
    std::atomic<int> workerDone{0};
    bool started = false;
    bool asking = false;          // the Stop question is open
    bool doneWhileAsking = false; // the worker ended meanwhile; the dialog ends after the answer
    ArrangementOutcome outcome;
};

} // namespace orvane
