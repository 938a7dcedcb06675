/*
 * Builds the splash window: a frameless, always-on-top dialog filled with BackgroundColour,
 * showing the resource picture at its own size when it loads, then fixed at that size and centred
 * in the primary screen's available area.
 */
#include "SplashDialog.h"

#include "ui_SplashDialog.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace orvane::setup {

SplashDialog::SplashDialog(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::SplashDialog>()) {
    ui_->setupUi(this);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, BackgroundColour());
    setPalette(yellow);
    setAutoFillBackground(true);

    const QPixmap picture(QStringLiteral(":/setup/bitmap157.bmp"));
    if (!picture.isNull()) {
        ui_->splashPicture->setPixmap(picture);
        ui_->splashPicture->resize(picture.size());
        resize(picture.size());
    }
    // Fixed only after the picture may have resized the dialog; if the picture does not load, the
    // form's own size is the one kept.
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

SplashDialog::~SplashDialog() = default;

QColor SplashDialog::BackgroundColour() {
    return QColor(253, 250, 130);
}

} // namespace orvane::setup
