// Write failures inside a fragment: a child process with a file-size limit (RLIMIT_FSIZE,
// SIGXFSZ ignored) gets EFBIG exactly where the limit lies, wherever the writer is: in a
// chunk, at a fragment switch, or while closing the last fragment.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "flow/PromptedDestination.h"
#include "orvane/output/ArrangementWriter.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::ShownMessage;
using test::TempFolder;

struct ChildOutcome {
    int end = -1;
    bool failed = false;
    std::uint64_t bytesAccepted = 0;
    std::vector<ShownMessage> messages;
};

// Records the boxes; the child has no test framework to report to.
class RecordingPrompts : public UserPrompts {
public:
    std::vector<ShownMessage> messages;
    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override {
        messages.push_back({text, icon, buttons, false});
        return PromptAnswer::Cancel;
    }
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override {
        messages.push_back({text, icon, buttons, true});
        return PromptAnswer::Cancel;
    }
    std::optional<std::string> AskSaveFile(const std::string&) override { return {}; }
    bool AskLowSpaceChooseAgain() override { return false; }
    std::optional<std::string> PickFolder(const std::string&, const std::string&,
                                          const std::string&) override {
        return {};
    }
};

// Runs a fake walk of rows x 2 x 8192 bytes into path in a child process limited to
// fileLimit bytes per file, and brings back what happened.
ChildOutcome WalkWithFileLimit(const std::string& path, rlim_t fileLimit, int rows,
                               std::int64_t threshold) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ArrangementJob job;
        job.outputPath = path;
        job.fragmentNumber = 1;
        RecordingPrompts prompts;
        PromptedDestination destination(prompts);
        WriterSettings settings;
        settings.fragmentThreshold = threshold;
        settings.freeSpace = [](const std::string&) { return std::optional(kMiB << 20); };
        ArrangementWriter writer(job, destination, settings);
        std::ostringstream out;
        if (writer.OpenFirstFragment()) {
            const test::FakeWalkResult result = test::RunFakeWalk(writer, rows, 2, 8192);
            out << static_cast<int>(result.end) << ' ' << writer.Failed() << ' '
                << result.bytesAccepted << '\n';
            for (const ShownMessage& m : prompts.messages)
                out << static_cast<int>(m.icon) << ' ' << static_cast<int>(m.buttons) << '\n'
                    << m.text << '\x1e';
        }
        const std::string text = out.str();
        const ssize_t ignored = ::write(fds[1], text.data(), text.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    ChildOutcome outcome;
    std::istringstream in(text);
    in >> outcome.end >> outcome.failed >> outcome.bytesAccepted;
    in.ignore(1);
    for (int icon, buttons; in >> icon >> buttons;) {
        in.ignore(1);
        std::string message;
        std::getline(in, message, '\x1e');
        outcome.messages.push_back(
            {message, static_cast<PromptIcon>(icon), static_cast<PromptButtons>(buttons), false});
    }
    return outcome;
}

struct LimitCase {
    const char* name;
    rlim_t fileLimit;
    int rows; // of 16,384 bytes
    std::int64_t threshold;
    FakeWalkEnd end;            // how the walk ended
    const char* failedFragment; // the file named in the message
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterFileLimit : public ::testing::TestWithParam<LimitCase> {};

// The walk ends (or the job is marked failed), the box names the file and the system's
// reason, and every byte that reached the disk is the stream's own, in order, up to the limit.
TEST_P(WriterFileLimit, ReportsTheFailureAndKeepsEveryByteBeforeIt) {
    const LimitCase& c = GetParam();
    TempFolder dir;
    const ChildOutcome outcome =
        WalkWithFileLimit(dir.File("ARRAY.IMG"), c.fileLimit, c.rows, c.threshold);

    EXPECT_EQ(outcome.end, static_cast<int>(c.end));
    EXPECT_TRUE(outcome.failed);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].text, "Error writing arrangement file\n\n" +
                                            dir.File(c.failedFragment) + "\n\nFile too large");
    EXPECT_EQ(outcome.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(outcome.messages[0].buttons, PromptButtons::Ok);

    const std::string failed = dir.File(c.failedFragment);
    EXPECT_EQ(std::filesystem::file_size(failed), c.fileLimit);
    std::uint64_t offset = 0;
    for (const char* name : {"ARRAY.IMG", "ARRAY.001", "ARRAY.002"}) {
        const std::string path = dir.File(name);
        if (!std::filesystem::exists(path))
            break;
        EXPECT_TRUE(test::FileHoldsStream(path, offset)) << path;
        offset += std::filesystem::file_size(path);
    }
    EXPECT_LE(offset, outcome.bytesAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterFileLimit,
    ::testing::Values(
        // Mid-stream: the fourth 1 MiB write stops 5,000 bytes in; a row's bytes are handed
        // on when the next row begins, so that is where the walk learns of it.
        LimitCase{"InAChunk", 3 * kMiB + 5000, 320, 100 * kMiB, FakeWalkEnd::Declined, "ARRAY.IMG"},
        // At a switch: closing the first fragment writes its last buffered bytes.
        LimitCase{"AtASwitch", 40'000, 5, 49'152, FakeWalkEnd::Declined, "ARRAY.IMG"},
        // At the end: the last buffered bytes meet the limit when the fragment is closed;
        // the walk completed, the job did not.
        LimitCase{"ClosingTheLastFragment", 40'000, 3, 100 * kMiB, FakeWalkEnd::Completed,
                  "ARRAY.IMG"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
