/*
 * Checks how the folder functions turn ORVANE_ROOT, the effective user, HOME, the XDG variables,
 * user-dirs.dirs and the password database into paths. Each path is the prefix taken from
 * ORVANE_ROOT followed by a system-wide or per-user location. Root gets the system-wide folders,
 * and another user's folders come from that user's environment. Because the choice follows the
 * effective user, the per-user cases run the store tool's folders command as uid 65534 under
 * setpriv and read back its name=path lines; both user tests skip unless run as root.
 */
#include "ChildProcess.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "orvane/platform/Folders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::ScopedEnvironment;

TEST(FoldersTest, TheRootVariableIsAnAbsolutePrefix) {
    struct Case {
        std::optional<std::string> variable;
        std::string prefix;
    };
    const std::string current = std::filesystem::current_path().string();
    // An unset, empty or all-slash value gives no prefix; trailing slashes are dropped, and a
    // relative value is made absolute against the current directory.
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {"", ""},
        {"/", ""},
        {"///", ""},
        {"/tmp/orvane-root", "/tmp/orvane-root"},
        {"/tmp/orvane-root//", "/tmp/orvane-root"},
        {"relative/root", current + "/relative/root"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment root("ORVANE_ROOT", c.variable);
        EXPECT_EQ(folders::Prefix(), c.prefix) << c.variable.value_or("(unset)");
        // The machine store follows the prefix in every case, so with no prefix it is
        // /var/lib/orvane itself.
        EXPECT_EQ(folders::MachineStoreFolder(), c.prefix + "/var/lib/orvane");
    }
}

// Root's folders are the system-wide places and root's own home from the password database,
// whatever HOME and the XDG variables say: `sudo` may keep those of the user who called it.
TEST(FoldersTest, RootUsesTheMachineFoldersAndItsOwnHome) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "these are root's folders";
    test::TempFolder root;
    test::TempFolder callersHome;
    // A caller's home that the lookup could be led into: a user-dirs.dirs file and every variable
    // below point there, and none of it may show up in root's folders.
    std::filesystem::create_directories(callersHome.Path() + "/.config");
    std::ofstream(callersHome.Path() + "/.config/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Caller Desktop\"\n";
    ScopedEnvironment rootVariable("ORVANE_ROOT", root.Path());
    ScopedEnvironment home("HOME", callersHome.Path());
    ScopedEnvironment dataHome("XDG_DATA_HOME", callersHome.Path() + "/data");
    ScopedEnvironment stateHome("XDG_STATE_HOME", callersHome.Path() + "/state");
    ScopedEnvironment configHome("XDG_CONFIG_HOME", callersHome.Path() + "/.config");
    ScopedEnvironment desktop("XDG_DESKTOP_DIR", callersHome.Path() + "/desk");
    const std::string& p = root.Path();
    EXPECT_EQ(folders::UserStoreFolder(), p + "/var/lib/orvane");
    EXPECT_EQ(folders::ProgramFilesFolder(), p + "/opt");
    EXPECT_EQ(folders::WindowsFolder(), p + "/usr/local/share/orvane");
    EXPECT_EQ(folders::SystemFolder(), p + "/usr/local/lib/orvane");
    EXPECT_EQ(folders::ProgramsFolder(), p + "/usr/local/share/applications");
    EXPECT_EQ(folders::StartMenuFolder(), folders::ProgramsFolder());
    const std::string desk = folders::DesktopFolder();
    EXPECT_EQ(desk.find(callersHome.Path()), std::string::npos) << desk;
    // rfind at position 0 tests for a prefix: the desktop must lie under the prefix plus root's
    // home from the password database.
    EXPECT_EQ(desk.rfind(p + ::getpwuid(0)->pw_dir + "/", 0), 0u) << desk;
}

// A user other than root gets folders of their own, from HOME and the XDG variables; run as
// "nobody" through the store tool, since the choice follows the effective user.
TEST(FoldersTest, OtherUsersGetFoldersInTheirHome) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    test::TempFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const std::string tool = root.Path() + "/store-tool";
    // A copy inside the root, which uid 65534 can reach once the folder is opened.
    std::filesystem::copy_file(ORVANE_STORE_TOOL, tool);
    ::chmod(tool.c_str(), 0755);

    auto foldersAsNobody = [&](std::vector<std::string> environment) {
        // env -i drops everything inherited, so each call sees only ORVANE_ROOT and the entries
        // passed in.
        std::vector<std::string> argv = {"setpriv",
                                         "--reuid=65534",
                                         "--regid=65534",
                                         "--clear-groups",
                                         "env",
                                         "-i",
                                         "ORVANE_ROOT=" + root.Path()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(tool);
        argv.push_back("folders");
        const test::ProcessResult result = test::RunProgram(argv);
        std::map<std::string, std::string> folders;
        std::istringstream lines(result.standardOutput);
        for (std::string line; std::getline(lines, line);)
            folders[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return folders;
    };
    const std::string& p = root.Path();

    auto byHome = foldersAsNobody({"HOME=/home/ann"});
    // No output at all means the switch to uid 65534 did not happen.
    if (byHome.empty())
        GTEST_SKIP() << "setpriv could not switch users here";
    EXPECT_EQ(byHome["machineStore"], p + "/var/lib/orvane");
    // With only HOME set, the per-user folders sit under HOME/.local behind the prefix, while the
    // machine store stays the shared one.
    EXPECT_EQ(byHome["userStore"], p + "/home/ann/.local/state/orvane");
    EXPECT_EQ(byHome["programFiles"], p + "/home/ann/.local/opt");
    EXPECT_EQ(byHome["windows"], p + "/home/ann/.local/share/orvane");
    EXPECT_EQ(byHome["system"], p + "/home/ann/.local/share/orvane/system");
    EXPECT_EQ(byHome["programs"], p + "/home/ann/.local/share/applications");
    EXPECT_EQ(byHome["desktop"], p + "/home/ann/Desktop");

    auto byXdg = foldersAsNobody({"HOME=/home/ann", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/data",
                                  "XDG_DESKTOP_DIR=/env/desk"});
    // XDG_STATE_HOME and XDG_DATA_HOME take the place of HOME/.local/state and HOME/.local/share;
    // the start menu is the programs folder.
    EXPECT_EQ(byXdg["userStore"], p + "/state/orvane");
    EXPECT_EQ(byXdg["windows"], p + "/data/orvane");
    EXPECT_EQ(byXdg["system"], p + "/data/orvane/system");
    EXPECT_EQ(byXdg["programs"], p + "/data/applications");
    EXPECT_EQ(byXdg["startMenu"], p + "/data/applications");
    EXPECT_EQ(byXdg["desktop"], p + "/env/desk");

    // The desktop folder as xdg-user-dir names it: user-dirs.dirs first, $HOME expanded.
    test::TempFolder home;
    ::chmod(home.Path().c_str(), 0755);
    // Each level is opened so that uid 65534 can read the file.
    std::filesystem::create_directories(home.Path() + "/.config");
    ::chmod((home.Path() + "/.config").c_str(), 0755);
    const std::string dirs = home.Path() + "/.config/user-dirs.dirs";
    std::ofstream(dirs)
        << "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    ::chmod(dirs.c_str(), 0644);
    // The file is read from HOME as given, while the folder it names still gets the prefix; its
    // entry wins over XDG_DESKTOP_DIR from the environment.
    EXPECT_EQ(foldersAsNobody({"HOME=" + home.Path(), "XDG_DESKTOP_DIR=/env/desk"})["desktop"],
              p + home.Path() + "/Schreibtisch");
    // An absolute path in the file is used as it stands, behind the prefix.
    std::ofstream(dirs) << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
    EXPECT_EQ(foldersAsNobody({"HOME=" + home.Path()})["desktop"], p + "/srv/desk");

    // Relative XDG values are ignored, as the XDG rules say.
    auto relative = foldersAsNobody({"HOME=/home/ann", "XDG_STATE_HOME=state"});
    // The relative value falls back to HOME/.local/state.
    EXPECT_EQ(relative["userStore"], p + "/home/ann/.local/state/orvane");

    // Without HOME, the password database names the home folder.
    auto noHome = foldersAsNobody({});
    // The expectation relies on uid 65534's home in the password database being /nonexistent.
    EXPECT_EQ(noHome["userStore"], p + "/nonexistent/.local/state/orvane");
}

} // namespace
} // namespace orvane
