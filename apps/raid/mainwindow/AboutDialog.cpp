/*
 * Builds the about box from its designer form. It then adjusts the icon, the title font and the
 * hint colour, and adds a Help button whose press is passed on as HelpRequested.
 */
#include "AboutDialog.h"

#include "ui_AboutDialog.h"
#include "widgets/ArtworkStyle.h"

#include <QPixmap>
#include <QPushButton>

namespace orvane {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog) {
    ui->setupUi(this);
    // Gives only a title bar, a system menu and a close box, with no minimize or maximize. Qt
    // applies the fixed-size hint on Windows only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The resource image is scaled to 64 by 64 with smoothing, keeping its aspect ratio.
    ui->appIconPicture->setPixmap(
        QPixmap(QStringLiteral(":/raid/icon128-256.png"))
            .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QFont title = ui->productText->font();
    title.setPointSize(title.pointSize() + 4);
    title.setBold(true);
    ui->productText->setFont(title);
    QPalette quiet = ui->hintText->palette();
    quiet.setColor(QPalette::WindowText, artwork::style::kSlate);
    ui->hintText->setPalette(quiet);
    // The button box emits helpRequested for a HelpRole button. The connection below re-emits it
    // as this dialog's signal, without closing the dialog.
    QPushButton* help = ui->buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(ui->buttons, &QDialogButtonBox::helpRequested, this, &AboutDialog::HelpRequested);
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // OK is made the default, so Enter accepts the dialog; focus also starts on OK.
    ui->buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    ui->buttons->button(QDialogButtonBox::Ok)->setFocus();
}

AboutDialog::~AboutDialog() = default;

} // namespace orvane
