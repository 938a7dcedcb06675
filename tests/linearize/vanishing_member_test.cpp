// raid-linearize on a RAID 0 whose member goes away in the middle of the job, as a child
// process: a member that answers "No such device", and a loop device whose file's file system
// is forced away (every read then fails with an I/O error, the device stays in /sys/block).
// The job stops with 2, naming the member and how far it got; once the member is back, under
// the same path or another, --resume ends with the bytes of an uninterrupted run.

#include "FaultyMember.h"
#include "LinearizeRun.h"
#include "LoopDevice.h"
#include "StripedArray.h"
#include "orvane/output/RescueMap.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;
using test::TempFolder;

test::StripeGeometry Raid0(int members) {
    test::StripeGeometry g;
    g.level = ArrayLevel::Raid0;
    g.raidLevel = 0;
    g.memberCount = members;
    g.blockSectors = 128;
    return g;
}

// The image as the map's fragments hold it, in their order.
std::vector<std::byte> ImageOfMap(const LoadedMap& map) {
    std::vector<std::byte> image;
    for (const std::string& value : map.Values("fragment")) {
        const std::vector<std::byte> bytes = test::ReadWholeFile(value.substr(value.find(' ') + 1));
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::vector<std::byte>> FilesOf(const std::string& folder) {
    std::map<std::string, std::vector<std::byte>> files;
    for (const std::string& name : test::Listing(folder))
        files[name] = test::ReadWholeFile(folder + "/" + name);
    return files;
}

bool Served(std::string& why) {
    why = test::FaultyMember::Unavailable();
    return why.empty();
}

// A member that answers "No such device" after some reads: the job stops at the band in
// which it went, every row before it in the fragments and the map. The same disk back under
// the same path: --resume writes the files an uninterrupted run writes, name for name.
TEST(VanishingMember, Raid0StopsWhenAMemberLeavesAndResumesOnceItIsBack) {
    std::string why;
    if (!Served(why))
        GTEST_SKIP() << why;
    TempFolder folder;
    const auto image = test::PatternBytes(3 * (16 << 20), 41);
    const test::StripedArray array(folder, Raid0(3), image);
    const std::vector<std::string>& plain = array.MemberPaths();
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    TempFolder whole;
    TempFolder out;
    const auto args = [&](const std::string& outFolder, const std::string& second) {
        return std::vector<std::string>{"--level",
                                        "0",
                                        "--type",
                                        "hw",
                                        "-q",
                                        "--map",
                                        outFolder + ".map",
                                        "--fragment-bytes",
                                        "4000000",
                                        "-o",
                                        outFolder + "/a.img",
                                        plain[0],
                                        second,
                                        plain[2]};
    };
    const ProcessResult reference = RunLinearize(args(whole.Path(), plain[1]));
    ASSERT_EQ(reference.exitStatus, 0) << reference.standardError;

    auto leaving = std::make_unique<test::FaultyMember>(plain[1], std::vector<SectorRange>{}, mount,
                                                        test::FaultBehaviour{.goneAfterReads = 10});
    ASSERT_TRUE(leaving->Ready());
    const std::string member = leaving->Path();
    const ProcessResult first = RunLinearize(args(out.Path(), member));
    EXPECT_EQ(first.exitStatus, 2) << first.standardError;
    EXPECT_TRUE(
        Contains(first.standardError, "stopped: member 2 (" + member + ") is gone: No such device"))
        << first.standardError;
    EXPECT_TRUE(Contains(first.standardError, "the image is complete up to byte "))
        << first.standardError;
    const LoadedMap stopped = ReadRescueMap(out.Path() + ".map");
    ASSERT_EQ(stopped.error, "");
    EXPECT_GT(stopped.finishedBytes, 0u) << "the member left before the first row";
    EXPECT_LT(stopped.finishedBytes, stopped.imageBytes) << "the member never left";
    const std::vector<std::byte> kept = ImageOfMap(stopped);
    ASSERT_GE(kept.size(), stopped.finishedBytes);
    EXPECT_TRUE(test::SameBytes(kept.data(), array.Image().data(), stopped.finishedBytes));

    // Asked too early, with the member still gone: refused, nothing changes.
    std::vector<std::string> again = args(out.Path(), member);
    again.insert(again.begin(), "--resume");
    const auto before = FilesOf(out.Path());
    const ProcessResult early = RunLinearize(again);
    EXPECT_EQ(early.exitStatus, 2) << early.standardError;
    EXPECT_TRUE(FilesOf(out.Path()) == before) << "a file changed";

    leaving.reset();
    const test::FaultyMember back(plain[1], {}, mount);
    ASSERT_TRUE(back.Ready());
    ASSERT_EQ(back.Path(), member);
    const ProcessResult resumed = RunLinearize(again);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.standardError;
    EXPECT_TRUE(FilesOf(out.Path()) == FilesOf(whole.Path()))
        << "the fragments differ from those of an uninterrupted run";
    const LoadedMap done = ReadRescueMap(out.Path() + ".map");
    EXPECT_EQ(done.finishedBytes, done.imageBytes);
    for (const MapBlock& block : done.blocks)
        EXPECT_EQ(block.status, '+') << "at byte " << block.position;
}

// A loop device over a file whose file system is forced away mid-job (a disk behind a dock
// that lost power): the device stays, every read fails with an I/O error. After more than
// 64 MiB of failed reads with no good one the member is gone; RAID 0 stops. The failed spans
// before that are lost in the map; the disk back as another loop device, --resume walks on
// and its retry pass brings them back: the exact image, nothing lost.
TEST(VanishingMember, Raid0OnALoopDeviceWhoseFileSystemIsForcedAway) {
    std::string why;
    if (!Served(why))
        GTEST_SKIP() << why;
    TempFolder folder;
    constexpr std::size_t kMemberBytes = std::size_t{96} << 20;
    const auto image = test::PatternBytes(2 * kMemberBytes, 43);
    const test::StripedArray array(folder, Raid0(2), image);
    const std::vector<std::string>& plain = array.MemberPaths();
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const std::string map = folder.File("job.map");
    TempFolder out;
    const auto args = [&](const std::string& second) {
        return std::vector<std::string>{
            "--level",  "0",  "--type",          "hw",     "--map", map, "--fragment-bytes",
            "16000000", "-o", out.File("a.img"), plain[0], second};
    };

    // The FUSE file first (destroyed last), then the loop device over it.
    auto served = std::make_unique<test::FaultyMember>(
        plain[1], std::vector<SectorRange>{}, mount,
        test::FaultBehaviour{.delayMs = 1, .countReads = true});
    ASSERT_TRUE(served->Ready());
    auto loop = std::make_unique<test::LoopDevice>(served->Path());
    if (loop->Path().empty())
        GTEST_SKIP() << loop->Error();
    const std::string device = loop->Path();

    std::atomic<bool> ended{false};
    std::thread forcer([&] {
        while (!ended && served->Reads() < 8)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::umount2(mount.c_str(), MNT_FORCE); // aborts the connection; the device stays
    });
    const ProcessResult first = RunLinearize(args(device));
    ended = true;
    forcer.join();
    EXPECT_EQ(first.exitStatus, 2) << first.standardError;
    EXPECT_TRUE(Contains(first.standardError,
                         "stopped: member 2 (" + device +
                             ") is gone: more than 64 MiB of failed reads with no good read"))
        << first.standardError;
    const LoadedMap stopped = ReadRescueMap(map);
    ASSERT_EQ(stopped.error, "");
    EXPECT_LT(stopped.finishedBytes, stopped.imageBytes);
    std::uint64_t lostBefore = 0;
    for (const MapBlock& block : stopped.blocks)
        lostBefore +=
            block.status == '-' && block.position < stopped.finishedBytes ? block.size : 0;
    EXPECT_GT(lostBefore, 0u) << "no failed span was written before the member was gone";

    // The disk back, as another loop device: the same member by its contents.
    loop.reset();
    ::umount2(mount.c_str(), MNT_DETACH);
    served.reset();
    const test::LoopDevice back(plain[1]);
    ASSERT_FALSE(back.Path().empty()) << back.Error();
    std::vector<std::string> again = args(back.Path());
    again.insert(again.begin(), "--resume");
    const ProcessResult resumed = RunLinearize(again);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.standardError;
    EXPECT_TRUE(Contains(resumed.standardError, "retry pass: " + std::to_string(lostBefore / 512) +
                                                    " sectors recovered, 0 still lost"))
        << resumed.standardError;
    const LoadedMap done = ReadRescueMap(map);
    EXPECT_EQ(done.finishedBytes, done.imageBytes);
    for (const MapBlock& block : done.blocks)
        EXPECT_EQ(block.status, '+') << "at byte " << block.position;
    EXPECT_TRUE(test::SameBytes(ImageOfMap(done), array.Image()));
}

// A loop device over a file served through the fault file system (bad sectors, reads counted,
// 1 ms each), and a thread that acts once the file has been read `reads` times. The device
// is detached before the file system is unmounted.
class ServedLoop {
public:
    ServedLoop(const std::string& backing, const std::vector<SectorRange>& bad,
               const std::string& mount)
        : served_(backing, bad, mount, test::FaultBehaviour{.delayMs = 1, .countReads = true}),
          loop_(served_.Ready() ? served_.Path() : "/nonexistent") {}
    ~ServedLoop() { Joined(); }

    bool Ready() const { return served_.Ready() && !loop_.Path().empty(); }
    test::LoopDevice& Loop() { return loop_; }

    void WhenRead(long long reads, std::function<void()> action) {
        acting_ = std::thread([this, reads, action] {
            while (!ended_ && served_.Reads() < reads)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            action();
        });
    }
    // Waits for the action (the run has ended).
    void Joined() {
        ended_ = true;
        if (acting_.joinable())
            acting_.join();
    }

private:
    test::FaultyMember served_;
    test::LoopDevice loop_;
    std::atomic<bool> ended_{false};
    std::thread acting_;
};

// Image sector of member sector s of the second member of a two-member RAID 0 with 128-sector
// blocks and no data offset.
std::uint64_t SecondMemberImageSector(std::uint64_t s) {
    return (2 * (s / 128) + 1) * 128 + s % 128;
}

// "losetup -d" on a member while the job holds it: the kernel defers the detach until the
// last holder closes it. The walk reads on to the end, and the retry pass still reads the
// same disk (through handles held since before the walk): every sector but the bad ones comes
// back, although the device's name may lead to an empty device by then.
TEST(VanishingMember, ALoopDeviceDetachedWhileTheJobHoldsItIsReadToTheEnd) {
    std::string why;
    if (!Served(why))
        GTEST_SKIP() << why;
    TempFolder folder;
    const auto image = test::PatternBytes(2 * (16 << 20), 47);
    const test::StripedArray array(folder, Raid0(2), image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // One bad place: the retry pass reads the rest of its span one sector at a time.
    const std::vector<SectorRange> bad = {{9000, 2}};
    ServedLoop member(array.MemberPaths()[1], bad, mount);
    if (!member.Ready())
        GTEST_SKIP() << member.Loop().Error();
    const std::string device = member.Loop().Path();
    test::ProcessResult detach;
    member.WhenRead(8, [&] { detach = test::RunProgram({"losetup", "-d", device}); });
    const std::string list = folder.File("lost.txt");
    const ProcessResult run =
        RunLinearize({"--level", "0", "--type", "hw", "--fragment-bytes", "0", "--bad-sectors",
                      list, "-o", folder.File("a.img"), array.MemberPaths()[0], device});
    member.Joined();
    EXPECT_EQ(detach.exitStatus, 0) << detach.standardError;
    // Detached once the job let go of it: not this test's to detach again.
    member.Loop().Forget();
    EXPECT_EQ(run.exitStatus, 3) << run.standardError;
    EXPECT_FALSE(Contains(run.standardError, "gone")) << run.standardError;
    EXPECT_TRUE(Contains(run.standardError, " sectors recovered, 2 sectors lost"))
        << run.standardError;
    std::string listed;
    std::vector<std::byte> expected = array.Image();
    for (const SectorRange& range : bad) {
        const std::uint64_t sector = SecondMemberImageSector(range.start);
        listed += std::to_string(sector) + " " + std::to_string(range.count) + "\n";
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * 512), range.count * 512,
                    std::byte{0});
    }
    const std::vector<std::byte> text = test::ReadWholeFile(list);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()), listed);
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(folder.File("a.img")), expected));
}

// A complete RAID 5 whose member is a loop device over a file whose file system is forced
// away mid-job: after more than 64 MiB of failed reads the member is gone, the walk goes on
// without it, rebuilding every block of it from the others: the exact image, exit 0, and a
// warning that names it.
TEST(VanishingMember, ACompleteRaid5GoesOnWithoutALoopDeviceWhoseFileSystemIsForcedAway) {
    std::string why;
    if (!Served(why))
        GTEST_SKIP() << why;
    TempFolder folder;
    test::StripeGeometry raid5;
    raid5.raidLevel = 1;
    raid5.layout = ParityLayout::LeftAsymmetric;
    raid5.memberCount = 3;
    const auto image = test::PatternBytes(2 * (80 << 20), 49);
    const test::StripedArray array(folder, raid5, image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    ServedLoop member(array.MemberPaths()[1], {}, mount);
    if (!member.Ready())
        GTEST_SKIP() << member.Loop().Error();
    const std::string device = member.Loop().Path();
    member.WhenRead(8, [&] { ::umount2(mount.c_str(), MNT_FORCE); });
    const ProcessResult run =
        RunLinearize({"--type", "hw", "--fragment-bytes", "0", "-o", folder.File("a.img"),
                      array.MemberPaths()[0], device, array.MemberPaths()[2]});
    member.Joined();
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(Contains(run.standardError,
                         "warning: member 2 (" + device +
                             ") is gone (more than 64 MiB of failed reads with no good read"))
        << run.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(folder.File("a.img")), array.Image()));
}

} // namespace
} // namespace orvane
