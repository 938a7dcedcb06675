// Opening outputs: whatever is found at the name, nothing it leads to is ever changed.

#include "EndsWithin.h"
#include "OtherUser.h"
#include "TempFolder.h"
#include "orvane/posix/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace orvane::posix {
namespace {

using test::TempFolder;

// Reads the whole file through its stream buffer; when nothing can be read, the result is an empty
// string, which the checks then compare against the expected content.
std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary ofstream is flushed and closed at the end of its statement, before chmod runs.
// Setting the mode explicitly keeps the permission bits independent of the process umask.
void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// Uses lstat, so a symbolic link at the path reports its own type rather than its target's. A path
// that cannot be examined yields 0, which fails the S_ISREG and S_ISLNK checks and the comparisons
// against 0644 and 0600.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Opened means a usable descriptor came back. Refused means the refusal text is set. Failed means
// the refusal is empty and Problem() carries the system's error text.
enum class Outcome { Opened, Refused, Failed };

// One row of the parameterised test. plant prepares out.img in a fresh folder that already holds
// "target". The two flags are copied into OutputRules, and after, when set, runs extra checks on
// the folder and the result.
struct Case {
    const char* name;
    std::function<void(const TempFolder&)> plant; // what is at "out.img" before
    bool replaceName;
    bool allowStream;
    Outcome outcome;
    const char* words; // in the refusal, or the system's error
    std::function<void(const TempFolder&, const OpenedOutput&)> after;
};

// Lets gtest print a case by its name alone, since the std::function members have no printable
// form.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The target of every planted link and the other name of every hard link: never changed.
void TargetKept(const TempFolder& dir, const OpenedOutput&) {
    // The test body writes this content with mode 0644 before planting, so any write or chmod
    // through a link or second name would show here.
    EXPECT_EQ(Text(dir.File("target")), "root's file");
    EXPECT_EQ(ModeOf(dir.File("target")) & 07777, 0644u);
}

// After a refusal the name must still be a link, so the refusal neither removed nor replaced it.
void LinkKept(const TempFolder& dir, const OpenedOutput& opened) {
    TargetKept(dir, opened);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("out.img"))));
}

// A file made by the open has the created flag set, is a regular file and is empty. It has no
// group or other permission bits.
void NewOwnerOnlyFile(const TempFolder& dir, const OpenedOutput& opened) {
    EXPECT_TRUE(opened.created);
    EXPECT_TRUE(S_ISREG(ModeOf(dir.File("out.img"))));
    EXPECT_EQ(ModeOf(dir.File("out.img")) & 0077, 0u) << "readable by the owner only";
    EXPECT_EQ(Text(dir.File("out.img")), "");
}

const Case kCases[] = {
    {"Nothing", [](const TempFolder&) {}, false, false, Outcome::Opened, "", NewOwnerOnlyFile},
    {"OwnFileIsKeptUntilCleared", [](const TempFolder& d) { Put(d.File("out.img"), "old image"); },
     false, false, Outcome::Opened, "",
     [](const TempFolder& d, const OpenedOutput& o) {
         // An existing regular file of this user is reused rather than created, and the open keeps
         // its content. ClearOutputFile is the separate step that empties it, and it leaves mode
         // 0600 although Put gave the file 0644.
         EXPECT_FALSE(o.created);
         EXPECT_EQ(Text(d.File("out.img")), "old image") << "not truncated by the open";
         EXPECT_EQ(ClearOutputFile(o), 0);
         EXPECT_EQ(Text(d.File("out.img")), "");
         EXPECT_EQ(ModeOf(d.File("out.img")) & 07777, 0600u);
     }},
    {"LinkToAFile",
     [](const TempFolder& d) {
         // Without replaceName, a link at the name is refused and the refusal names the symbolic
         // link.
         std::filesystem::create_symlink(d.File("target"), d.File("out.img"));
     },
     false, false, Outcome::Refused, "symbolic link", LinkKept},
    {"LinkToAFileReplaced",
     [](const TempFolder& d) {
         std::filesystem::create_symlink(d.File("target"), d.File("out.img"));
     },
     true, false, Outcome::Opened, "",
     [](const TempFolder& d, const OpenedOutput& o) {
         TargetKept(d, o);
         NewOwnerOnlyFile(d, o);
     }},
    {"DanglingLinkCreatesNothing",
     [](const TempFolder& d) { std::filesystem::create_symlink(d.File("new"), d.File("out.img")); },
     false, false, Outcome::Refused, "symbolic link",
     [](const TempFolder& d, const OpenedOutput&) {
         // The link points at a name that does not exist, and following it would create that file.
         // Its absence shows the open did not go through the link.
         EXPECT_FALSE(std::filesystem::exists(d.File("new")));
     }},
    {"LinkToAFolder",
     [](const TempFolder& d) {
         // A link to a directory is refused for being a link, the same as a link to a file.
         std::filesystem::create_directory(d.File("sub"));
         std::filesystem::create_symlink(d.File("sub"), d.File("out.img"));
     },
     false, false, Outcome::Refused, "symbolic link", nullptr},
    {"HardLink",
     [](const TempFolder& d) {
         // A second name for target: writing through it would change target, so the refusal
         // mentions hard links.
         std::filesystem::create_hard_link(d.File("target"), d.File("out.img"));
     },
     false, false, Outcome::Refused, "hard links", TargetKept},
    {"HardLinkReplaced",
     [](const TempFolder& d) {
         // With replaceName, the hard link is replaced by a new file, so target keeps both its
         // content and its mode.
         std::filesystem::create_hard_link(d.File("target"), d.File("out.img"));
     },
     true, false, Outcome::Opened, "",
     [](const TempFolder& d, const OpenedOutput& o) {
         TargetKept(d, o);
         NewOwnerOnlyFile(d, o);
     }},
    {"FifoWithoutReaderIsNotWaitedFor",
     [](const TempFolder& d) { ::mkfifo(d.File("out.img").c_str(), 0600); }, false, false,
     Outcome::Refused, "pipe", nullptr},
    {"Folder", [](const TempFolder& d) { std::filesystem::create_directory(d.File("out.img")); },
     true, true, Outcome::Failed, "Is a directory", nullptr},
};

class WhatIsAtTheName : public ::testing::TestWithParam<Case> {};

// Each case gets its own folder, so cases share no files. "target" is written before plant runs so
// that links can point at it.
TEST_P(WhatIsAtTheName, IsOpenedOnlyWhenItIsSafe) {
    const Case& c = GetParam();
    TempFolder dir;
    Put(dir.File("target"), "root's file");
    c.plant(dir);
    OutputRules rules;
    rules.replaceName = c.replaceName;
    rules.allowStream = c.allowStream;
    const OpenedOutput opened = OpenOutputFile(dir.File("out.img"), rules);
    switch (c.outcome) {
    case Outcome::Opened:
        // On an unexpected failure, Problem() explains it in the test output.
        EXPECT_TRUE(opened.IsOpen()) << opened.Problem();
        break;
    case Outcome::Refused:
        EXPECT_FALSE(opened.IsOpen());
        EXPECT_NE(opened.refusal.find(c.words), std::string::npos) << opened.refusal;
        break;
    case Outcome::Failed:
        EXPECT_FALSE(opened.IsOpen());
        // Failed is told apart from Refused by an empty refusal together with the system's error
        // text in Problem().
        EXPECT_TRUE(opened.refusal.empty());
        EXPECT_NE(opened.Problem().find(c.words), std::string::npos) << opened.Problem();
        break;
    }
    // Every descriptor handed out must be in blocking mode and close-on-exec, whatever kind of
    // file was opened.
    if (opened.IsOpen()) {
        EXPECT_EQ(::fcntl(opened.fd.Get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(opened.fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
    }
    if (c.after)
        c.after(dir, opened);
}

// Each instance is reported under its case name rather than an index.
INSTANTIATE_TEST_SUITE_P(OutputFile, WhatIsAtTheName, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams: a device or FIFO only when allowed; a terminal never.
TEST(OutputFile, StreamsOnlyWhenAllowedAndNeverATerminal) {
    OutputRules stream;
    stream.allowStream = true;
    // /dev/null is a character device: it opens with allowStream, and under default rules it is
    // refused with text mentioning a device or pipe.
    EXPECT_TRUE(OpenOutputFile("/dev/null", stream).IsOpen());
    const OpenedOutput refused = OpenOutputFile("/dev/null", OutputRules());
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_NE(refused.refusal.find("device or pipe"), std::string::npos) << refused.refusal;

    // A pseudo-terminal pair supplies a terminal to test. O_NOCTTY keeps it from becoming the
    // controlling terminal, and the terminal's name is read only after grantpt and unlockpt
    // succeed.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    const OpenedOutput toTerminal = OpenOutputFile(terminal, stream);
    EXPECT_FALSE(toTerminal.IsOpen());
    EXPECT_EQ(toTerminal.refusal, "a terminal");
    ::close(master);
}

// A FIFO that is allowed is waited for until a reader comes, as a shell redirection waits.
TEST(OutputFile, AnAllowedFifoWaitsForItsReader) {
    TempFolder dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // The reader opens the FIFO only after about 0.1 s of sleep, so OpenOutputFile must block
    // until then instead of refusing or failing.
    std::thread reader([&] {
        ::usleep(100'000);
        std::ifstream in(fifo);
        std::getline(in, received);
    });
    OutputRules stream;
    stream.allowStream = true;
    OpenedOutput opened = OpenOutputFile(fifo, stream);
    ASSERT_TRUE(opened.IsOpen()) << opened.Problem();
    // The result carries the stat of what was actually opened, here the FIFO.
    EXPECT_TRUE(S_ISFIFO(opened.info.st_mode));
    EXPECT_EQ(::write(opened.fd.Get(), "through\n", 8), 8);
    // Closing the write end gives the reader end-of-file, so getline returns and join can finish.
    opened.fd.Reset();
    reader.join();
    EXPECT_EQ(received, "through");
}

// The folder is asked about before anything is created; a refusal leaves it as it was.
TEST(OutputFile, TheFolderIsCheckedBeforeAnythingIsCreated) {
    TempFolder dir;
    struct stat seen {};
    OutputRules rules;
    // The callback receives a descriptor for the folder and its stat. Its non-empty return becomes
    // the refusal, and the absence of out.img afterwards shows the check runs before anything is
    // created.
    rules.checkFolder = [&](int fd, const struct stat& folder) -> std::string {
        seen = folder;
        EXPECT_GE(fd, 0);
        return "the folder lies on a member";
    };
    const OpenedOutput opened = OpenOutputFile(dir.File("out.img"), rules);
    EXPECT_FALSE(opened.IsOpen());
    EXPECT_EQ(opened.refusal, "the folder lies on a member");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.img")));
    struct stat folder {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &folder), 0);
    // Matching inode numbers confirm that the stat passed to the callback describes the temporary
    // folder itself.
    EXPECT_EQ(seen.st_ino, folder.st_ino);

    // Without a checkFolder callback, a missing parent reports ENOENT in error. A path ending in a
    // slash names the folder itself and reports EISDIR.
    EXPECT_EQ(OpenOutputFile(dir.File("missing/out.img"), OutputRules()).error, ENOENT);
    EXPECT_EQ(OpenOutputFile(dir.Path() + "/", OutputRules()).error, EISDIR);
}

// As root: a file that belongs to another user is not written into (that user could read
// it), but may be replaced by a new file when the name is to be replaced.
TEST(OutputFile, AnotherUsersFileIsRefusedOrReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // Each rule runs in a fresh folder. Without replacement, the other user's file keeps its owner
    // and content; with replacement, a new file owned by root takes the name.
    for (const bool replace : {false, true}) {
        TempFolder dir;
        const std::string path = dir.File("out.img");
        // Mode 0666 followed by chown to a different uid and gid makes the file another user's
        // before the open.
        Put(path, "theirs", 0666);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        OutputRules rules;
        rules.replaceName = replace;
        const OpenedOutput opened = OpenOutputFile(path, rules);
        EXPECT_EQ(opened.IsOpen(), replace) << opened.Problem();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        if (replace) {
            EXPECT_EQ(info.st_uid, 0u);
            EXPECT_TRUE(opened.created);
        } else {
            EXPECT_NE(opened.refusal.find("another user"), std::string::npos) << opened.refusal;
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(Text(path), "theirs");
        }
    }
}

// A stream is written only where no other user can have put it or can swap it: a FIFO of
// this user in a folder no one else can write, a character device of root's, a block device.
// A FIFO of another user, or one in a folder others can write (sticky, like /tmp), gets
// nothing even with a reader waiting, and one without a reader is refused at once.
TEST(OutputFile, AStreamAnotherUserCouldSteerIsRefused) {
    // OtherUser provides a second account. When none can be used, Unavailable() says why and the
    // test is skipped.
    const test::OtherUser other;
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    TempFolder dir;
    const std::string own = dir.File("own");
    const std::string shared = dir.File("shared");
    const std::string theirs = other.OwnFolder();
    ASSERT_FALSE(theirs.empty());
    // own is writable by this user only, while shared gets mode 01777: writable by all, with the
    // sticky bit set.
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string path;
        std::function<bool()> plant;
        bool reader;
        const char* refusal; // empty: opened
    };
    // Builds a plant step that makes a FIFO of this user with mode 0600 at the given path.
    const auto fifo = [](const std::string& at) {
        return [at] { return ::mkfifo(at.c_str(), 0600) == 0; };
    };
    const Case cases[] = {
        {"OwnFifoInOwnFolder", own + "/p", fifo(own + "/p"), true, ""},
        {"OwnFifoInASharedFolder", shared + "/p", fifo(shared + "/p"), true,
         "in a folder other users can write"},
        {"OwnFifoInASharedFolderWithoutReader", shared + "/q", fifo(shared + "/q"), false,
         "in a folder other users can write"},
        {"TheirFifo", theirs + "/p",
         [&] { return other.Do("mkfifo -m 666 " + theirs + "/p") == 0; }, true,
         "a pipe (FIFO) of another user"},
        {"TheirFifoWithoutReader", theirs + "/q",
         [&] { return other.Do("mkfifo -m 666 " + theirs + "/q") == 0; }, false,
         "a pipe (FIFO) of another user"},
        {"TheirCharacterDevice", own + "/null",
         [&] {
             const std::string at = own + "/null";
             // The node is created by this process and then given to the other user, so it is a
             // character device that root does not own.
             return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    ::chown(at.c_str(), other.Uid(), other.Gid()) == 0;
         },
         false, "a character device that does not belong to root"},
        {"RootsNull", "/dev/null", [] { return true; }, false, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.plant()) << c.name;
        // A reader opened with O_NONBLOCK does not wait for a writer. With it in place, a writer
        // would not block, so a refusal in these cases comes from ownership or the folder, not
        // from a missing reader.
        const int reader =
            c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(reader >= 0, c.reader) << c.name;
        OutputRules stream;
        stream.allowStream = true;
        // EndsWithin bounds each check with the limit 10, so a case that blocks waiting for a
        // reader counts as a failure instead of hanging the test.
        const bool answered = test::EndsWithin(10, [&] {
            const OpenedOutput opened = OpenOutputFile(c.path, stream);
            // An empty refusal text means the case expects the stream to open.
            if (*c.refusal == '\0')
                return opened.IsOpen();
            return !opened.IsOpen() && opened.refusal.find(c.refusal) != std::string::npos;
        });
        EXPECT_TRUE(answered) << c.name;
        if (reader >= 0)
            ::close(reader);
    }
    // Removes the other user's folder and the FIFOs planted in it once every case has run.
    std::filesystem::remove_all(theirs);
}

} // namespace
} // namespace orvane::posix
