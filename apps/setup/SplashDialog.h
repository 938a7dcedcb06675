#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class SplashDialog;
}

namespace orvane::setup {

// The splash: bitmap 157 on pale yellow, RGB(253, 250, 130), frameless, centred on the
// screen and above other windows. Made, shown and destroyed on the user-interface thread at
// the splash thread's request.
class SplashDialog : public QDialog {
    Q_OBJECT
public:
    explicit SplashDialog(QWidget* parent = nullptr);
    ~SplashDialog() override;

    static QColor BackgroundColour();

private:
    std::unique_ptr<Ui::SplashDialog> ui_;
};

} // namespace orvane::setup
