// The writer against outputs that would land on a member through the storage stack: member
// images loop-mounted, partitions of member disks mounted, devices holding a member's file
// system, loops over deleted or oddly named files, chains of loops, Btrfs over several
// devices, FUSE over an image. Every scene is built from real loop devices, file systems and
// mounts (root only); in every one the member's bytes are compared before and after.

#include "ChildProcess.h"
#include "LoopDevice.h"
#include "MbrImage.h"
#include "RecordingPolicy.h"
#include "TempFolder.h"
#include "orvane/output/ArrangementWriter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using test::LoopDevice;
using test::RecordingPolicy;
using test::RunProgram;
using test::TempFolder;

bool HaveProgram(const std::string& name) {
    return RunProgram({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exitStatus == 0;
}

// One arrangement of real storage: images, loop devices and mounts, taken down in reverse.
class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
            if (::umount(it->c_str()) != 0)
                ::umount2(it->c_str(), MNT_DETACH);
        }
        while (!loops_.empty())
            loops_.pop_back();
    }

    // A sparse image file of the given size.
    std::string Image(const std::string& name, int mib) {
        const std::string path = dir.File(name);
        std::ofstream(path).close();
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(mib) << 20);
        return path;
    }

    // A loop device over file, or empty (problem says why).
    std::string Loop(const std::string& file, bool writable = false, bool partitions = false) {
        loops_.push_back(std::make_unique<LoopDevice>(file, partitions, writable));
        if (loops_.back()->Path().empty())
            problem = loops_.back()->Error();
        return loops_.back()->Path();
    }

    bool Run(const std::vector<std::string>& argv) {
        const test::ProcessResult result = RunProgram(argv);
        if (result.exitStatus != 0)
            problem = argv[0] + " failed: " + result.standardError;
        return result.exitStatus == 0;
    }

    // No lazy initialisation: nothing may be written in the background once it is mounted.
    bool Ext4(const std::string& target) {
        return Run(
            {"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", target});
    }

    LoopDevice& LoopAt(std::size_t index) { return *loops_.at(index); }

    // The watched members' bytes, once everything the scene's file systems and loop devices
    // hold in memory has gone down to them (one file system at a time: a sync of the whole
    // machine waits for everyone else's writes too).
    std::vector<std::vector<std::byte>> Snapshot() const {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
            const int fd = ::open(it->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::syncfs(fd);
                ::close(fd);
            }
        }
        for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
            const int fd = ::open((*it)->Path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
        std::vector<std::vector<std::byte>> bytes;
        for (const std::string& file : watched)
            bytes.push_back(test::ReadWholeFile(file));
        return bytes;
    }

    // Takes down a mount made elsewhere with the scene.
    void Mounted(const std::string& point) { mounts_.push_back(point); }

    // Mounts device (or, for fuse2fs, an image) on a new folder; empty on failure.
    std::string Mount(const std::string& device, const std::string& type, const std::string& name,
                      unsigned long flags = 0) {
        const std::string point = dir.File(name);
        std::filesystem::create_directory(point);
        if (type == "fuse2fs") {
            if (!Run({"fuse2fs", "-o", "ro,fakeroot", device, point}))
                return {};
        } else if (::mount(device.c_str(), point.c_str(), type.c_str(), MS_NOATIME | flags,
                           nullptr) != 0) {
            problem = "mount " + device + ": " + std::strerror(errno);
            return {};
        }
        mounts_.push_back(point);
        return point;
    }

    TempFolder dir;
    std::vector<std::string> members;
    std::string output;
    std::vector<std::string> watched; // member files whose bytes must not change
    std::string problem;              // why the scene could not be built

private:
    std::vector<std::unique_ptr<LoopDevice>> loops_;
    std::vector<std::string> mounts_;
};

struct SceneCase {
    const char* name;
    std::function<bool(Scene&)> build; // false: the scene cannot be built here (problem says)
    bool refused;
    const char* words; // in the refusal, or in the note when not refused
};

void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

// A member image holding an ext4 file system, mounted through a loop device.
bool MountedMemberImage(Scene& s, const std::string& type) {
    const std::string member = s.Image("member.img", 16);
    s.members = {member};
    s.watched = {member};
    if (type == "fuse2fs") {
        if (!HaveProgram("fuse2fs")) {
            s.problem = "fuse2fs is not installed";
            return false;
        }
        if (!s.Ext4(member))
            return false;
        // Read-only: fuse2fs writes its own bookkeeping into a writable image at any time.
        // The refusal comes from mapping the folder, before a file would be created.
        const std::string point = s.Mount(member, "fuse2fs", "mnt");
        s.output = point + "/out.img";
        return !point.empty();
    }
    const std::string loop = s.Loop(member, true);
    if (loop.empty() || !s.Ext4(loop))
        return false;
    const std::string point = s.Mount(loop, "ext4", "mnt");
    std::filesystem::create_directory(point + "/deeper");
    s.output = point + "/deeper/out.img";
    return !point.empty();
}

const SceneCase kScenes[] = {
    {"LoopMountedMemberImage", [](Scene& s) { return MountedMemberImage(s, "ext4"); }, true,
     "a loop device backed by "},
    {"FuseMountedMemberImage", [](Scene& s) { return MountedMemberImage(s, "fuse2fs"); }, true,
     "fuse.ext4 over "},
    {"MountedPartitionOfAMemberDisk",
     [](Scene& s) {
         const std::string disk = s.Image("disk.img", 16);
         test::WriteMbr(disk, {{2048, 14336}, {16384, 16384}});
         const std::string loop = s.Loop(disk, true, true);
         if (loop.empty())
             return false;
         const std::string node = s.LoopAt(0).Partition(2, 16384, 16384, s.dir.Path());
         if (node.empty()) {
             s.problem = s.LoopAt(0).Error();
             return false;
         }
         if (!s.Ext4(node))
             return false;
         const std::string point = s.Mount(node, "ext4", "mnt");
         s.members = {loop}; // the whole disk is the member
         s.watched = {disk};
         s.output = point + "/out.img";
         return !point.empty();
     },
     true, "(partition 2 of "},
    {"OutputDeviceHoldsAMemberImage",
     [](Scene& s) {
         const std::string fs = s.Image("fs.img", 16);
         const std::string loop = s.Loop(fs, true);
         if (loop.empty() || !s.Ext4(loop))
             return false;
         const std::string point = s.Mount(loop, "ext4", "mnt");
         if (point.empty())
             return false;
         const std::string member = point + "/member.img";
         std::ofstream(member) << std::string(65536, 'm');
         s.members = {member};
         s.watched = {fs};
         s.output = loop;
         return true;
     },
     true, "shares storage with member 1"},
    {"LoopOverADeletedHardLink",
     [](Scene& s) {
         const std::string member = s.Image("member.img", 4);
         std::filesystem::create_hard_link(member, s.dir.File("link.img"));
         s.output = s.Loop(s.dir.File("link.img"), true);
         std::filesystem::remove(s.dir.File("link.img"));
         s.members = {member};
         s.watched = {member};
         return !s.output.empty();
     },
     true, "a loop device backed by "},
    {"LoopWhoseBackingNameHoldsANewline",
     [](Scene& s) {
         // The decoy carries the part of the name before the newline.
         const std::string member = s.dir.File("evil\n.img");
         std::ofstream(member) << std::string(1 << 20, 'm');
         std::ofstream(s.dir.File("evil")) << "decoy";
         s.output = s.Loop(member, true);
         s.members = {member};
         s.watched = {member};
         return !s.output.empty();
     },
     true, "a loop device backed by "},
    {"ChainOfFiveLoops",
     [](Scene& s) {
         const std::string member = s.Image("member.img", 4);
         std::string below = member;
         for (int k = 0; k < 5 && !below.empty(); ++k)
             below = s.Loop(below, true);
         s.output = below;
         s.members = {member};
         s.watched = {member};
         return !below.empty();
     },
     true, "a loop device backed by "},
    {"BtrfsOverAMemberImage",
     [](Scene& s) {
         if (!HaveProgram("mkfs.btrfs")) {
             s.problem = "mkfs.btrfs is not installed";
             return false;
         }
         const std::string other = s.Image("other.img", 128);
         const std::string member = s.Image("member.img", 128);
         const std::string a = s.Loop(other, true);
         const std::string b = s.Loop(member, true);
         if (a.empty() || b.empty() ||
             !s.Run({"mkfs.btrfs", "-q", "-f", "-d", "single", "-m", "single", a, b}))
             return false;
         s.Run({"btrfs", "device", "scan", a, b});
         // Read-only: Btrfs goes on writing its own trees for a while after a mount. The
         // refusal comes from mapping the folder, before a file would be created.
         const std::string point = s.Mount(a, "btrfs", "mnt", MS_RDONLY);
         s.members = {member};
         s.watched = {member};
         s.output = point + "/out.img";
         return !point.empty();
     },
     true, "Btrfs on "},
    {"UnrelatedLoopMountedImage",
     [](Scene& s) {
         const std::string member = s.Image("member.img", 4);
         const std::string other = s.Image("other.img", 16);
         const std::string loop = s.Loop(other, true);
         if (loop.empty() || !s.Ext4(loop))
             return false;
         const std::string point = s.Mount(loop, "ext4", "mnt");
         s.members = {member};
         s.watched = {member};
         s.output = point + "/out.img";
         return !point.empty();
     },
     false, ""},
    {"FuseImageNamedRelatively",
     [](Scene& s) {
         // A FUSE mount whose source is a relative name: it cannot be followed for sure, so
         // the output is accepted with a note.
         if (!HaveProgram("fuse2fs")) {
             s.problem = "fuse2fs is not installed";
             return false;
         }
         const std::string other = s.Image("other.img", 16);
         const std::string member = s.Image("member.img", 4);
         if (!s.Ext4(other))
             return false;
         const std::string point = s.dir.File("mnt");
         std::filesystem::create_directory(point);
         if (!s.Run(
                 {"sh", "-c", "cd \"$0\" && exec fuse2fs -o fakeroot other.img mnt", s.dir.Path()}))
             return false;
         s.Mounted(point);
         s.members = {member};
         s.watched = {member};
         s.output = point + "/out.img";
         return true;
     },
     false, "Could not check whether the output"},
};

class MemberStorageScenes : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop devices, file systems and mounts need root";
    }
};

TEST_P(MemberStorageScenes, TheWriterNeverLandsOnAMember) {
    const SceneCase& c = GetParam();
    Scene scene;
    if (!c.build(scene))
        GTEST_SKIP() << "cannot build the scene here: " << scene.problem;
    const auto before = scene.Snapshot();

    ArrangementJob job;
    job.memberCount = static_cast<std::uint16_t>(scene.members.size());
    for (std::size_t slot = 0; slot < scene.members.size(); ++slot) {
        job.members[slot] = static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = scene.members[slot];
    }
    job.outputPath = scene.output;
    job.fragmentNumber = 1;
    RecordingPolicy policy;
    WriterSettings settings;
    settings.streamAllowed = true;
    settings.naming = FragmentNaming::LastExtension;
    {
        ArrangementWriter writer(job, policy, settings);
        const bool opened = writer.OpenFirstFragment();
        if (c.refused) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(writer.FirstProblem().kind, WriterProblem::Kind::Refused);
            EXPECT_NE(writer.FirstProblem().reason.find(c.words), std::string::npos)
                << writer.FirstProblem().reason;
            struct stat info {};
            if (::stat(scene.output.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
                EXPECT_FALSE(std::filesystem::exists(scene.output)) << "nothing is created";
            }
        } else {
            EXPECT_TRUE(opened) << writer.FirstProblem().reason;
            writer.Finish();
            bool noted = std::string(c.words).empty();
            for (const WriterProblem& problem : policy.problems)
                noted = noted || (problem.kind == WriterProblem::Kind::Unchecked &&
                                  problem.reason.find(c.words) != std::string::npos);
            EXPECT_TRUE(noted) << "expected a note with: " << c.words;
        }
    }
    EXPECT_TRUE(scene.Snapshot() == before) << "a member changed";
}

INSTANTIATE_TEST_SUITE_P(Writer, MemberStorageScenes, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// The output's folder swapped, while outputs are opened, between a plain folder and a link to
// a folder inside a loop-mounted member image: no file ever lands in the member. The rounds go
// on until outputs have been opened often enough, however the two threads are scheduled.
TEST(MemberStorageRace, AFolderSwappedUnderTheWriterNeverLeadsOntoAMember) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "loop devices and mounts need root";
    Scene scene;
    if (!MountedMemberImage(scene, "ext4"))
        GTEST_SKIP() << "cannot build the scene here: " << scene.problem;
    const std::string inside = std::filesystem::path(scene.output).parent_path().string();
    const std::string plain = scene.dir.File("plain");
    std::filesystem::create_directory(plain);
    const std::string swapped = scene.dir.File("swapped");
    const auto before = scene.Snapshot();

    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string link = scene.dir.File("link.tmp");
        bool toMember = false;
        while (!done) {
            std::error_code ignored;
            std::filesystem::remove(link, ignored);
            std::filesystem::create_directory_symlink(toMember ? inside : plain, link, ignored);
            ::rename(link.c_str(), swapped.c_str()); // atomic swap of the folder's name
            toMember = !toMember;
            ++swaps;
        }
    });
    while (swaps < 2)
        std::this_thread::yield();
    int opened = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 300 || (opened < 20 && std::chrono::steady_clock::now() < giveUp);
         ++round) {
        ArrangementJob job;
        job.memberCount = 1;
        job.members[0] = 0;
        job.devicePaths[0] = scene.members[0];
        job.outputPath = swapped + "/out.img";
        job.fragmentNumber = 1;
        RecordingPolicy policy;
        ArrangementWriter writer(job, policy, WriterSettings());
        if (writer.OpenFirstFragment()) {
            ++opened;
            const std::byte chunk[4096] = {};
            writer.BeginRow();
            writer.WriteChunk(chunk, sizeof chunk);
            writer.Finish();
        }
    }
    done = true;
    swapper.join();
    EXPECT_GT(opened, 0);
    EXPECT_FALSE(std::filesystem::exists(inside + "/out.img"));
    EXPECT_TRUE(scene.Snapshot() == before) << "a member changed";
}

} // namespace
} // namespace orvane
