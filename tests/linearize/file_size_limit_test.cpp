// raid-linearize with a file-size limit (RLIMIT_FSIZE, as "ulimit -f" sets it, and SIGXFSZ at
// its default, which ends a program): the program sets the signal aside, so the system
// refuses writes with EFBIG exactly at the limit, wherever the writer is, and it is reported.

#include "LinearizeRun.h"
#include "StripedArray.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::TempFolder;

// Runs raid-linearize with args in a child process whose files may not grow past fileLimit
// bytes; standard output goes to /dev/null.
ProcessResult RunWithFileLimit(const std::vector<std::string>& args, rlim_t fileLimit) {
    ProcessResult result;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> argv = {RAID_LINEARIZE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The shell's default: the file-size signal would end the program, unless the
        // program itself sets it aside.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        result.standardError.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct LimitCase {
    const char* name;
    const char* fragmentBytes;
    rlim_t fileLimit;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class LinearizeFileLimit : public ::testing::TestWithParam<LimitCase> {};

// Exit 2; the message names the file and the system's reason; the file holds every byte of
// the image before the limit, and the figure of what was kept is that size.
TEST_P(LinearizeFileLimit, StopsWithEveryByteBeforeTheLimitOnDisk) {
    const LimitCase& c = GetParam();
    // RAID 5, four members, 64 KiB blocks: 192 KiB rows, 40 rows (7.5 MiB).
    TempFolder folder;
    const auto image = test::PatternBytes(40 * 3 * 128 * 512, 31);
    const test::StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image);
    const auto& m = array.MemberPaths();
    const std::string out = folder.File("array.img");

    const ProcessResult result =
        RunWithFileLimit({"--type", "hw", "--fragment-bytes", c.fragmentBytes, "-o", out, m[0],
                          "missing", m[2], m[3]},
                         c.fileLimit);

    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError,
                         "Error writing arrangement file: " + out + ": File too large"))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError,
                         "what was written is kept: " + std::to_string(c.fileLimit) + " bytes"))
        << result.standardError;
    EXPECT_EQ(std::filesystem::file_size(out), c.fileLimit);
    EXPECT_TRUE(test::FileHoldsImageAt(out, image, 0));
    EXPECT_FALSE(std::filesystem::exists(folder.File("array.001")));
}

INSTANTIATE_TEST_SUITE_P(Linearize, LinearizeFileLimit,
                         ::testing::Values(
                             // One file: the fourth 1 MiB write stops 5,000 bytes in.
                             LimitCase{"InsideTheImage", "0", (3 << 20) + 5000},
                             // Fragments of 6 rows (1,179,648 bytes): the limit lies in the last
                             // bytes, which are written when the fragment is closed at the switch.
                             LimitCase{"AtAFragmentSwitch", "1048576", 1'100'000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
