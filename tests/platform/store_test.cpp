/*
 * Tests the INI-backed store, which keeps one file per root (classes, machine, user) in the folder
 * that ORVANE_ROOT places, through the store functions. The StoreTest fixture points ORVANE_ROOT
 * at a fresh folder, so each test starts with no store at all. Cases check compatibility with
 * QSettings' IniFormat in both directions, keys as trees, refusal of texts the file cannot hold,
 * and what other processes see, using the store tool as a child. Failed writes and writes to
 * malformed files must leave the file byte for byte as it was. OtherUserStoreTest runs the tool as
 * uid 65534 to check a user's store laid over the machine's.
 */
#include "ChildProcess.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"

#include <QSettings>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using store::Root;
using test::ProcessResult;
using test::RunProgram;

// The file's bytes as they are; a file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates missing parent folders and replaces any earlier content, so a test can plant a file
// before the store has made one.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sorted, so a listing can be compared with a fixed list.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ORVANE_STORE_TOOL names the tool's executable; the arguments follow the tool's usage, such as
// "write classes KEY NAME VALUE".
ProcessResult RunTool(std::vector<std::string> args) {
    args.insert(args.begin(), ORVANE_STORE_TOOL);
    return RunProgram(args);
}

// Every test gets its own empty machine: ORVANE_ROOT is a fresh folder.
class StoreTest : public ::testing::Test {
protected:
    std::string ClassesFile() const { return folders::MachineStoreFolder() + "/classes.ini"; }

    // Declared before rootVariable_, so the folder exists when the variable is set; members are
    // destroyed in reverse order, so the variable's scope ends before the folder goes.
    test::TempFolder root_;
    test::ScopedEnvironment rootVariable_{"ORVANE_ROOT", root_.Path()};
};

// Texts that an INI file could easily mangle: blanks at either end, the INI's own
// punctuation, quotes and escapes, a leading "@" (a type tag to QSettings), line breaks,
// characters beyond ASCII, and long texts.
const std::vector<std::string> kAwkwardTexts = {
    "",
    "plain",
    "  blanks around  ",
    "ST3500418AS   Disk 2",
    "a, b; c = d # e",
    "\"quoted\" and 'single'",
    R"(C:\Program Files\Orvane\ and \x41 \0)",
    "@at the start",
    "@@two",
    "line one\nline two\r\n\ttabbed",
    "Grüße, 日本語, 😀",
    "%20 %U0041 [section] [",
    "9\x01"
    "1",
    std::string(5000, 'x'),
};

// The store is given backslash keys, and QSettings reads the same entries as slash-separated
// groups; both readers must give back each text unchanged.
TEST_F(StoreTest, TextsRoundTripAndQSettingsReadsThemAlike) {
    for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        const std::string name = "Disk" + std::to_string(i);
        ASSERT_TRUE(
            store::WriteString(Root::ClassesRoot, "OV Windows\\Model", name, kAwkwardTexts[i]))
            << name;
    }
    QSettings qt(QString::fromStdString(ClassesFile()), QSettings::IniFormat);
    ASSERT_EQ(qt.status(), QSettings::NoError);
    for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        const std::string name = "Disk" + std::to_string(i);
        EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OV Windows\\Model", name), kAwkwardTexts[i])
            << name;
        EXPECT_EQ(
            qt.value(QString::fromStdString("OV Windows/Model/" + name)).toString().toStdString(),
            kAwkwardTexts[i])
            << name;
    }
}

TEST_F(StoreTest, ReadsWhatQSettingsWrote) {
    {
        // The block closes so that QSettings has synced and is gone before the store reads the
        // file.
        QSettings qt(QString::fromStdString(ClassesFile()), QSettings::IniFormat);
        for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i)
            qt.setValue(QString::fromStdString("OrvaneRWD5/Value" + std::to_string(i)),
                        QString::fromStdString(kAwkwardTexts[i]));
        // A slash path written by QSettings is read back with a backslash key.
        qt.setValue("OV Windows/Model/Disk3", "WDC WD5000AAKS-00A7B0");
        qt.sync();
        ASSERT_EQ(qt.status(), QSettings::NoError);
    }
    for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i)
        EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "Value" + std::to_string(i)),
                  kAwkwardTexts[i])
            << i;
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OV Windows\\Model", "Disk3"),
              "WDC WD5000AAKS-00A7B0");
    // A key that holds only a subkey with values still exists.
    EXPECT_TRUE(store::KeyExists(Root::ClassesRoot, "OV Windows"));
}

TEST_F(StoreTest, EachRootHasItsOwnFileInTheStoreFolder) {
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/opt/Orvane"));
    ASSERT_TRUE(store::WriteString(Root::LocalMachine,
                                   "Software\\Microsoft\\Windows\\CurrentVersion",
                                   "ProgramFilesDir", "/opt"));
    ASSERT_TRUE(store::WriteString(Root::CurrentUser, "Shell Folders", "Desktop", "/root/Desktop"));

    // Root's own store is the machine's store, below ORVANE_ROOT.
    const std::string folder = root_.Path() + "/var/lib/orvane";
    EXPECT_EQ(folders::UserStoreFolder(), folder);
    // Each root gets its own file, with a dot-named lock file beside it.
    EXPECT_EQ(FolderNames(folder),
              (std::vector<std::string>{".classes.ini.lock", ".machine.ini.lock", ".user.ini.lock",
                                        "classes.ini", "machine.ini", "user.ini"}));
    // Values are written in quotes.
    EXPECT_NE(ReadText(folder + "/classes.ini").find("[OrvaneRWD5]\nFilePath=\"/opt/Orvane\""),
              std::string::npos);
    // A value written under one root is absent from the others.
    EXPECT_FALSE(store::ReadValue(Root::LocalMachine, "OrvaneRWD5", "FilePath"));
    EXPECT_FALSE(store::ReadValue(Root::ClassesRoot, "Shell Folders", "Desktop"));
    EXPECT_EQ(store::ReadValue(Root::CurrentUser, "Shell Folders", "Desktop"), "/root/Desktop");

    struct stat info {};
    ASSERT_EQ(::stat((folder + "/classes.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "every user reads the machine's store";
}

// Root's store is read by every user's window, whatever umask root had when it was first
// written; a folder that was already there keeps its mode.
TEST_F(StoreTest, TheMachinesStoreFoldersAreMadeForEveryUserUnderAnyUmask) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the machine's store is root's";
    // /var is made beforehand with 0711 to check that a folder that already exists keeps its mode.
    ASSERT_EQ(::mkdir((root_.Path() + "/var").c_str(), 0711), 0);
    // Under umask 077, folders made plainly would be 0700; the umask is restored before any
    // assertion can end the test.
    const mode_t before = ::umask(077);
    const bool written = store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/opt");
    ::umask(before);
    ASSERT_TRUE(written);
    // /var/lib and /var/lib/orvane are made by the write and must be 0755 all the same.
    for (const auto& [folder, mode] : {std::pair{"/var", 0711u}, std::pair{"/var/lib", 0755u},
                                       std::pair{"/var/lib/orvane", 0755u}}) {
        struct stat info {};
        ASSERT_EQ(::stat((root_.Path() + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, mode) << folder;
    }
}

TEST_F(StoreTest, KeysAreCreatedReadAndDeletedAsTrees) {
    using store::CreateKey, store::DeleteKeyTree, store::KeyExists, store::ReadValue;
    EXPECT_FALSE(KeyExists(Root::ClassesRoot, "OV Windows"));
    EXPECT_TRUE(DeleteKeyTree(Root::ClassesRoot, "OV Windows"))
        << "nothing to delete is no failure";
    EXPECT_FALSE(std::filesystem::exists(ClassesFile())) << "deleting nothing writes nothing";

    ASSERT_TRUE(CreateKey(Root::ClassesRoot, "OV Windows\\Cylinder"));
    EXPECT_TRUE(KeyExists(Root::ClassesRoot, "OV Windows\\Cylinder"));
    EXPECT_TRUE(KeyExists(Root::ClassesRoot, "OV Windows")) << "a subkey implies its parent";
    EXPECT_TRUE(KeyExists(Root::ClassesRoot, "OV Windows/Cylinder")) << "either separator";
    EXPECT_FALSE(ReadValue(Root::ClassesRoot, "OV Windows\\Cylinder", "Disk0"));
    EXPECT_TRUE(CreateKey(Root::ClassesRoot, "OV Windows\\Cylinder")) << "creating twice is fine";

    // Neighbours whose names start alike survive the delete.
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OV Windows\\Model", "Disk0", "a"));
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OV Windows2", "Disk0", "b"));
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OV Windows Old", "Disk0", "c"));
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OV", "Disk0", "d"));
    // Only "OV Windows" and the keys below it go; "OV Windows2" and "OV Windows Old" share its
    // text but are other keys, and the parent "OV" is left alone.
    ASSERT_TRUE(DeleteKeyTree(Root::ClassesRoot, "OV Windows"));
    EXPECT_FALSE(KeyExists(Root::ClassesRoot, "OV Windows"));
    EXPECT_FALSE(KeyExists(Root::ClassesRoot, "OV Windows\\Cylinder"));
    EXPECT_FALSE(ReadValue(Root::ClassesRoot, "OV Windows\\Model", "Disk0"));
    EXPECT_EQ(ReadValue(Root::ClassesRoot, "OV Windows2", "Disk0"), "b");
    EXPECT_EQ(ReadValue(Root::ClassesRoot, "OV Windows Old", "Disk0"), "c");
    EXPECT_EQ(ReadValue(Root::ClassesRoot, "OV", "Disk0"), "d");

    EXPECT_FALSE(DeleteKeyTree(Root::ClassesRoot, "")) << "never the whole store";
    // A key made of a separator alone names no key, so nothing is created.
    EXPECT_FALSE(CreateKey(Root::ClassesRoot, "\\"));
    EXPECT_EQ(ReadValue(Root::ClassesRoot, "OV", "Disk0"), "d");
}

TEST_F(StoreTest, WritesOfTextsTheFileCannotHoldAreRefusedWhole) {
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "K", "kept", "old"));
    const std::string before = ReadText(ClassesFile());
    // A 0xFF byte is not valid UTF-8; the embedded NUL and the empty name below are refused the
    // same way.
    EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "K", "bad", "not \xFF UTF-8"));
    EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "K", "nul", std::string("a\0b", 3)));
    EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "K", "", "nameless"));
    // 0xC3 starts a two-byte sequence and 0x28 cannot continue it, so the whole batch fails and
    // "kept" stays "old".
    EXPECT_FALSE(
        store::WriteStrings(Root::ClassesRoot, {{"K", "kept", "new"}, {"K", "bad", "\xC3\x28"}}))
        << "all or nothing";
    // Compared byte for byte: a refused write does not even rewrite the file.
    EXPECT_EQ(ReadText(ClassesFile()), before);
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "K", "kept"), "old");
}

TEST_F(StoreTest, AnotherProcessesWritesAreSeenAtOnce) {
    // Values of equal length written in quick succession: a reader that trusted a cached copy
    // while size and time stamp looked unchanged would miss them.
    for (int round = 0; round < 20; ++round) {
        // Both values are eight bytes long, so the file's size does not change between rounds.
        const std::string value = round % 2 ? "/dev/sdb" : "/dev/sdc";
        ASSERT_EQ(RunTool({"write", "classes", "OV Windows\\Device", "Disk0", value}).exitStatus,
                  0);
        ASSERT_EQ(store::ReadValue(Root::ClassesRoot, "OV Windows\\Device", "Disk0"), value);
        ASSERT_TRUE(
            store::WriteString(Root::ClassesRoot, "OV Windows\\Device", "Disk0", "/dev/sdx"));
        // The child must see this process's write at once, just as this process had to see the
        // child's write above.
        const ProcessResult read = RunTool({"read", "classes", "OV Windows\\Device", "Disk0"});
        ASSERT_EQ(read.exitStatus, 0);
        ASSERT_EQ(read.standardOutput, "/dev/sdx");
    }
}

TEST_F(StoreTest, ConcurrentWritersLoseNothing) {
    // Two tool processes and this thread each write 60 distinct names under one key at the same
    // time; a writer working from an out-of-date copy of the file would drop the others' names.
    constexpr int kEach = 60;
    std::thread first([] {
        // The exit status is not checked here; a failed write shows up below as a missing value.
        RunTool({"writes", "classes", "Race", "first", std::to_string(kEach)});
    });
    std::thread second([] {
        RunTool({"writes", "classes", "Race", "second", std::to_string(kEach)});
    });
    for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(
            store::WriteString(Root::ClassesRoot, "Race", "third" + std::to_string(i), "x"));
    first.join();
    second.join();
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "Race", "first" + std::to_string(i)),
                  std::to_string(i));
        EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "Race", "second" + std::to_string(i)),
                  std::to_string(i));
        EXPECT_TRUE(store::ReadValue(Root::ClassesRoot, "Race", "third" + std::to_string(i)));
    }
    // No temporary file is left behind.
    for (const std::string& name : FolderNames(folders::MachineStoreFolder()))
        EXPECT_TRUE(name == "classes.ini" || name == ".classes.ini.lock") << name;
}

TEST_F(StoreTest, ReadersNeverSeeHalfAFile) {
    // The sizes differ, so a file caught halfway through being replaced would match neither value.
    const std::string a(20000, 'a');
    const std::string b(30000, 'b');
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "Big", "Value", a));
    // 150 writes from another process, switching between the two values.
    std::thread writer([&] { RunTool({"alternate", "classes", "Big", "Value", a, b, "150"}); });
    int reads = 0;
    std::atomic<bool> done = false;
    // The watcher joins the writer and then sets done, so the loop below keeps reading without
    // blocking on the join.
    std::thread watcher([&] {
        writer.join();
        done = true;
    });
    // At least 50 reads are made, even if the writer finishes first.
    while (!done || reads < 50) {
        const std::optional<std::string> value =
            store::ReadValue(Root::ClassesRoot, "Big", "Value");
        // An absent value fails as well: the key must never seem to vanish while a new file takes
        // the old one's place.
        ASSERT_TRUE(value == a || value == b)
            << "read " << reads << " saw " << (value ? value->size() : 0) << " bytes";
        ++reads;
    }
    watcher.join();
}

TEST_F(StoreTest, AFailedWriteChangesNothingAndLeavesNothingBehind) {
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/opt/Orvane"));
    const std::string before = ReadText(ClassesFile());

    // A full disk, as far as this process can tell: no file may grow beyond its present size.
    struct sigaction ignore {
    }, old{};
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // The soft limit is the file's present size, so any write that would make a file larger fails
    // while the limit holds.
    tight.rlim_cur = before.size();
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // Adding Language needs a larger file, so this write must fail.
    const bool written = store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "Language", "English");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(ClassesFile()), before);
    EXPECT_FALSE(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "Language"))
        << "a failed write must not linger and show up later";
    // A later successful write must not carry the failed value along.
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "PRDCODE", "1"));
    EXPECT_FALSE(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "Language"));
    // Any temporary file from the failed write must be gone.
    for (const std::string& name : FolderNames(folders::MachineStoreFolder()))
        EXPECT_TRUE(name == "classes.ini" || name == ".classes.ini.lock") << name;
}

// A link planted in place of a store file or its lock is never followed: the write is
// refused and the link's target stays as it was (or is not made).
TEST_F(StoreTest, NeverFollowsALinkInPlaceOfAStoreFileOrItsLock) {
    // Makes the store folder and classes.ini, so the file can be replaced by a link.
    ASSERT_TRUE(store::CreateKey(Root::ClassesRoot, "OrvaneRWD5"));
    const std::string folder = folders::MachineStoreFolder();
    const std::string precious = root_.File("precious");
    std::ofstream(precious) << "root's own file\n";

    std::filesystem::remove(folder + "/classes.ini");
    // classes.ini is now a link to a file outside the store.
    std::filesystem::create_symlink(precious, folder + "/classes.ini");
    EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/x"));
    EXPECT_FALSE(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "FilePath"));
    // StoreProblem names the file it refused.
    EXPECT_NE(store::StoreProblem(Root::ClassesRoot).find("classes.ini"), std::string::npos);
    EXPECT_EQ(ReadText(precious), "root's own file\n");

    std::filesystem::remove(folder + "/classes.ini");
    std::filesystem::remove(folder + "/.classes.ini.lock");
    const std::string made = root_.File("made-by-the-link");
    // The lock is now a dangling link; opening it for writing would create the link's target.
    std::filesystem::create_symlink(made, folder + "/.classes.ini.lock");
    EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/x"));
    EXPECT_FALSE(std::filesystem::exists(made));
}

// One damaged file: its text and the words that StoreProblem must report for it.
struct MalformedCase {
    const char* what;
    std::string text;
    const char* problem; // expected in StoreProblem
};

TEST_F(StoreTest, AMalformedFileReadsAsAbsentAndIsNeverOverwritten) {
    // The binary text is given its length of 26 explicitly, so its three NUL bytes are kept.
    const std::vector<MalformedCase> cases = {
        {"unclosed section", "[OrvaneRWD5\nFilePath=/opt/Orvane\n", "line 1: a [section] without"},
        {"stray line", "[OrvaneRWD5]\nFilePath=/opt/Orvane\ngarbage here\n",
         "line 3: a line that is"},
        {"unclosed quote", "[OrvaneRWD5]\nFilePath=\"/opt/Orvane\n", "line 2: a quote"},
        {"not UTF-8", "[OrvaneRWD5]\nFilePath=/opt/\xFF\xFE\n", "not UTF-8"},
        {"binary", std::string("[OrvaneRWD5]\nFilePath=\0\0\0\n", 26), "line 2: a NUL byte"},
        {"lone backslash", "[OrvaneRWD5]\nFilePath=C:\\\n", "line 2: the line ends in a lone"},
        {"nameless value", "[OrvaneRWD5]\n=/opt/Orvane\n", "line 2: a value without a name"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces classes.ini with the damaged text before any call.
        WriteText(ClassesFile(), c.text);
        EXPECT_FALSE(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "FilePath"));
        // Nothing is half-read: even a section that comes before the damage is absent.
        EXPECT_FALSE(store::KeyExists(Root::ClassesRoot, "OrvaneRWD5"));
        EXPECT_FALSE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "Language", "English"));
        EXPECT_FALSE(store::CreateKey(Root::ClassesRoot, "OV Windows"));
        // Deleting is refused as well, since it would rewrite the damaged file.
        EXPECT_FALSE(store::DeleteKeyTree(Root::ClassesRoot, "OrvaneRWD5"));
        EXPECT_EQ(ReadText(ClassesFile()), c.text) << "the damaged file is left for a person";
        const std::string problem = store::StoreProblem(Root::ClassesRoot);
        EXPECT_NE(problem.find(ClassesFile()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // Other roots are other files.
        EXPECT_TRUE(store::WriteString(Root::CurrentUser, "K", "V", "fine"));
        EXPECT_EQ(store::StoreProblem(Root::CurrentUser), "");
    }
}

TEST_F(StoreTest, CommentsBlankLinesAndWindowsLineEndsAreFine) {
    // A UTF-8 byte order mark, ";" and "#" comments, blank lines, CRLF line ends and blanks around
    // "=" and after the value; [General] holds the empty key's values, %20 in a section name is a
    // blank, and Model\Disk0 under [OV%20Windows] is value Disk0 of key OV Windows\Model.
    WriteText(ClassesFile(), "\xEF\xBB\xBF; written by hand\r\n\r\n[OrvaneRWD5]\r\n"
                             "# the folder\r\nFilePath = /opt/Orvane  \r\n[General]\r\ntop=1\r\n"
                             "[OV%20Windows]\r\nModel\\Disk0=\"ST3500418AS\"\r\n");
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "FilePath"), "/opt/Orvane");
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "", "top"), "1");
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OV Windows\\Model", "Disk0"), "ST3500418AS");
    // None of this counts as a problem.
    EXPECT_EQ(store::StoreProblem(Root::ClassesRoot), "");
}

// The store of a user other than root: run the store tool as "nobody", with its home and
// state folder below ORVANE_ROOT.
class OtherUserStoreTest : public StoreTest {
protected:
    // The uid and gid used for "nobody" when switching users.
    static constexpr uid_t kNobody = 65534;

    // A skip in SetUp skips the test body too.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "switching to another user needs root";
        if (RunProgram({"setpriv", "--version"}).exitStatus != 0)
            GTEST_SKIP() << "setpriv is not installed";
        ::chmod(root_.Path().c_str(), 0755);
        // A home below the prefix owned by nobody, so the tool can make nobody's own store there;
        // the root was opened to 0755 just above so nobody can enter it.
        std::filesystem::create_directories(root_.Path() + "/home/nobody");
        ASSERT_EQ(::chown((root_.Path() + "/home/nobody").c_str(), kNobody, kNobody), 0);
        // The machine store folder exists before nobody reads from it for the first time.
        std::filesystem::create_directories(folders::MachineStoreFolder());
        // The tool must be reachable for nobody: a copy in the shared root.
        tool_ = root_.Path() + "/store-tool";
        std::filesystem::copy_file(ORVANE_STORE_TOOL, tool_);
        ::chmod(tool_.c_str(), 0755);
    }

    ProcessResult AsNobody(std::vector<std::string> args) const {
        // Without -i, env adds these entries to the environment it inherits instead of clearing
        // it; HOME and XDG_STATE_HOME name paths the prefix places under the test's root, and
        // XDG_DATA_HOME and TMPDIR are set empty.
        std::vector<std::string> argv = {"setpriv",
                                         "--reuid=65534",
                                         "--regid=65534",
                                         "--clear-groups",
                                         "env",
                                         "HOME=/home/nobody",
                                         "XDG_STATE_HOME=/home/nobody/.local/state",
                                         "XDG_DATA_HOME=",
                                         "TMPDIR=",
                                         tool_};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }

    // Files that root planted in nobody's home must belong to nobody before the tool uses them;
    // lchown changes links themselves, never their targets.
    void GiveHomeToNobody() const {
        const std::filesystem::path home = root_.Path() + "/home/nobody";
        ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }

    // Where the prefix puts XDG_STATE_HOME/orvane for nobody.
    std::string UserStore() const { return root_.Path() + "/home/nobody/.local/state/orvane"; }

    std::string tool_;
};

TEST_F(OtherUserStoreTest, ReadsFallBackToTheMachineWritesStayTheUsers) {
    // What root installed is seen by the user.
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/opt/Orvane"));
    // Nobody has no classes.ini of its own yet, so the read falls back to the machine's.
    ProcessResult read = AsNobody({"read", "classes", "OrvaneRWD5", "FilePath"});
    EXPECT_EQ(read.exitStatus, 0) << read.standardError;
    EXPECT_EQ(read.standardOutput, "/opt/Orvane");

    // The user's probe results land in the user's own store, private to the user.
    ASSERT_EQ(AsNobody({"write", "classes", "OV Windows\\Model", "Disk0", "vda"}).exitStatus, 0);
    // The user's write did not reach the machine's store.
    EXPECT_FALSE(store::KeyExists(Root::ClassesRoot, "OV Windows"));
    const std::string userFile = UserStore() + "/classes.ini";
    struct stat info {};
    ASSERT_EQ(::stat(userFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    // The user's file is private: mode 0600, owned by nobody.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    read = AsNobody({"read", "classes", "OV Windows\\Model", "Disk0"});
    EXPECT_EQ(read.standardOutput, "vda");
    // ... and the install record still comes from the machine, key by key.
    EXPECT_EQ(AsNobody({"read", "classes", "OrvaneRWD5", "FilePath"}).standardOutput,
              "/opt/Orvane");

    // A key the user's store holds hides the machine's key of that name entirely.
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "Both", "machineOnly", "m"));
    ASSERT_EQ(AsNobody({"write", "classes", "Both", "userOnly", "u"}).exitStatus, 0);
    EXPECT_EQ(AsNobody({"read", "classes", "Both", "userOnly"}).standardOutput, "u");
    // Status 3 is the tool's "absent": the machine's value under the hidden key is not seen.
    EXPECT_EQ(AsNobody({"read", "classes", "Both", "machineOnly"}).exitStatus, 3);

    // Deleting is the user's business only: the machine's key stays.
    EXPECT_EQ(AsNobody({"delete", "classes", "OrvaneRWD5"}).exitStatus, 0);
    // The user's delete exits 0, yet root still reads the machine's value.
    EXPECT_EQ(store::ReadValue(Root::ClassesRoot, "OrvaneRWD5", "FilePath"), "/opt/Orvane");
}

TEST_F(OtherUserStoreTest, ADamagedOrClosedStoreReadsAsAbsent) {
    ASSERT_TRUE(store::WriteString(Root::ClassesRoot, "OrvaneRWD5", "FilePath", "/opt/Orvane"));
    // A damaged user store does not silently turn into the machine's answers.
    WriteText(UserStore() + "/classes.ini", "[OV Windows\n");
    // The damaged file was written by root, so it is handed to nobody before the tool reads it.
    GiveHomeToNobody();
    ProcessResult read = AsNobody({"read", "classes", "OrvaneRWD5", "FilePath"});
    // Status 3: the damaged user file hides the machine's value instead of falling through to it.
    EXPECT_EQ(read.exitStatus, 3);
    EXPECT_NE(AsNobody({"problem", "classes"}).standardOutput.find("line 1"), std::string::npos);
    std::filesystem::remove(UserStore() + "/classes.ini");

    // A machine store the user may not read.
    ::chmod(ClassesFile().c_str(), 0600);
    // With the machine's file at 0600 and owned by root, nobody cannot read it.
    read = AsNobody({"read", "classes", "OrvaneRWD5", "FilePath"});
    EXPECT_EQ(read.exitStatus, 3);
    // The problem text carries the system's error message.
    EXPECT_NE(AsNobody({"problem", "classes"}).standardOutput.find("Permission denied"),
              std::string::npos);
    // The user's own store works regardless.
    EXPECT_EQ(AsNobody({"write", "classes", "OV Windows", "Disk0", "1"}).exitStatus, 0);
    // The user's own store still works for writing and reading.
    EXPECT_EQ(AsNobody({"read", "classes", "OV Windows", "Disk0"}).standardOutput, "1");
}

} // namespace
} // namespace orvane
