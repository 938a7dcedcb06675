#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>

namespace orvane {

// The save dialog of the arrangement file: Qt's own file dialog (never the desktop's native
// one), one filter "*.img", no default extension.
//
// It reopens with its previous answer in the name field (the last accepted path, or one
// given with SetPreviousAnswer). Before it accepts an existing file it asks
// "<name> already exists.\nDo you want to replace it?" through the program's message box;
// a path whose folder does not exist is refused. So it asks about the very path it returns,
// and the output choice asks about any other file it derives from that path.
class ImageSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ImageSaveDialog(QWidget* owner = nullptr);

    // Runs the dialog modally. The chosen absolute path, or nothing when cancelled.
    std::optional<QString> DoModal();

    void SetPreviousAnswer(const QString& path) { previousAnswer_ = path; }
    const QString& PreviousAnswer() const { return previousAnswer_; }

    void accept() override;

private:
    QString previousAnswer_;
};

} // namespace orvane
