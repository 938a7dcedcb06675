// A detection followed and stopped through its job: the bytes read of those planned, and a
// Stop that ends it at the next read, before anything is concluded.

#include "TempFolder.h"
#include "orvane/detect/Detect.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace orvane::detect;
using namespace orvane::test;

namespace {

std::vector<std::string> SparseMembers(const TempFolder& folder, int count, off_t bytes) {
    std::vector<std::string> paths;
    for (int m = 0; m < count; ++m) {
        paths.push_back(folder.File("m" + std::to_string(m) + ".img"));
        std::fclose(std::fopen(paths.back().c_str(), "w"));
        EXPECT_EQ(::truncate(paths.back().c_str(), bytes), 0);
    }
    return paths;
}

TEST(DetectJobProgress, AWholeRunCountsEveryPlannedByte) {
    TempFolder folder;
    const auto paths = SparseMembers(folder, 3, 16 << 20);
    DetectJob job;
    DetectReport report;
    ASSERT_EQ(DetectArray(paths, {}, report, &job), "");
    EXPECT_FALSE(job.stopped);
    EXPECT_EQ(job.stage, DetectJob::Weighing);
    EXPECT_EQ(job.bytesPlanned, std::uint64_t{3} * (16 << 20));
    EXPECT_EQ(job.bytesRead, job.bytesPlanned);
}

TEST(DetectJobStop, AStopBeforeTheStartReadsNothing) {
    TempFolder folder;
    const auto paths = SparseMembers(folder, 3, 16 << 20);
    DetectJob job;
    job.stopRequested = 1;
    DetectReport report;
    ASSERT_EQ(DetectArray(paths, {}, report, &job), "");
    EXPECT_TRUE(job.stopped);
    EXPECT_EQ(job.bytesRead, 0u);
    EXPECT_TRUE(report.candidates.empty());
    EXPECT_FALSE(report.found);
}

TEST(DetectJobStop, AStopWhileReadingEndsAtTheNextRead) {
    TempFolder folder;
    // Large enough that the samples (256 MiB of each) take a while to read.
    const auto paths = SparseMembers(folder, 3, off_t{2} << 30);
    DetectJob job;
    std::atomic<bool> ended{false};
    std::thread user([&job, &ended] {
        while (job.bytesRead == 0 && !ended)
            std::this_thread::yield();
        job.stopRequested = 1;
    });
    DetectReport report;
    const std::string error = DetectArray(paths, {}, report, &job);
    ended = true;
    user.join();
    ASSERT_EQ(error, "");
    EXPECT_TRUE(job.stopped);
    EXPECT_GT(job.bytesRead, 0u);
    EXPECT_LT(job.bytesRead, job.bytesPlanned);
    EXPECT_TRUE(report.candidates.empty());
}

} // namespace
