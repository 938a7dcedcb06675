// Times one arrangement job through the raid window, as a user runs it: the real disk probe
// lists the member images, the main dialog gets the members placed in its slots, Start runs
// the copy progress dialog and its worker, and the save dialog is answered with the output
// path. Prints the seconds from the answer of the save dialog to the dialog's end (the job
// itself), then the seconds from Start (dialogs included).
//
//   raid-window-bench OUTPUT.img MEMBER|missing ... (RAID 5, hardware layout, 128-sector blocks)
//
// Needs DriveSurvey.exe beside this program. Runs under the offscreen platform unless
// QT_QPA_PLATFORM names another (to watch it in a real window); the store
// and the install record live in a temporary ORVANE_ROOT.

#include "engineui/ImageSaveDialog.h"
#include "mainwindow/MainDialog.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/desktop/ProductApplication.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/platform/Store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

QElapsedTimer answered;

// Answers the save dialog with path as soon as it is the active modal window.
void AnswerSaveDialogWith(const QString& path) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* save = qobject_cast<orvane::ImageSaveDialog*>(QApplication::activeModalWidget());
        if (!save || !save->isVisible())
            return;
        timer->stop();
        answered.start();
        save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* buttons = save->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->click();
        }
    });
    timer->start();
}

int ChooserIndexOf(QComboBox* chooser, const QString& fileName) {
    for (int i = 0; i < chooser->count(); ++i) {
        if (chooser->itemText(i).startsWith(fileName + QStringLiteral("   Disk ")))
            return i;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: raid-window-bench OUTPUT.img MEMBER|missing ...\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvane::SetUpProductApplication();
    // The closing box (and any other) is recorded and answered at once, not waited on.
    orvane::ScriptedMessageBoxes boxes;

    QTemporaryDir root, install, images;
    qputenv("ORVANE_ROOT", root.path().toUtf8());
    qputenv("ORVANE_IMAGES", images.path().toUtf8());
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    fs::copy_file(self / "DriveSurvey.exe", install.filePath("DriveSurvey.exe").toStdString());
    orvane::store::WriteString(orvane::store::Root::ClassesRoot, "OrvaneRWD5", "FilePath",
                               install.path().toStdString());

    // The probe offers image files of one folder: link each member there as slotN.img.
    const std::vector<std::string> members(argv + 2, argv + argc);
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        if (members[slot] != "missing")
            fs::create_symlink(
                fs::absolute(members[slot]),
                images.filePath(QStringLiteral("slot%1.img").arg(slot)).toStdString());
    }

    orvane::MainDialog dialog;
    if (dialog.Initialise())
        return 2;
    auto* count = dialog.findChild<QComboBox*>(QStringLiteral("diskCountList"));
    count->setCurrentIndex(static_cast<int>(members.size()) - 3);
    dialog.OnDiskCountChange();
    auto* chooser = dialog.findChild<QComboBox*>(QStringLiteral("diskChooser"));
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        if (members[slot] == "missing")
            continue;
        const int index = ChooserIndexOf(chooser, QStringLiteral("slot%1.img").arg(slot));
        if (index < 0)
            return 2;
        dialog.OnMemberListClick(static_cast<int>(slot), 1);
        chooser->setCurrentIndex(index);
        dialog.OnChooserSelChange();
    }
    dialog.findChild<QComboBox*>(QStringLiteral("raidTypeList"))->setCurrentIndex(1);
    dialog.OnTypeChange();
    dialog.findChild<QComboBox*>(QStringLiteral("blockSizeList"))->setCurrentIndex(4); // 128

    AnswerSaveDialogWith(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    clock.start();
    dialog.OnStart();
    std::printf("%.3f %.3f\n", static_cast<double>(answered.nsecsElapsed()) / 1e9,
                static_cast<double>(clock.nsecsElapsed()) / 1e9);
    return 0;
}
