// raid-linearize under signals and odd standard descriptors, as a child process: stopping
// signals end the walk at a row boundary, a closed pipe and a file-size limit are reported
// instead of killing it silently, closed standard descriptors never become the image, and a
// terminal never gets it.

#include "LinearizeRun.h"
#include "StripedArray.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::Listing;
using test::TempFolder;

constexpr std::size_t kRows = 40;
constexpr std::size_t kRowBytes = 3 * 128 * 512;

// A child raid-linearize with chosen standard descriptors: -1 leaves the descriptor closed.
// Its standard error is collected through a pipe.
class Child {
public:
    Child(const std::vector<std::string>& args, int in, int out) {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> argv = {RAID_LINEARIZE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(err[1], STDERR_FILENO);
            for (const auto& [from, to] : {std::pair{in, STDIN_FILENO}, {out, STDOUT_FILENO}}) {
                if (from < 0)
                    ::close(to);
                else if (from != to)
                    ::dup2(from, to);
            }
            std::signal(SIGPIPE, SIG_DFL);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::close(err[1]);
        errorPipe_ = err[0];
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // Waits for the end: the exit status (-1 when killed by a signal), standard error.
    int Wait() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(errorPipe_, buffer, sizeof buffer)) > 0;)
            standardError.append(buffer, static_cast<std::size_t>(n));
        ::close(errorPipe_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string standardError;
    int killedBy = 0;

private:
    pid_t pid_ = -1;
    int errorPipe_ = -1;
};

std::vector<std::byte> ReadAtMost(int fd, std::size_t limit) {
    std::vector<std::byte> bytes;
    std::byte buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

class LinearizeStdio : public ::testing::Test {
protected:
    LinearizeStdio()
        : image_(test::PatternBytes(kRows * kRowBytes, 21)),
          array_(members_, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image_) {}

    std::vector<std::string> Args(std::vector<std::string> options, const std::string& output) {
        options.insert(options.end(), {"--type", "hw", "-o", output});
        for (const std::string& member : array_.MemberPaths())
            options.push_back(member);
        return options;
    }

    bool IsImagePrefix(const std::vector<std::byte>& bytes) const {
        return bytes.size() <= image_.size() &&
               test::SameBytes(bytes.data(), image_.data(), bytes.size());
    }

    TempFolder members_;
    TempFolder out_;
    std::vector<std::byte> image_;
    test::StripedArray array_;
};

class StopSignal : public LinearizeStdio, public ::testing::WithParamInterface<int> {};

// The image goes to a FIFO the test reads slowly, so the program is surely mid-walk when the
// signal comes: it stops at the next row boundary, closes the output and says so.
TEST_P(StopSignal, EndsTheWalkAtARowBoundary) {
    const std::string fifo = out_.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child(Args({}, fifo), null, null);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::byte> received = ReadAtMost(reader, 256 << 10);
    child.Signal(GetParam());
    const std::vector<std::byte> rest = ReadAtMost(reader, SIZE_MAX);
    received.insert(received.end(), rest.begin(), rest.end());
    ::close(reader);
    ::close(null);

    EXPECT_EQ(child.Wait(), 2) << child.standardError;
    EXPECT_TRUE(Contains(child.standardError, "stopped on request")) << child.standardError;
    EXPECT_LT(received.size(), image_.size());
    EXPECT_EQ(received.size() % kRowBytes, 0u) << "a whole number of rows";
    EXPECT_TRUE(IsImagePrefix(received));
}

// The first Ctrl-C asks for a stop at the next row; the program is held in a write to a full
// pipe nobody reads, so that stop cannot come. A second Ctrl-C ends it at once.
TEST_F(LinearizeStdio, ASecondInterruptEndsTheProgramAtOnce) {
    const std::string fifo = out_.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    Child child(Args({}, fifo), null, null);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ReadAtMost(reader, 64 << 10);
    ::usleep(100 * 1000);
    child.Signal(SIGINT);
    ::usleep(200 * 1000);
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(), -1) << child.standardError;
    EXPECT_EQ(child.killedBy, SIGINT);
    ::close(reader);
    ::close(null);
}

INSTANTIATE_TEST_SUITE_P(Linearize, StopSignal, ::testing::Values(SIGHUP, SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A reader that goes away: the program is told by the failed write (EPIPE), not killed by
// SIGPIPE, and says so.
TEST_F(LinearizeStdio, AClosedPipeIsReportedNotFatal) {
    { // -o - into a pipe whose reader is gone before the first byte
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        Child child(Args({}, "-"), -1, fds[1]);
        ::close(fds[1]);
        EXPECT_EQ(child.Wait(), 2) << child.standardError;
        EXPECT_EQ(child.killedBy, 0);
        EXPECT_TRUE(Contains(child.standardError,
                             "standard output was closed by the program reading it (Broken pipe)"))
            << child.standardError;
    }
    { // a FIFO whose reader stops after a while
        const std::string fifo = out_.File("pipe");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Child child(Args({}, fifo), -1, -1);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const std::vector<std::byte> received = ReadAtMost(reader, 100 << 10);
        ::close(reader);
        EXPECT_EQ(child.Wait(), 2) << child.standardError;
        EXPECT_EQ(child.killedBy, 0);
        EXPECT_TRUE(Contains(child.standardError,
                             "Error writing arrangement file: " + fifo + ": Broken pipe"))
            << child.standardError;
        EXPECT_TRUE(IsImagePrefix(received));
    }
}

// Closed standard descriptors are filled with /dev/null before anything is opened, so no
// file of the job takes their place; -o - with standard output closed is refused.
TEST_F(LinearizeStdio, ClosedStandardDescriptorsNeverTakeTheImage) {
    {
        Child child(Args({"--bad-sectors", out_.File("list.txt")}, "-"), -1, -1);
        EXPECT_EQ(child.Wait(), 2) << child.standardError;
        EXPECT_TRUE(Contains(child.standardError,
                             "-o -: standard output was closed when the program started"))
            << child.standardError;
        EXPECT_TRUE(Listing(out_.Path()).empty());
    }
    {
        Child child(Args({"--quiet", "--bad-sectors", out_.File("list.txt")}, out_.File("out.img")),
                    -1, -1);
        EXPECT_EQ(child.Wait(), 0) << child.standardError;
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out_.File("out.img")), image_));
        EXPECT_TRUE(test::ReadWholeFile(out_.File("list.txt")).empty());
        EXPECT_EQ(Listing(out_.Path()), (std::vector<std::string>{"list.txt", "out.img"}));
    }
}

// A terminal never gets the image: not as standard output, not by its path.
TEST_F(LinearizeStdio, ATerminalIsRefused) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    {
        Child child(Args({}, "-"), -1, slave);
        EXPECT_EQ(child.Wait(), 2) << child.standardError;
        EXPECT_TRUE(Contains(child.standardError, "-o - would write the image to the terminal"))
            << child.standardError;
    }
    {
        Child child(Args({}, terminal), -1, -1);
        EXPECT_EQ(child.Wait(), 2) << child.standardError;
        EXPECT_TRUE(Contains(child.standardError, terminal + ": a terminal"))
            << child.standardError;
    }
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace orvane
