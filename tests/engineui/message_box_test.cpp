// The one message box function with a real box: texts that carry disk models and paths are
// shown as they are, never read as markup.

#include "DialogDriver.h"
#include "orvane/desktop/MessageBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace orvane::test {
namespace {

TEST(MessageBoxTest, ShowsUntrustedTextAsPlainText) {
    const std::string text =
        "Cannot read the disk \"<b>WD</b><img src=\"/etc/passwd\">   Disk 3\" (/srv/a&amp;b.img)";
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    QString caption;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            shown = label->text();
        box->button(QMessageBox::Ok)->click();
    });
    ModalWatchdog watchdog;
    EXPECT_EQ(ShowMessageBox(text, BoxIcon::Error), BoxAnswer::Ok);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_EQ(caption, "Orvane");
}

} // namespace
} // namespace orvane::test
