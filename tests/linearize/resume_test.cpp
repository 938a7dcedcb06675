// raid-linearize --map and --resume as child processes: a run killed (SIGKILL) or stopped
// (SIGINT) in the middle goes on with --resume to the same bytes an uninterrupted run
// writes, in its own folders and in --spill folders; GNU ddrescue's tools read the map; a
// map of another job is refused and nothing changes.

#include "FaultyMember.h"
#include "LinearizeRun.h"
#include "StripedArray.h"
#include "TmpfsMount.h"
#include "orvane/output/RescueMap.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::TempFolder;

// 24 MiB per member (25,165,824 bytes); a four-member RAID 5 then holds up to 72 MiB of image,
// which makes tens of one-million-byte fragments.
constexpr std::uint64_t kMemberBytes = 24 << 20;
// Kept as text because it only ever goes onto command lines.
constexpr const char* kFragmentBytes = "1000000";

// Reads the whole file in binary mode so bytes compare exactly; a file that cannot be opened reads
// as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or truncates path and writes the bytes as they are.
void WriteFile(const std::string& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every file of the folders by name, with its bytes.
std::map<std::string, std::string> Files(const std::vector<std::string>& folders) {
    // Keyed by file name alone, so several folders merge into one map: the output and spill
    // folders together compare name by name with a single reference folder, and a name found in
    // two folders keeps the later folder's bytes.
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Folders and links are skipped; only regular files and their contents count.
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = ReadText(entry.path().string());
        }
    }
    return files;
}

// Counts entries whose names start with "a." (a.img and its numbered fragments), leaving out any
// a.*.map; a fragment counts as soon as its name exists, even while it is still being written.
std::size_t CountFragments(const std::vector<std::string>& folders) {
    std::size_t count = 0;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().starts_with("a.") &&
                     !entry.path().filename().string().ends_with(".map");
    }
    return count;
}

// A child raid-linearize that is sent `signal` once `fragments` fragment files exist.
// The exit status (-1 when killed) and standard error.
struct Interrupted {
    // The child's exit status, or -1 when it did not exit by itself.
    int status = 0;
    // The signal that ended the child, or 0 when it exited.
    int killedBy = 0;
};

// Starts raid-linearize with args as a child; its standard error goes to messages when given.
pid_t StartLinearize(const std::vector<std::string>& args, const std::string& messages = "") {
    // The first argument is both the file execv runs and the program's argv[0].
    std::vector<std::string> argv = {RAID_LINEARIZE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // Pointers into argv's strings, with the terminating null pointer execv needs; built before
    // fork so the child only has to call execv.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    // If execv fails, _exit ends the child without the parent's exit handlers or test state
    // running in it; 127 is the status shells use for a program that could not be run.
    if (pid == 0) {
        // In the child: the messages file, truncated, replaces standard error; standard output is
        // inherited.
        if (!messages.empty()) {
            const int fd = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return pid;
}

// Polls every 500 µs: the child's own end is taken as it comes; otherwise, once fragments files
// exist across folders, the signal is sent and the child is waited for without WNOHANG.
Interrupted RunUntil(const std::vector<std::string>& args, const std::vector<std::string>& folders,
                     std::size_t fragments, int signal) {
    const pid_t pid = StartLinearize(args);
    Interrupted result;
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break; // it ended by itself
        // Counted over every folder, so fragments written to a spill folder count too.
        if (CountFragments(folders) >= fragments) {
            ::kill(pid, signal);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Under SIGKILL killedBy is 9; under a SIGINT the program handles, killedBy stays 0 and status
    // holds its exit code.
    result.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // -1 when the child was ended by a signal rather than exiting.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The shell's "command -v" finds ddrescuelog on PATH and returns 0 when found, so checks with GNU
// ddrescue's tools only run where they are installed.
bool HaveDdrescuelog() {
    return std::system("command -v ddrescuelog >/dev/null 2>&1") == 0;
}

struct ResumeCase {
    const char* name;
    std::vector<std::string> array; // options naming the array
    // How many member files SetUp writes, including a slot given as "missing".
    int members;
    int missing; // slot given as "missing", or -1
    // When true, the output goes to a 30 MiB tmpfs and --spill names a second folder.
    bool spill;
};

class Resume : public ::testing::TestWithParam<ResumeCase> {
protected:
    // Member k holds pattern seed 100 + k; the missing slot's file is still written, but "missing"
    // goes on the command line in its place.
    void SetUp() override {
        for (int k = 0; k < GetParam().members; ++k) {
            const std::string path = members_.File("m" + std::to_string(k) + ".img");
            WriteFile(path, test::PatternBytes(kMemberBytes, 100 + k));
            paths_.push_back(k == GetParam().missing ? "missing" : path);
        }
    }

    // Order: the array options, the extra options, then -q, the fragment size and folder/a.img as
    // output, with the member paths last.
    std::vector<std::string> Args(const std::string& folder, std::vector<std::string> extra) {
        std::vector<std::string> args = GetParam().array;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(),
                    {"-q", "--fragment-bytes", kFragmentBytes, "-o", folder + "/a.img"});
        args.insert(args.end(), paths_.begin(), paths_.end());
        return args;
    }

    TempFolder members_;
    std::vector<std::string> paths_;
};

// Killed after a few fragments, after many, and stopped with Ctrl-C: --resume ends with the
// files of an uninterrupted run, byte for byte, and a map of a finished job.
TEST_P(Resume, GoesOnToTheBytesOfAnUninterruptedRun) {
    const ResumeCase& param = GetParam();
    TempFolder whole;
    // A run without a map into its own folder, to the end: its files are what every resumed run
    // must end with.
    const test::ProcessResult reference = test::RunLinearize(Args(whole.Path(), {}));
    ASSERT_EQ(reference.exitStatus, 0) << reference.standardError;
    const std::map<std::string, std::string> expected = Files({whole.Path()});
    // More than 20 files, so stopping after 2, after a half and after a third of them falls at
    // three different points.
    ASSERT_GT(expected.size(), 20u);

    struct Stop {
        std::size_t afterFragments;
        int signal;
    };
    // Two hard kills, early and midway, and one SIGINT after a third of the reference's file
    // count.
    for (const Stop stop : {Stop{2, SIGKILL}, Stop{expected.size() / 2, SIGKILL},
                            Stop{expected.size() / 3, SIGINT}}) {
        SCOPED_TRACE("signal " + std::to_string(stop.signal) + " after " +
                     std::to_string(stop.afterFragments) + " fragments");
        TempFolder out;
        TempFolder spillFolder;
        // Declared after out and spillFolder so it is destroyed before them, while the folder it
        // is mounted in still exists.
        std::unique_ptr<test::TmpfsMount> small;
        std::string outFolder = out.Path();
        std::vector<std::string> extra = {"--map", out.File("job.map")};
        if (param.spill) {
            // Room for a few fragments (each needs 1 + 23 MiB free), then the spill folder.
            small = std::make_unique<test::TmpfsMount>(out.File("small"), "30m");
            if (!small->Mounted())
                GTEST_SKIP() << small->Error();
            outFolder = small->Path();
            extra.insert(extra.end(), {"--spill", spillFolder.Path()});
        }
        // Both folders are watched and compared; without --spill the spill folder simply stays
        // empty.
        const std::vector<std::string> folders = {outFolder, spillFolder.Path()};
        const std::vector<std::string> args = Args(outFolder, extra);

        const Interrupted first = RunUntil(args, folders, stop.afterFragments, stop.signal);
        if (stop.signal == SIGKILL) {
            EXPECT_EQ(first.killedBy, SIGKILL) << "the run ended before it was killed";
        } else {
            // A SIGINT is a stop on request: the program exits with status 2 rather than dying by
            // the signal.
            EXPECT_EQ(first.status, 2) << "stopped on request";
        }
        // The map left by the stopped run must read without error and must show the job
        // unfinished.
        const LoadedMap before = ReadRescueMap(out.File("job.map"));
        ASSERT_EQ(before.error, "");
        EXPECT_LT(before.finishedBytes, before.imageBytes) << "the map calls the job finished";

        if (HaveDdrescuelog()) {
            // ddrescuelog -t reads the file as a GNU ddrescue map and prints its totals; exit
            // status 0 means it accepted the map.
            const test::ProcessResult log =
                test::RunProgram({"ddrescuelog", "-t", out.File("job.map")});
            EXPECT_EQ(log.exitStatus, 0) << log.standardError;
        }

        // The same arguments with --resume put in front.
        std::vector<std::string> again = args;
        again.insert(again.begin(), "--resume");
        const test::ProcessResult resumed = test::RunLinearize(again);
        ASSERT_EQ(resumed.exitStatus, 0) << resumed.standardError;

        std::map<std::string, std::string> got = Files(folders);
        // With --spill the map sits in out, outside both watched folders, so nothing is erased;
        // otherwise outFolder is out itself and job.map is erased once.
        ASSERT_EQ(got.erase("job.map"), param.spill ? 0u : 1u);
        // Same count of files as the reference, so the resume left no extra fragment.
        EXPECT_EQ(got.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            ASSERT_TRUE(got.count(name)) << name << " is missing";
            EXPECT_TRUE(got[name] == bytes) << name << " differs";
        }
        if (param.spill) {
            // The 30 MiB tmpfs filled up, so some fragments had to land in the spill folder.
            EXPECT_GT(CountFragments({spillFolder.Path()}), 0u) << "nothing spilled";
        }
        // After the resume the map calls every byte of the image finished.
        const LoadedMap after = ReadRescueMap(out.File("job.map"));
        EXPECT_EQ(after.error, "");
        EXPECT_EQ(after.finishedBytes, after.imageBytes);
    }
}

// A degraded RAID 5 with slot 1 given as "missing", a five-member RAID 6, a four-member near-2
// RAID 10 and a RAID 5 that spills.
INSTANTIATE_TEST_SUITE_P(
    Linearize, Resume,
    ::testing::Values(ResumeCase{"Raid5Degraded", {"--level", "5"}, 4, 1, false},
                      ResumeCase{"Raid6", {"--level", "6"}, 5, -1, false},
                      ResumeCase{"Raid10", {"--level", "10", "--layout", "n2"}, 4, -1, false},
                      ResumeCase{"Raid5Spill", {"--level", "5"}, 4, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A map of another job: the command line differs from the map's job, a member is another
// disk, or a fragment is not as the map left it. Refused in one line, and no file changes.
class ResumeRefusal : public ::testing::Test {
protected:
    // Members seeded 200 + k; a first run with a map is killed after six fragments, so every test
    // here starts from an interrupted job.
    void SetUp() override {
        for (int k = 0; k < 4; ++k) {
            paths_.push_back(members_.File("m" + std::to_string(k) + ".img"));
            WriteFile(paths_.back(), test::PatternBytes(kMemberBytes, 200 + k));
        }
        const Interrupted first = RunUntil(Args({}), {out_.Path()}, 6, SIGKILL);
        ASSERT_EQ(first.killedBy, SIGKILL);
    }

    // Builds a command like the killed job's: fixed options, then change, then the members (paths_
    // unless others are given); fragment size and output name default to the job's own.
    std::vector<std::string> Args(std::vector<std::string> change,
                                  std::vector<std::string> members = {},
                                  const std::string& fragmentBytes = kFragmentBytes,
                                  const std::string& output = "a.img") {
        std::vector<std::string> args = {
            "--level",          "5",           "-q", "--map",          out_.File("job.map"),
            "--fragment-bytes", fragmentBytes, "-o", out_.File(output)};
        args.insert(args.end(), change.begin(), change.end());
        const std::vector<std::string>& given = members.empty() ? paths_ : members;
        args.insert(args.end(), given.begin(), given.end());
        return args;
    }

    TempFolder members_;
    TempFolder out_;
    std::vector<std::string> paths_;
};

TEST_F(ResumeRefusal, AMapOfAnotherJobChangesNothing) {
    // A fifth file of the same size, seed 999, that is no member of the job.
    const std::string other = members_.File("other.img");
    WriteFile(other, test::PatternBytes(kMemberBytes, 999));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> change; // done to the files before the run
        std::string said;
    };
    // out_ is not reset between cases: refused runs change nothing, and the two cases that alter
    // files come last, a.002 cut to 1,000,000 − 512 = 999,488 bytes before a.001 is removed.
    const std::vector<Case> cases = {
        {"another block size", Args({"--block-sectors", "256"}), {}, "geometry differs"},
        {"another layout", Args({"--layout", "right-symmetric"}), {}, "geometry differs"},
        {"another fragment size", Args({}, {}, "2000000"), {}, "fragment-bytes differs"},
        {"another member",
         Args({}, {paths_[0], other, paths_[2], paths_[3]}),
         {},
         "member 2 (" + other + ") is not"},
        {"members swapped", Args({}, {paths_[1], paths_[0], paths_[2], paths_[3]}), {}, "member 1"},
        {"a member left out",
         Args({}, {paths_[0], "missing", paths_[2], paths_[3]}),
         {},
         "member 2"},
        {"another output", Args({}, {}, kFragmentBytes, "b.img"), {}, "output differs"},
        {"a fragment cut short", Args({}),
         [&] { std::filesystem::resize_file(out_.File("a.002"), 1000000 - 512); },
         "a.002) holds 999488 bytes"},
        {"a fragment gone", Args({}), [&] { std::filesystem::remove(out_.File("a.001")); },
         "a.001): No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The change is made before the snapshot, so the check is only on what the refused run
        // itself does.
        if (c.change)
            c.change();
        std::vector<std::string> args = c.args;
        // --resume goes first, before the array options.
        args.insert(args.begin(), "--resume");
        const auto before = Files({out_.Path()});
        const test::ProcessResult run = test::RunLinearize(args);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, c.said)) << run.standardError;
        // The one line must also say that nothing was changed.
        EXPECT_TRUE(Contains(run.standardError, "nothing was changed")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        // Every file of the output folder, the map included, keeps its bytes.
        EXPECT_TRUE(Files({out_.Path()}) == before) << "a file changed";
    }
}

// A map that cannot be read (left empty by an early kill, gone, garbage, padded past what a
// map of the job can hold, a FIFO put at its name) is refused in one line, at once, and
// nothing is changed.
TEST_F(ResumeRefusal, AMapThatCannotBeReadChangesNothing) {
    // The map the killed run in SetUp left, read once to learn the image size.
    const std::string map = out_.File("job.map");
    const LoadedMap written = ReadRescueMap(map);
    ASSERT_EQ(written.error, "");
    // LargestMapBytes gives the most bytes a map of this image size may hold; the padded case goes
    // one byte past it.
    const std::uint64_t largest = LargestMapBytes(written.imageBytes);
    // Replaces the map with a regular file holding exactly text.
    const auto put = [&](const std::string& text) {
        std::filesystem::remove(map);
        std::ofstream(map) << text;
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string said;
    };
    // Each case puts its own map at the name, so no case depends on what an earlier one left
    // there; the fragments of the killed run stay throughout.
    const std::vector<Case> cases = {
        {"empty", [&] { put(""); }, "no map lines in it"},
        {"garbage", [&] { put("not a map\n"); }, "line 1 is not a map line"},
        {"gone", [&] { std::filesystem::remove(map); }, "No such file"},
        {"padded",
         [&] {
             // A well-formed first line, then resize_file pads the file with zero bytes to one
             // byte past the largest.
             put("0 ?\n");
             std::filesystem::resize_file(map, largest + 1);
         },
         "it holds " + std::to_string(largest + 1) + " bytes, more than a map of this job can"},
        {"a FIFO",
         [&] {
             // A FIFO at the map's name, after the padded file is removed.
             std::filesystem::remove(map);
             ::mkfifo(map.c_str(), 0600);
         },
         "not a regular file: a pipe (FIFO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Run under timeout 20: should the program open the FIFO and wait for a writer, timeout
        // ends it after 20 seconds with status 124, and the exit status check fails rather than
        // the test hanging.
        std::vector<std::string> args = {"timeout", "20", RAID_LINEARIZE_PROGRAM, "--resume"};
        for (const std::string& arg : Args({}))
            args.push_back(arg);
        const auto before = Files({out_.Path()});
        const test::ProcessResult run = test::RunProgram(args);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        // The whole prefix is matched: the option, the map's path and the reason.
        EXPECT_TRUE(
            Contains(run.standardError, "--resume: cannot read the map " + map + ": " + c.said))
            << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, "; nothing was changed")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_TRUE(Files({out_.Path()}) == before) << "a file changed";
    }
}

// What the map's job wrote is what a resume goes on with, or it is refused: another job's
// image written at the same names after the job was killed, or a fragment replaced by other
// bytes of the same size (in place with its time put back, or as another file), is neither
// cut nor overwritten.
TEST(ResumeFragmentCheck, FilesThatAreNotTheJobsOwnAreRefused) {
    // Job members seeded 500 + k, and a second set seeded 600 + k for another job writing at the
    // same names.
    TempFolder members;
    std::vector<std::string> paths;
    std::vector<std::string> others;
    for (int k = 0; k < 4; ++k) {
        paths.push_back(members.File("m" + std::to_string(k) + ".img"));
        WriteFile(paths.back(), test::PatternBytes(kMemberBytes, 500 + k));
        others.push_back(members.File("o" + std::to_string(k) + ".img"));
        WriteFile(others.back(), test::PatternBytes(kMemberBytes, 600 + k));
    }
    // Eight-million-byte fragments; the map is optional so the other job writes none.
    const auto args = [](const TempFolder& out, const std::vector<std::string>& from, bool map) {
        std::vector<std::string> list = {
            "--level", "5", "-q", "--fragment-bytes", "8000000", "-o", out.File("a.img")};
        if (map)
            list.insert(list.end(), {"--map", out.File("job.map")});
        list.insert(list.end(), from.begin(), from.end());
        return list;
    };
    // Same-size bytes that are not the job's.
    const auto replaceInPlace = [](const std::string& path) {
        // Size and times are read first so they can be put back after the write.
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // As many bytes as the file holds, seed 77, which are not the job's.
        const auto bytes = test::PatternBytes(static_cast<std::uint64_t>(before.st_size), 77);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // pwrite at offset 0 over the whole size replaces the bytes in place, keeping the inode.
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        // futimens puts back the access and modification times, so size, inode and time all look
        // as the job left them and only reading the bytes tells.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    // A new file renamed over the old one: same name and size, but another inode.
    const auto replaceByAnother = [](const std::string& path) {
        const auto size = std::filesystem::file_size(path);
        WriteFile(path + ".new", test::PatternBytes(size, 78));
        std::filesystem::rename(path + ".new", path);
    };
    struct Case {
        const char* what;
        std::function<void(const TempFolder&)> change;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"another job's image at the same names",
         [&](const TempFolder& out) {
             // Another job, on the other members, with no map and run to its end, writes its image
             // at the same names.
             const test::ProcessResult other = test::RunLinearize(args(out, others, false));
             ASSERT_EQ(other.exitStatus, 0) << other.standardError;
         },
         "a.img): it "},
        {"a fragment overwritten in place, its time put back",
         [&](const TempFolder& out) { replaceInPlace(out.File("a.img")); },
         "a.img): it holds other bytes"},
        {"a fragment replaced by another file",
         [&](const TempFolder& out) { replaceByAnother(out.File("a.img")); },
         "a.img): it is another file"},
        {"a map of an earlier version, without the notes that say so",
         [&](const TempFolder& out) {
             // Keeps every map line except the "# member-places:" and "# fragment-file:" notes.
             std::istringstream lines(ReadText(out.File("job.map")));
             std::string kept;
             for (std::string line; std::getline(lines, line);) {
                 if (!line.starts_with("# member-places:") && !line.starts_with("# fragment-file:"))
                     kept += line + "\n";
             }
             std::ofstream(out.File("job.map"), std::ios::trunc) << kept;
         },
         "written by an earlier version"},
        {"a record of a fragment that this program does not write",
         [&](const TempFolder& out) {
             std::string text = ReadText(out.File("job.map"));
             // "# fragment-file: 1 complete" is 27 characters long; it is replaced by a
             // same-length note that ends in "finished".
             const std::size_t at = text.find("# fragment-file: 1 complete");
             ASSERT_NE(at, std::string::npos) << text;
             text.replace(at, 27, "# fragment-file: 1 finished");
             std::ofstream(out.File("job.map"), std::ios::trunc) << text;
         },
         "a fragment-file note is not one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder and a fresh run killed after three fragments for each case, so the cases
        // never see one another's changes.
        TempFolder out;
        const Interrupted first = RunUntil(args(out, paths, true), {out.Path()}, 3, SIGKILL);
        ASSERT_EQ(first.killedBy, SIGKILL) << "the run ended before it was killed";
        c.change(out);
        const auto before = Files({out.Path()});
        std::vector<std::string> again = args(out, paths, true);
        again.insert(again.begin(), "--resume");
        const test::ProcessResult run = test::RunLinearize(again);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, c.said)) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, "nothing was changed")) << run.standardError;
        EXPECT_TRUE(Files({out.Path()}) == before) << "a file changed";
    }
}

// Members whose fixed samples are all zeros (as before the data start of a half-empty array)
// have the same fingerprint; a resume with two of them swapped, as after a reboot renamed the
// disks, is refused all the same. Members alike wherever they are sampled cannot be told
// apart: their map is refused for a resume.
TEST(ResumeMemberCheck, MembersAlikeWhereSampledAreNotTakenForEachOther) {
    // MemberFingerprint's sample places on a member of kMemberBytes.
    const std::vector<std::uint64_t> sampled = {0, kMemberBytes / 3, kMemberBytes / 3 * 2,
                                                kMemberBytes - 4096};
    // Zeroes 4096 bytes at each sampled place, so members with distinct seeds differ everywhere
    // except where they are sampled.
    const auto zeroedWhereSampled = [&](int seed) {
        auto bytes = test::PatternBytes(kMemberBytes, seed);
        for (const std::uint64_t at : sampled)
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 4096), std::byte{0});
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<int> seeds; // of the four members
        std::vector<int> resumeOrder;
        std::string said;
    };
    // First distinct seeds with slots 1 and 2 swapped on the resume; then four identical members
    // resumed in their own order.
    const std::vector<Case> cases = {
        {"two members swapped", {700, 701, 702, 703}, {1, 0, 2, 3}, "member 1 ("},
        {"members alike everywhere",
         {700, 700, 700, 700},
         {0, 1, 2, 3},
         "members 1 and 2 cannot be told apart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder members;
        std::vector<std::string> paths;
        for (int k = 0; k < 4; ++k) {
            paths.push_back(members.File("m" + std::to_string(k) + ".img"));
            WriteFile(paths.back(), zeroedWhereSampled(c.seeds[static_cast<std::size_t>(k)]));
        }
        TempFolder out;
        // The command with the member paths in the order given, so the resume can swap them.
        const auto args = [&](const std::vector<int>& order) {
            std::vector<std::string> list = {"--level",
                                             "5",
                                             "-q",
                                             "--map",
                                             out.File("job.map"),
                                             "--fragment-bytes",
                                             kFragmentBytes,
                                             "-o",
                                             out.File("a.img")};
            for (const int k : order)
                list.push_back(paths[static_cast<std::size_t>(k)]);
            return list;
        };
        // The first run always takes the members in order 0, 1, 2, 3 and is killed after six
        // fragments.
        const Interrupted first = RunUntil(args({0, 1, 2, 3}), {out.Path()}, 6, SIGKILL);
        ASSERT_EQ(first.killedBy, SIGKILL) << "the run ended before it was killed";
        const auto before = Files({out.Path()});
        std::vector<std::string> again = args(c.resumeOrder);
        again.insert(again.begin(), "--resume");
        const test::ProcessResult run = test::RunLinearize(again);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, c.said)) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, "nothing was changed")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_TRUE(Files({out.Path()}) == before) << "a file changed";
    }
}

// The map's blocks as "position size status" lines.
std::vector<std::string> Blocks(const LoadedMap& map) {
    // One "position size status" line per block, so EXPECT_EQ on two maps prints both lists when
    // they differ.
    std::vector<std::string> lines;
    for (const MapBlock& block : map.blocks)
        lines.push_back(std::to_string(block.position) + " " + std::to_string(block.size) + " " +
                        block.status);
    return lines;
}

// Killed (SIGKILL) while the retry pass reads the lost sectors again, one at a time on a disk
// that takes its time over each bad one: the map still calls the walk finished and the walk's
// lost ranges lost, so --resume walks nothing again, retries them all and ends with the
// fragments and the map of an uninterrupted run.
TEST(ResumeRetryPass, KilledInTheRetryPassGoesOnToTheSameImageAndMap) {
    // A non-empty text gives the reason a faulty member cannot be served here, and the test is
    // skipped.
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // RAID 0: nothing rebuilds a failed span, so each bad sector costs the rest of its span
    // in the walk and a sector-by-sector retry.
    TempFolder folder;
    // RAID 0 over two members; the other geometry fields keep their defaults.
    test::StripeGeometry raid0;
    raid0.raidLevel = 0;
    raid0.memberCount = 2;
    // 16 MiB of image over two members, 8 MiB or 16,384 sectors each.
    const test::StripedArray array(folder, raid0, test::PatternBytes(2 * (8 << 20), 61));
    std::vector<SectorRange> bad;
    // k = 0 to 11 puts ranges at 77, 1377, … 14377; k = 0, 3, 6 and 9 take 2 sectors and the other
    // eight 1, so 4 × 2 + 8 = 16 sectors, the 16 × 512 bytes and "16 sectors lost" checked below.
    for (std::uint64_t k = 0; k < 12; ++k)
        bad.push_back({k * 1300 + 77, k % 3 == 0 ? 2u : 1u});
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // Member 2 is served through the mount point with 60 ms taken over each bad read.
    const test::FaultyMember failing(array.MemberPaths()[1], bad, mount,
                                     test::FaultBehaviour{.badDelayMs = 60});
    ASSERT_TRUE(failing.Ready());
    const auto args = [&](const TempFolder& out) {
        return std::vector<std::string>{"--level",
                                        "0",
                                        "--type",
                                        "hw",
                                        "--map",
                                        out.File("job.map"),
                                        "--fragment-bytes",
                                        "3000000",
                                        "-o",
                                        out.File("a.img"),
                                        array.MemberPaths()[0],
                                        failing.Path()};
    };
    TempFolder whole;
    // Exit status 3 marks a finished run with lost sectors; its files and map are what the resume
    // must reach.
    const test::ProcessResult reference = test::RunLinearize(args(whole));
    ASSERT_EQ(reference.exitStatus, 3) << reference.standardError;
    const LoadedMap expectedMap = ReadRescueMap(whole.File("job.map"));
    ASSERT_EQ(expectedMap.error, "");

    TempFolder out;
    const std::string messages = folder.File("messages");
    // Standard error goes to a file so the loop below can watch for the retry pass to begin.
    const pid_t pid = StartLinearize(args(out), messages);
    int status = 0;
    bool retrying = false;
    // Polls every 2 ms; the kill is sent once, 500 ms after the retry pass is announced, and the
    // loop then goes on until the child is reaped.
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (!retrying && Contains(ReadText(messages), "retry pass: reading")) {
            retrying = true;
            // Well into the pass (each bad sector takes twice 60 ms), not at its end.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the run ended before it was killed: " << ReadText(messages);
    // No final count in the messages, so the kill came before the retry pass ended.
    EXPECT_FALSE(Contains(ReadText(messages), "sectors recovered")) << "the pass had ended";

    // The map as the walk left it: everything walked, the walk's lost ranges (more than the
    // bad sectors: the rest of each failed span) lost.
    const LoadedMap killed = ReadRescueMap(out.File("job.map"));
    ASSERT_EQ(killed.error, "");
    // The walk had covered the whole image before the kill.
    EXPECT_EQ(killed.finishedBytes, killed.imageBytes);
    std::uint64_t lostByWalk = 0;
    std::uint64_t lostInTheEnd = 0;
    // Bytes with status '-' are lost; the walk lost whole failed spans, the finished run only the
    // 16 bad sectors.
    for (const MapBlock& block : killed.blocks)
        lostByWalk += block.status == '-' ? block.size : 0;
    for (const MapBlock& block : expectedMap.blocks)
        lostInTheEnd += block.status == '-' ? block.size : 0;
    EXPECT_EQ(lostInTheEnd, 16u * 512);
    EXPECT_GT(lostByWalk, lostInTheEnd);
    if (HaveDdrescuelog()) {
        const test::ProcessResult log =
            test::RunProgram({"ddrescuelog", "-t", out.File("job.map")});
        EXPECT_EQ(log.exitStatus, 0) << log.standardError;
    }

    // The same command with --resume in front.
    std::vector<std::string> again = args(out);
    again.insert(again.begin(), "--resume");
    const test::ProcessResult resumed = test::RunLinearize(again);
    EXPECT_EQ(resumed.exitStatus, 3) << resumed.standardError;
    EXPECT_TRUE(Contains(resumed.standardError, "16 sectors lost")) << resumed.standardError;
    std::map<std::string, std::string> got = Files({out.Path()});
    // Maps are left out of the file comparison and checked by their blocks and totals instead.
    std::map<std::string, std::string> expected = Files({whole.Path()});
    got.erase("job.map");
    expected.erase("job.map");
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(got.count(name)) << name << " is missing";
        EXPECT_TRUE(got[name] == bytes) << name << " differs";
    }
    const LoadedMap after = ReadRescueMap(out.File("job.map"));
    ASSERT_EQ(after.error, "");
    // The same blocks and statuses, line by line, as the uninterrupted run's map.
    EXPECT_EQ(Blocks(after), Blocks(expectedMap));
    EXPECT_EQ(after.finishedBytes, after.imageBytes);
}

// A resumed job writes on in a later fragment; its first fragment and the one it writes are
// locked all the same: a second run on the same output, or the same --resume again, is
// refused while it runs, and no file of the job changes under it.
TEST(ResumeLock, ASecondRunOnTheSameOutputIsRefusedWhileAResumedJobWrites) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempFolder members;
    std::vector<std::string> paths;
    // Three members seeded 300 + k, giving 48 MiB of image and about fifty one-million-byte
    // fragments.
    for (int k = 0; k < 3; ++k) {
        paths.push_back(members.File("m" + std::to_string(k) + ".img"));
        WriteFile(paths.back(), test::PatternBytes(kMemberBytes, 300 + k));
    }
    TempFolder out;
    // The caller chooses the path given as member 2: the real file, or the slow one served below.
    const auto args = [&](const TempFolder& folder, const std::string& second) {
        return std::vector<std::string>{"--level",
                                        "5",
                                        "-q",
                                        "--map",
                                        folder.File("job.map"),
                                        "--fragment-bytes",
                                        kFragmentBytes,
                                        "-o",
                                        folder.File("a.img"),
                                        paths[0],
                                        second,
                                        paths[2]};
    };
    TempFolder whole;
    const test::ProcessResult reference = test::RunLinearize(args(whole, paths[1]));
    ASSERT_EQ(reference.exitStatus, 0) << reference.standardError;
    // A first run with a map, killed once eight fragments exist.
    const Interrupted first = RunUntil(args(out, paths[1]), {out.Path()}, 8, SIGKILL);
    ASSERT_EQ(first.killedBy, SIGKILL);

    // The same member served slowly: the resumed job takes a few seconds.
    const std::string mount = members.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // Member 2 served with 60 ms per read and no bad sectors; its bytes are the same, so the
    // resume accepts it and writes on slowly.
    const test::FaultyMember slow(paths[1], {}, mount, test::FaultBehaviour{.delayMs = 60});
    ASSERT_TRUE(slow.Ready());
    std::vector<std::string> resume = args(out, slow.Path());
    resume.insert(resume.begin(), "--resume");
    // The first fragment's bytes, to show that neither second run writes it.
    const std::string firstFragment = ReadText(out.File("a.img"));
    test::ProcessResult resumed;
    // RunLinearize blocks until the child ends, so the resume runs in a thread; resumed is read
    // only after join.
    std::thread job([&] { resumed = test::RunLinearize(resume); });
    // Waits for one more fragment than now, so the resumed job is surely writing when the second
    // runs start.
    const std::size_t fragments = CountFragments({out.Path()});
    while (CountFragments({out.Path()}) <= fragments)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    struct Second {
        const char* what;
        std::vector<std::string> args;
    };
    // A new job without a map on the same output, and the very same --resume again.
    const std::vector<Second> seconds = {
        {"a new job on the same output",
         {"--level", "5", "-q", "--fragment-bytes", kFragmentBytes, "-o", out.File("a.img"),
          paths[0], paths[1], paths[2]}},
        {"the same job resumed again", resume},
    };
    for (const Second& second : seconds) {
        SCOPED_TRACE(second.what);
        const test::ProcessResult run = test::RunLinearize(second.args);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_TRUE(Contains(run.standardError, "another program is writing it"))
            << run.standardError;
        EXPECT_TRUE(ReadText(out.File("a.img")) == firstFragment) << "the first fragment changed";
    }
    // join first, so the thread's write to resumed is seen.
    job.join();
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.standardError;
    std::map<std::string, std::string> got = Files({out.Path()});
    std::map<std::string, std::string> expected = Files({whole.Path()});
    got.erase("job.map");
    expected.erase("job.map");
    // Both maps left out; every other file equals the uninterrupted run's, byte for byte.
    EXPECT_TRUE(got == expected) << "the files differ from those of an uninterrupted run";
}

TEST(ResumeOptions, ResumeNeedsAMapAndAMapNeedsFiles) {
    TempFolder out;
    // x, y and z name no files, yet the option error is the one reported.
    const test::ProcessResult noMap =
        test::RunLinearize({"--resume", "-o", out.File("a.img"), "x", "y", "z"});
    EXPECT_EQ(noMap.exitStatus, 1);
    EXPECT_TRUE(Contains(noMap.standardError, "--resume needs --map")) << noMap.standardError;
    // "-" as output sends the image to standard output, where a map has no use.
    const test::ProcessResult stream =
        test::RunLinearize({"--map", out.File("m"), "-o", "-", "x", "y", "z"});
    EXPECT_EQ(stream.exitStatus, 1);
    EXPECT_TRUE(Contains(stream.standardError, "--map has no use with -o -"))
        << stream.standardError;
    // A map that does not exist, with /dev/null as members: any failing status will do, but the
    // output folder must stay empty.
    const test::ProcessResult unreadable =
        test::RunLinearize({"--resume", "--map", out.File("none.map"), "-o", out.File("a.img"),
                            "/dev/null", "/dev/null", "/dev/null"});
    EXPECT_NE(unreadable.exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

} // namespace
} // namespace orvane
