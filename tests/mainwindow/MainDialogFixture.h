#pragma once

// A machine of the test's own for the raid program's main dialog: ORVANE_ROOT (and so the
// store) in a fresh folder, an install record pointing at an install folder, and a probe there
// that the test chooses: the scripted stand-in (a fixed disk list) or the real disk probe.

#include "DialogDriver.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "mainwindow/MainDialog.h"
#include "platform/MessageBox.h"
#include "platform/Store.h"

#include <QComboBox>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::test {

class MainDialogFixture : public ::testing::Test {
protected:
    void WriteInstallRecord() {
        ASSERT_TRUE(store::WriteString(store::Root::ClassesRoot, "OrvaneRWD5", "FilePath",
                                       install_.Path()));
    }

    void StageProbe(const std::string& program) {
        const std::string path = install_.File("DriveSurvey.exe");
        std::filesystem::copy_file(program, path,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
    }

    // Installs with the scripted probe, which will report the disks given as
    // {model, size in bytes, device path}.
    struct Disk {
        int number;
        std::string model;
        std::string sizeBytes;
        std::string device;
    };
    void InstallWithDisks(const std::vector<Disk>& disks) {
        WriteInstallRecord();
        StageProbe(ORVANE_SCRIPTED_PROBE);
        std::ofstream script(scriptFile_, std::ios::trunc);
        for (const Disk& disk : disks) {
            const std::string name = "Disk" + std::to_string(disk.number);
            script << "write\tOV Windows\t" << name << "\t1\n"
                   << "write\tOV Windows\\Model\t" << name << '\t' << disk.model << '\n'
                   << "write\tOV Windows\\Size\t" << name << '\t' << disk.sizeBytes << '\n'
                   << "write\tOV Windows\\Device\t" << name << '\t' << disk.device << '\n';
        }
    }

    template <typename T> T* Child(const char* name) {
        T* widget = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QComboBox* Combo(const char* name) { return Child<QComboBox>(name); }
    QTableWidget* MemberList() { return Child<QTableWidget>("memberList"); }

    // Puts the chooser's entry `index` into member slot `row`, as a click on the cell and a
    // pick in the chooser do.
    void Pick(int row, int index) {
        dialog_->OnMemberListClick(row, 1);
        QComboBox* chooser = Combo("diskChooser");
        chooser->setCurrentIndex(index);
        dialog_->OnChooserSelChange();
    }

    TempFolder root_;
    ScopedEnvironment rootVariable_{"ORVANE_ROOT", root_.Path()};
    TempFolder install_;
    TempFolder scratch_;
    std::string scriptFile_ = scratch_.File("probe-script");
    ScopedEnvironment scriptVariable_{"ORVANE_PROBE_SCRIPT", scriptFile_};
    ScriptedMessageBoxes boxes_;
    std::unique_ptr<MainDialog> dialog_ = std::make_unique<MainDialog>();
};

} // namespace orvane::test
