#pragma once

#include "InstallScreen.h"
#include "InstallWorker.h"

#include <QDialog>
#include <QIcon>
#include <atomic>
#include <memory>
#include <thread>

namespace Ui {
class InstallProgressDialog;
}

namespace orvane::setup {

class MessageBinding;

// The progress screen: hosts InstallWorker on its own thread and shows its progress. The
// worker changes the screen only through the InstallScreen calls, each carried out on the
// user-interface thread while the worker waits. The screen cannot be closed while the worker
// runs (close box and Esc are ignored), so the worker never outlives it; when the worker has
// finished, the screen joins its thread and closes, and the run ends.
class InstallProgressDialog : public QDialog, public InstallScreen {
    Q_OBJECT
public:
    InstallProgressDialog(MessageBinding& binding, InstallFolders folders,
                          QWidget* parent = nullptr);
    ~InstallProgressDialog() override;

    // Fetches the screen's texts (messages base + 2, + 3, + 86) and starts the worker.
    // Returns false when the run must end ("Unable to Parse Text", or "Unable to determine
    // Language Key" for an empty Language, was shown); no worker was started then.
    bool Initialise();

    bool WorkerRunning() const { return worker_.joinable(); }
    // Whether the worker gave the install record its final values; valid once it finished.
    bool RecordWritten() const { return recordWritten_; }

    // InstallScreen, called on the worker's thread.
    void ShowProgress(int percent) override;
    void ShowOutcome(const std::string& caption) override;
    void WorkerFinished(bool recordWritten) override;

    // Ignored while the worker runs.
    void reject() override;

    // "<percent> %".
    static QString PercentText(int percent);

signals:
    // Emitted on the user-interface thread for every progress figure the worker shows.
    void ProgressShown(int percent);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FinishRun();

    std::unique_ptr<Ui::InstallProgressDialog> ui_;
    MessageBinding& binding_;
    InstallFolders folders_;
    QIcon appIcon_;
    std::thread worker_;
    std::atomic<bool> recordWritten_{false};
};

} // namespace orvane::setup
