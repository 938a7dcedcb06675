#pragma once

#include <array>
#include <string_view>

// The files setup installs, in the order it copies them. The order is part of the product:
// the progress figures (row index x 100 / 16) and the rows a missing file cuts off depend
// on it.
namespace orvane::setup {

enum class ExtraCopy {
    None,
    WindowsFolder,         // also into the Windows folder, same name
    WindowsFolderDiskpeek, // also into the Windows folder, as "Diskpeek.exe"
    SystemFolder,          // also into the system folder, same name
    WindowsFolderOnly,     // only into the Windows folder (the uninstaller); no progress step
};

struct InstallFileRow {
    std::string_view name;
    ExtraCopy extra;
    bool removedByStagingClean; // rows 1 to 11
};

inline constexpr std::array<InstallFileRow, 16> kInstallFileTable{{
    {"OVraid5DS.exe", ExtraCopy::None, true},
    {"OVraid5.exe", ExtraCopy::None, true},
    {"MOTION.avi", ExtraCopy::None, true},
    {"diskpeek.exe", ExtraCopy::WindowsFolderDiskpeek, true},
    {"pane1.BMP", ExtraCopy::WindowsFolder, true},
    {"pane1a.bmp", ExtraCopy::WindowsFolder, true},
    {"pane2.bmp", ExtraCopy::WindowsFolder, true},
    {"pane2a.bmp", ExtraCopy::None, true},
    {"pane3.bmp", ExtraCopy::None, true},
    {"pane4.bmp", ExtraCopy::None, true},
    {"pane5.bmp", ExtraCopy::None, true},
    {"OrvaneHelp.chm", ExtraCopy::None, false},
    {"TextPickRWD5.dll", ExtraCopy::None, false},
    {"UninstallOVRaid5.exe", ExtraCopy::WindowsFolderOnly, false},
    {"DriveSurvey.exe", ExtraCopy::None, false},
    {"drvreset.bat", ExtraCopy::SystemFolder, false},
}};

inline constexpr int kInstallFileCount = static_cast<int>(kInstallFileTable.size());

// The command-line programs of the same engine, installed beside the window program (which
// runs raid-mount for "Open as virtual disk"). They are copied after the table's rows, with no
// pause or progress step of their own, so the progress figures stay the table's; a missing
// one leaves the installation incomplete like a missing row.
inline constexpr std::array<std::string_view, 3> kCommandLinePrograms{"raid-linearize",
                                                                      "raid-detect", "raid-mount"};

// Names of the programs and links the table's rows lead to.
inline constexpr std::string_view kRaidProgram = "OVraid5DS.exe";
inline constexpr std::string_view kOtherMainProgram = "OVraid5.exe";
inline constexpr std::string_view kUninstaller = "UninstallOVRaid5.exe";
inline constexpr std::string_view kDiskpeekWindowsName = "Diskpeek.exe";

} // namespace orvane::setup
