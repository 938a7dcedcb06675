#include "TempFolder.h"
#include "inventory/FindFileNoCase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(FindFileNoCaseTest, FindsInstalledFilesWhateverTheirCase) {
    test::TempFolder folder;
    for (const char* name : {"pane1a.bmp", "MOTION.avi", "Both.txt", "both.TXT", "both.txt"})
        std::ofstream(folder.File(name)) << name;
    std::filesystem::create_directory(folder.File("DriveSurvey.exe"));
    std::filesystem::create_directory(folder.File("sub"));
    std::ofstream(folder.File("sub/inner.bin")) << "x";
    std::filesystem::create_symlink("pane1a.bmp", folder.File("link.BMP"));

    const std::string& f = folder.Path();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Pane1a.bmp", f + "/pane1a.bmp"},
        {"PANE1A.BMP", f + "/pane1a.bmp"},
        {"motion.avi", f + "/MOTION.avi"},
        {"both.txt", f + "/both.txt"}, // the exact name wins
        {"BOTH.TXT", f + "/Both.txt"}, // else the first in byte order
        {"Link.bmp", f + "/link.BMP"}, // a link to a file is a file
        {"DriveSurvey.exe", ""},       // a folder is not a file
        {"pane2a.bmp", ""},
        {"pane1a.bm", ""},
        {"sub/inner.bin", ""}, // names only, no paths
        {"", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FindFileNoCase(f, name), expected) << name;
    EXPECT_EQ(FindFileNoCase("", "pane1a.bmp"), "");
    EXPECT_EQ(FindFileNoCase(f + "/missing", "pane1a.bmp"), "");
}

} // namespace
} // namespace orvane
