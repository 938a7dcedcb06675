/*
 * Tests WriteAll against a pipe, a non-blocking pipe and /dev/full, and tests UniqueFd's ownership
 * of a descriptor. WriteAll must keep going over short writes, return an errno value on failure
 * and report through the optional count how much went out first. UniqueFd closes on destruction,
 * moves ownership, and hands it off through Release.
 */
#include "orvane/posix/UniqueFd.h"
#include "orvane/posix/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::posix {
namespace {

// Each byte mixes its index mod 256 with its 2048-byte block number, so byte 0 is 0 and byte 2048
// is 1, and blocks that arrive out of order show up.
std::vector<char> Pattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 11));
    return bytes;
}

// A pipe takes a large buffer in many short writes while a slow reader drains it: every byte
// arrives, in order.
TEST(WriteAll, GoesOnAfterShortWrites) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    // Three MiB is far beyond a pipe's buffer, so write returns short counts many times.
    const std::vector<char> sent = Pattern(3 << 20);
    std::vector<char> received;
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader.Get(), buffer, sizeof buffer)) > 0;)
            received.insert(received.end(), buffer, buffer + n);
    });
    std::size_t written = 0;
    EXPECT_EQ(WriteAll(writer.Get(), sent.data(), sent.size(), &written), 0);
    EXPECT_EQ(written, sent.size());
    // The reader sees end of file only once the write end is closed, so Reset must come before
    // join or the thread never ends.
    writer.Reset();
    drain.join();
    EXPECT_EQ(received, sent);
}

// A failure keeps the system's reason and says how much went out before it.
TEST(WriteAll, ReportsTheFailureAndWhatWentOutBeforeIt) {
    int fds[2];
    // With no reader draining it, a non-blocking pipe takes exactly its capacity and then fails
    // with EAGAIN.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    const int capacity = ::fcntl(writer.Get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::vector<char> sent = Pattern(static_cast<std::size_t>(capacity) * 2);
    std::size_t written = 0;
    EXPECT_EQ(WriteAll(writer.Get(), sent.data(), sent.size(), &written), EAGAIN);
    EXPECT_EQ(written, static_cast<std::size_t>(capacity));

    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.IsOpen());
    EXPECT_EQ(WriteAll(full.Get(), sent.data(), 10, &written), ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WriteAll(-1, sent.data(), 10), EBADF);
    EXPECT_EQ(WriteAll(-1, sent.data(), 0), 0) << "nothing to write is no failure";
}

TEST(UniqueFd, ClosesOnceAndHandsOn) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        UniqueFd a(fds[0]);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.IsOpen());
        EXPECT_EQ(b.Get(), fds[0]);
        UniqueFd c;
        c = std::move(b);
        EXPECT_EQ(c.Get(), fds[0]);
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "closed when its owner went";
    UniqueFd kept(fds[1]);
    const int raw = kept.Release();
    EXPECT_FALSE(kept.IsOpen());
    EXPECT_NE(::fcntl(raw, F_GETFD), -1) << "released, not closed";
    UniqueFd again(raw);
    EXPECT_EQ(again.Close(), 0);
    EXPECT_EQ(again.Close(), 0) << "closing nothing";
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

} // namespace
} // namespace orvane::posix
