#include "LowSpaceDialog.h"

#include "ui_LowSpaceDialog.h"

namespace orvane {

LowSpaceDialog::LowSpaceDialog(QWidget* parent) : QDialog(parent), ui(new Ui::LowSpaceDialog) {
    ui->setupUi(this);
    // A title bar with the system menu and its close box, nothing else.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

LowSpaceDialog::~LowSpaceDialog() = default;

void LowSpaceDialog::accept() {
    choseAgain_ = true;
    QDialog::accept();
}

void LowSpaceDialog::reject() {
    choseAgain_ = false;
    QDialog::reject();
}

} // namespace orvane
