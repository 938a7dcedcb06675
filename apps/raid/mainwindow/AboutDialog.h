#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace orvane {

// "About Orvane For RAID 5": the application icon, the product and its version, what it does,
// and the buttons Help and OK (Esc and the close box close it too).
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

signals:
    // Help was pressed: whoever shows the help opens it.
    void HelpRequested();

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};

} // namespace orvane
