#pragma once

// A machine of the test's own for the raid program's main dialog: ORVANE_ROOT (and so the
// store) in a fresh folder, an install record pointing at an install folder with the step
// pictures and the help, and a probe there that the test chooses: the scripted stand-in (a
// fixed disk list) or the real disk probe.

#include "DialogDriver.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "mainwindow/MainDialog.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/DeviceIdentity.h"
#include "orvane/platform/Store.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::test {

class MainDialogFixture : public ::testing::Test {
protected:
    void WriteInstallRecord() {
        ASSERT_TRUE(store::WriteString(store::Root::ClassesRoot, "OrvaneRWD5", "FilePath",
                                       install_.Path()));
        // The step pictures in two plain colours, so a test can tell which one shows, and the
        // help under its installed name.
        StepPicture(1).save(QString::fromStdString(install_.File("pane1a.bmp")), "BMP");
        StepPicture(2).save(QString::fromStdString(install_.File("pane2a.bmp")), "BMP");
        std::ofstream(install_.File("OrvaneHelp.chm"))
            << "<html><body><h1>Orvane help</h1><p>Placing the member disks</p></body></html>";
    }

    static QImage StepPicture(int step) {
        QImage picture(336, 72, QImage::Format_RGB32);
        picture.fill(step == 1 ? QColor(200, 40, 40) : QColor(40, 160, 60));
        return picture;
    }

    // The step the header shows: 1, 2, or 0 for neither picture.
    int ShownStep() {
        const QImage shown =
            Child<QLabel>("panePicture")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        for (int step : {1, 2}) {
            if (!shown.isNull() && shown == StepPicture(step))
                return step;
        }
        return 0;
    }

    void StageProbe(const std::string& program) {
        const std::string path = install_.File("DriveSurvey.exe");
        std::filesystem::copy_file(program, path,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
    }

    // A disk for the scripted probe to report. An empty device gets an image file of the
    // disk's size in the test's scratch folder.
    struct Disk {
        int number;
        std::string model;
        std::int64_t sizeBytes;
        std::string device;
    };

    // Installs with the scripted probe, which will report the disks given, with the identity
    // of each device that exists.
    void InstallWithDisks(std::vector<Disk> disks) {
        WriteInstallRecord();
        StageProbe(ORVANE_SCRIPTED_PROBE);
        std::ofstream script(scriptFile_, std::ios::trunc);
        for (Disk& disk : disks) {
            if (disk.device.empty()) {
                disk.device = scratch_.File("disk" + std::to_string(disk.number) + ".img");
                std::ofstream(disk.device).close();
                EXPECT_EQ(::truncate(disk.device.c_str(), disk.sizeBytes), 0);
            }
            const std::string name = "Disk" + std::to_string(disk.number);
            script << "write\tOV Windows\t" << name << "\t1\n"
                   << "write\tOV Windows\\Model\t" << name << '\t' << disk.model << '\n'
                   << "write\tOV Windows\\Size\t" << name << '\t' << disk.sizeBytes << '\n'
                   << "write\tOV Windows\\Device\t" << name << '\t' << disk.device << '\n';
            struct stat info {};
            if (::stat(disk.device.c_str(), &info) == 0) {
                if (const auto identity = DeviceIdentity::Of(info))
                    script << "write\tOV Windows\\Identity\t" << name << '\t' << identity->ToText()
                           << '\n';
            }
            devices_[disk.number] = disk.device;
        }
    }

    template <typename T> T* Child(const char* name) {
        T* widget = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QComboBox* Combo(const char* name) { return Child<QComboBox>(name); }
    QTableWidget* MemberList() { return Child<QTableWidget>("memberList"); }

    // Puts disk `disk` into member slot `row`, as a click on the slot and a pick in the
    // chooser do.
    void Pick(int row, int disk) {
        dialog_->OnMemberListClick(row, 1);
        QComboBox* chooser = Combo("diskChooser");
        const int index = chooser->findData(disk);
        ASSERT_GE(index, 0) << "disk " << disk << " is not offered";
        chooser->setCurrentIndex(index);
        dialog_->OnChooserSelChange();
    }

    std::vector<std::optional<DiskNumber>> Slots(std::initializer_list<int> disks) {
        std::vector<std::optional<DiskNumber>> placed;
        for (int disk : disks)
            placed.push_back(disk < 0 ? std::nullopt : std::optional<DiskNumber>(DiskNumber(disk)));
        return placed;
    }

    TempFolder root_;
    ScopedEnvironment rootVariable_{"ORVANE_ROOT", root_.Path()};
    TempFolder install_;
    TempFolder scratch_;
    std::string scriptFile_ = scratch_.File("probe-script");
    ScopedEnvironment scriptVariable_{"ORVANE_PROBE_SCRIPT", scriptFile_};
    ScriptedMessageBoxes boxes_;
    std::map<int, std::string> devices_;
    std::unique_ptr<MainDialog> dialog_ = std::make_unique<MainDialog>();
};

} // namespace orvane::test
