#pragma once

#include "DetectedArray.h"
#include "orvane/detect/DetectJob.h"
#include "orvane/detect/DetectReport.h"

#include <QDialog>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orvane {

// "Detect Array": finds the geometry of the disks placed in the main window's slots. When
// shown it starts the detection on a worker thread and shows what it is reading and how far;
// Stop (or closing the dialog) ends it at the next read. Then it shows the ranked candidates
// with their evidence. When the best one fits the window's lists, "Fill In" closes the dialog
// with it (Fill()); otherwise the raid-linearize command line for it is shown, selectable, with
// Copy, and "Open as Virtual Disk" closes the dialog with it (ViewCandidate()) so the window
// can serve it read-only. Stopping loses nothing: detection only reads.
class DetectDialog : public QDialog {
    Q_OBJECT

public:
    // readPaths: what the worker reads, one per disk; names: how the report and the command
    // name each disk. blockSizes and diskCounts: what the window's lists offer.
    DetectDialog(std::vector<std::string> readPaths, std::vector<std::string> names,
                 std::vector<std::uint32_t> blockSizes, std::vector<int> diskCounts,
                 QWidget* parent = nullptr);
    ~DetectDialog() override;

    // The best candidate in the window's form, once the dialog was closed with Fill In.
    const std::optional<WindowArray>& Fill() const { return chosen_; }
    // The best candidate, once the dialog was closed with Open as Virtual Disk.
    const std::optional<detect::Candidate>& ViewCandidate() const { return viewCandidate_; }
    // Once the worker has ended.
    bool Running() const { return started_ && !finished_; }
    bool Stopped() const { return job_.stopped; }
    const detect::DetectReport& Report() const { return report_; }
    // The samples read so far and what they take in all, every disk together.
    std::uint64_t BytesRead() const { return job_.bytesRead; }
    std::uint64_t BytesPlanned() const { return job_.bytesPlanned; }

    void OnStop();
    void OnCopy();
    void OnFill();
    void OnOpenView();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshProgress();
    void OnWorkerDone();
    void ShowResult();

    std::vector<std::string> readPaths_;
    std::vector<std::string> names_;
    std::vector<std::uint32_t> blockSizes_;
    std::vector<int> diskCounts_;

    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* reportView_ = nullptr;
    QLabel* fitNote_ = nullptr;
    QPlainTextEdit* commandView_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* fillButton_ = nullptr;
    QPushButton* openViewButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QTimer* refresh_ = nullptr;

    detect::DetectJob job_;
    detect::DetectReport report_;
    std::string error_;
    std::optional<WindowArray> fit_;
    std::optional<WindowArray> chosen_;
    std::optional<detect::Candidate> viewCandidate_;
    std::thread worker_;
    bool started_ = false;
    bool finished_ = false;
    bool closeWhenDone_ = false;
};

} // namespace orvane
