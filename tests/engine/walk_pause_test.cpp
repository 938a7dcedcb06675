// A paused walk waits at the top of its next row: the user is being asked whether to stop,
// and the answer decides whether that row is ever written.

#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/StripeWalker.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using test::MemorySink;

// A sink that pauses the job at the top of row `pauseAtRow` and has another thread answer
// after a while, as the user-interface thread does when the Stop question is answered.
class PausingSink : public MemorySink {
public:
    PausingSink(ArrangementJob& job, std::size_t pauseAtRow, bool stop)
        : job_(job), pauseAtRow_(pauseAtRow), stop_(stop) {}
    ~PausingSink() override {
        if (answer_.joinable())
            answer_.join();
    }

    bool BeginRow() override {
        if (rowStarts.size() == pauseAtRow_) {
            job_.Pause();
            answer_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                rowsBegunWhilePaused = rowStarts.size();
                if (stop_)
                    job_.stopRequested = 1;
                job_.Resume();
            });
        }
        return MemorySink::BeginRow();
    }

    std::size_t rowsBegunWhilePaused = 0;

private:
    ArrangementJob& job_;
    const std::size_t pauseAtRow_;
    const bool stop_;
    std::thread answer_;
};

struct PauseCase {
    const char* name;
    bool stop;
};

class WalkPauseTest : public testing::TestWithParam<PauseCase> {};

TEST_P(WalkPauseTest, WaitsAtTheNextRowUntilTheAnswer) {
    test::TempFolder folder;
    const test::StripeGeometry geometry{1, ParityLayout::LeftAsymmetric, 4, 16, 0};
    const std::size_t rows = 40;
    const auto image = test::PatternBytes(rows * 3 * 16 * kSectorBytes, 11);
    const test::StripedArray array(folder, geometry, image);
    ArrangementJob job;
    array.FillJob(job, 2);

    PausingSink sink(job, 3, GetParam().stop);
    test::RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);

    // Row 3 began before the pause; row 4 waited for the answer.
    EXPECT_EQ(sink.rowsBegunWhilePaused, 4u);
    EXPECT_EQ(job.pauseRequested, 0);
    if (GetParam().stop) {
        EXPECT_EQ(report.end, WalkEnd::Stopped);
        EXPECT_EQ(sink.rowStarts.size(), 4u);
        EXPECT_EQ(sink.bytes.size(), 4 * 3 * 16 * kSectorBytes);
    } else {
        EXPECT_EQ(report.end, WalkEnd::Completed);
        EXPECT_TRUE(sink.bytes == image);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, WalkPauseTest,
                         testing::Values(PauseCase{"StopEndsBeforeTheRow", true},
                                         PauseCase{"GoOnWritesEverything", false}),
                         [](const testing::TestParamInfo<PauseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WalkPause, AnUnpausedJobDoesNotWait) {
    ArrangementJob job;
    job.WaitWhilePaused();
    job.Pause();
    job.Resume();
    job.WaitWhilePaused();
    EXPECT_EQ(job.pauseRequested, 0);
}

} // namespace
} // namespace orvane
