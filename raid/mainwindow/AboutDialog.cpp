/*
 * Builds the About box from its form and loads the application icon from the resources into its
 * picture control.
 */
#include "AboutDialog.h"

#include "ui_AboutDialog.h"

#include <QPixmap>

namespace orvane {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog) {
    ui->setupUi(this);
    ui->appIconPicture->setPixmap(QPixmap(QStringLiteral(":/raid/icon128.png")));
}

AboutDialog::~AboutDialog() = default;

} // namespace orvane
