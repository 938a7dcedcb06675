// What another user can put at a name the engine opens: a FIFO never makes an open() wait,
// a file put in a fragment's place after it was written never receives its bytes, and the
// lost-sector list is a regular file only.

#include "EndsWithin.h"
#include "FakeWalk.h"
#include "RecordingPolicy.h"
#include "TempFolder.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/io/MemberFingerprint.h"
#include "orvane/io/SectorReader.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/LostSectorList.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::EndsWithin;
using test::TempFolder;

// Every way the engine opens a member, given a FIFO that has no writer: each answers at once
// that it cannot read it.
TEST(OpeningRules, AMemberThatIsAFifoIsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.File("member.img");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"MemberDevice",
         [&] {
             MemberDevice device;
             const std::string reason = device.Open(fifo, 0);
             return reason.find("pipe (FIFO)") != std::string::npos;
         }},
        {"MemberFingerprint", [&] { return MemberFingerprint(fifo).empty(); }},
        {"ReadSectors",
         [&] {
             std::byte buffer[512] = {};
             return ReadSectors(fifo, 0, 1, buffer) == 0;
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(EndsWithin(10, c.refused)) << c.name << " waited or did not refuse";
}

// Three fragments of one row each (8192 bytes), written and closed.
class WrittenFragments : public ::testing::Test {
protected:
    void SetUp() override {
        job_.outputPath = dir_.File("ARRAY.IMG");
        job_.fragmentNumber = 1;
    }
    void Write(ArrangementWriter& writer) {
        ASSERT_TRUE(writer.OpenFirstFragment());
        test::RunFakeWalk(writer, 3, 1, 8192);
        ASSERT_FALSE(writer.Failed());
        ASSERT_EQ(writer.Fragments().size(), 3u);
    }
    static WriterSettings Settings() {
        WriterSettings settings;
        settings.fragmentThreshold = 1;
        settings.freeSpace = [](const std::string&) { return std::int64_t{1} << 40; };
        return settings;
    }
    // The second fragment's name given to something else after it was written.
    std::string Second() const { return dir_.File("ARRAY.001"); }

    TempFolder dir_;
    ArrangementJob job_;
    test::RecordingPolicy policy_;
};

// The retry pass writes into the file the walk wrote, whatever the name leads to by then: a
// FIFO put there neither holds the job nor receives the bytes, nor does a new file.
TEST_F(WrittenFragments, BytesWrittenAgainGoToTheFileTheWalkWroteNotToTheName) {
    const std::vector<std::byte> patch(512, std::byte{0x5a});
    struct Case {
        const char* name;
        std::function<void(const std::string&)> replace;
    };
    const Case cases[] = {
        {"AFifo", [](const std::string& at) { ::mkfifo(at.c_str(), 0600); }},
        {"AnotherFile", [](const std::string& at) { test::WriteWholeFile(at, {}); }},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
            std::filesystem::remove(entry.path());
        SetUp();
        ArrangementWriter writer(job_, policy_, Settings());
        Write(writer);
        // The held file, looked at through a descriptor of the test's own.
        const int original = ::open(Second().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(original, 0);
        ASSERT_EQ(::unlink(Second().c_str()), 0);
        c.replace(Second());

        EXPECT_TRUE(EndsWithin(10, [&] { return writer.WriteAt(8192 + 512, patch.data(), 512); }))
            << c.name;

        std::byte back[512] = {};
        ASSERT_EQ(::pread(original, back, 512, 512), 512);
        EXPECT_EQ(std::vector<std::byte>(back, back + 512), patch) << c.name;
        ::close(original);
        struct stat there {};
        ASSERT_EQ(::lstat(Second().c_str(), &there), 0);
        EXPECT_TRUE(S_ISFIFO(there.st_mode) || there.st_size == 0) << c.name << ": changed";
    }
}

// Where the descriptor limit leaves no room to hold a fragment, it is opened again by name,
// but never so that it waits, and only when it is still the file written.
TEST_F(WrittenFragments, AFragmentThatCouldNotBeHeldIsReopenedOnlyWhenItIsStillTheSame) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (it tests memory through a pipe),
    // which a limit of five leaves it none of: it then reports sound objects as broken. The
    // optimised build runs this test.
    GTEST_SKIP() << "the descriptor limit leaves the sanitizers no descriptor of their own";
#endif
    EXPECT_TRUE(EndsWithin(20, [&] {
        // Standard descriptors only, and room for two more: enough to open the one fragment
        // and lock it, not to hold it as well.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        const rlimit tight{5, 5};
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0)
            return false;
        WriterSettings settings = Settings();
        settings.fragmentThreshold = kNeverSplit;
        ArrangementWriter writer(job_, policy_, settings);
        if (!writer.OpenFirstFragment())
            return false;
        test::RunFakeWalk(writer, 2, 1, 8192);
        const std::vector<std::byte> patch(512, std::byte{0x5a});
        // Still the file written: written again by its name.
        if (!writer.WriteAt(8192, patch.data(), 512) ||
            test::ReadWholeFile(job_.outputPath)[8192] != std::byte{0x5a})
            return false;
        // A FIFO in its place: refused at once.
        ::unlink(job_.outputPath.c_str());
        ::mkfifo(job_.outputPath.c_str(), 0600);
        return !writer.WriteAt(8192, patch.data(), 512);
    }));
}

// The list of lost sectors is a regular file only: a FIFO, even one with a reader, gets
// nothing; nor does a device.
TEST(OpeningRules, TheLostSectorListIsARegularFileOnly) {
    TempFolder folder;
    const std::string fifo = folder.File("list.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        LostSectorList list;
        EXPECT_FALSE(list.Open(path, MemberStorage({}), {})) << path;
        EXPECT_NE(list.Problem().find("not a regular file"), std::string::npos)
            << path << ": " << list.Problem();
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the list reached the FIFO's reader";
    ::close(reader);
}

} // namespace
} // namespace orvane
