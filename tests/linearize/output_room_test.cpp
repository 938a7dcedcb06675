// raid-linearize on small real file systems: size-limited tmpfs destinations mounted by the
// test (root only), so the free space it tests and the folders that fill are the kernel's.

#include "LinearizeRun.h"
#include "StripedArray.h"
#include "TmpfsMount.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::Listing;
using test::ProcessResult;
using test::RunLinearize;
using test::TempFolder;
using test::TmpfsMount;

// Four RAID 5 members (hardware layout, 128-sector blocks) of a 100-row image, 18.75 MiB.
//
// With --fragment-bytes 1048576 a fragment closes after 6 rows (1,179,648 bytes, 1.125 MiB)
// and a fragment needs 1 + 23 = 24 MiB free. A 30 MiB tmpfs has 30 - 1.125 k MiB free after
// k fragments: 24 or more up to k = 5, so it takes 6 fragments (array.img, array.001 to
// array.005) and is then short of room. The 100 rows make 16 fragments of 6 rows and one of 4.
class LinearizeRoom : public ::testing::Test {
protected:
    static constexpr std::size_t kRows = 100;
    static constexpr std::size_t kRowBytes = 3 * 128 * 512;
    static constexpr std::size_t kFragmentBytes = 6 * kRowBytes;
    static constexpr std::size_t kFragmentsPerFolder = 6;

    LinearizeRoom()
        : image_(test::PatternBytes(kRows * kRowBytes, 77)),
          array_(folder_, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image_) {}

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a size-limited tmpfs needs root";
    }

    // A tmpfs of the given size, or nothing (mountError says why).
    const TmpfsMount* Mount(const std::string& name, const std::string& size) {
        mounts_.push_back(std::make_unique<TmpfsMount>(folder_.File(name), size));
        if (!mounts_.back()->Mounted()) {
            mountError_ = mounts_.back()->Error();
            return nullptr;
        }
        return mounts_.back().get();
    }

    // raid-linearize with the given options, writing to output, member 3 missing (rebuilt).
    ProcessResult Run(std::vector<std::string> options, const std::string& output) const {
        const auto& members = array_.MemberPaths();
        for (const std::string& arg :
             {std::string("--type"), std::string("hw"), std::string("-o"), output, members[0],
              members[1], std::string("missing"), members[3]})
            options.push_back(arg);
        return RunLinearize(options);
    }

    static std::string FragmentName(std::size_t index) {
        char name[32];
        std::snprintf(name, sizeof name, "array.%03zu", index);
        return index == 0 ? "array.img" : name;
    }

    // Checks that folder holds exactly fragments first .. first + count - 1, each the image's
    // bytes at its place.
    void ExpectFragments(const TmpfsMount& folder, std::size_t first, std::size_t count) const {
        std::vector<std::string> names;
        for (std::size_t f = first; f < first + count; ++f) {
            names.push_back(FragmentName(f));
            const std::string path = folder.File(names.back());
            const std::size_t offset = f * kFragmentBytes;
            const std::size_t expected = std::min(kFragmentBytes, image_.size() - offset);
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            EXPECT_EQ(std::filesystem::file_size(path), expected) << path;
            EXPECT_TRUE(test::FileHoldsImageAt(path, image_, offset)) << path;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Listing(folder.Path()), names) << folder.Path();
    }

    TempFolder folder_;
    std::vector<std::byte> image_;
    test::StripedArray array_;
    std::string mountError_;

private:
    // Declared after folder_: unmounted before the folder is removed.
    std::vector<std::unique_ptr<TmpfsMount>> mounts_;
};

#define MOUNT_OR_SKIP(var, name, size)                                                             \
    const TmpfsMount* var = Mount(name, size);                                                     \
    if (var == nullptr)                                                                            \
        GTEST_SKIP() << "cannot mount tmpfs here: " << mountError_;

TEST_F(LinearizeRoom, FragmentsGoOnInTheSpillFoldersInOrder) {
    MOUNT_OR_SKIP(a, "a", "30m");
    MOUNT_OR_SKIP(b, "b", "30m");
    MOUNT_OR_SKIP(c, "c", "30m");

    const ProcessResult result =
        Run({"--fragment-bytes", "1048576", "--spill", b->Path(), "--spill", c->Path()},
            a->File("array.img"));

    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    ExpectFragments(*a, 0, 6);
    ExpectFragments(*b, 6, 6);
    ExpectFragments(*c, 12, 5);
    EXPECT_TRUE(Contains(result.standardError, "continuing in " + b->Path()))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "continuing in " + c->Path()))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "wrote " + std::to_string(image_.size()) +
                                                   " bytes (18.75 MiB) to 17 files"))
        << result.standardError;
}

// Short of room with no spill folder, or with all of them used up: the job stops between
// fragments, everything written is complete, and the message names the fragment that is
// missing.
TEST_F(LinearizeRoom, AFullDestinationWithoutSpillFolderStopsAndNamesTheNextFragment) {
    struct Case {
        bool spill;
        const char* advice;
    };
    for (const Case& c : {Case{false, "; --spill DIR names a folder to go on in"},
                          Case{true, "; no --spill folder is left"}}) {
        MOUNT_OR_SKIP(a, c.spill ? "a-spill" : "a", "30m");
        MOUNT_OR_SKIP(b, c.spill ? "b-spill" : "b", "30m");
        std::vector<std::string> options = {"--fragment-bytes", "1048576"};
        if (c.spill)
            options.insert(options.end(), {"--spill", b->Path()});

        const ProcessResult result = Run(options, a->File("array.img"));

        EXPECT_EQ(result.exitStatus, 2) << result.standardError;
        const std::size_t written = c.spill ? 12 : 6;
        ExpectFragments(*a, 0, 6);
        ExpectFragments(*b, 6, written - 6);
        const std::string next = (c.spill ? *b : *a).File(FragmentName(written));
        EXPECT_TRUE(Contains(result.standardError, "stopped: no room for the next fragment, " +
                                                       next + " (23 MiB free, 24 MiB needed)" +
                                                       c.advice))
            << result.standardError;
        EXPECT_TRUE(Contains(
            result.standardError,
            "what was written is kept: " + std::to_string(written * kFragmentBytes) + " bytes"))
            << result.standardError;
    }
}

// A spill folder where a later fragment's name is a member: refused before anything is
// written, the member untouched.
TEST_F(LinearizeRoom, ASpillFolderWhereALaterFragmentIsAMemberIsRefusedAtTheStart) {
    MOUNT_OR_SKIP(a, "a", "30m");
    MOUNT_OR_SKIP(b, "b", "30m");
    const std::string member = b->File("array.006");
    std::filesystem::copy_file(array_.MemberPaths()[1], member);
    const auto memberBefore = test::ReadWholeFile(member);
    const auto& m = array_.MemberPaths();

    const ProcessResult result =
        RunLinearize({"--type", "hw", "--fragment-bytes", "1048576", "--spill", b->Path(), "-o",
                      a->File("array.img"), m[0], member, "missing", m[3]});

    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "fragment 7 of the image would be written to " +
                                                   member + ", but it is member 2 (" + member +
                                                   ") itself"))
        << result.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(member), memberBefore));
    EXPECT_TRUE(Listing(a->Path()).empty());
    EXPECT_EQ(Listing(b->Path()), std::vector<std::string>{"array.006"});
}

// A later fragment that cannot be created (the file system has no inode left for it): the
// job stops with the system's reason, every fragment before it complete.
TEST_F(LinearizeRoom, ALaterFragmentThatCannotBeCreatedEndsTheJobCleanly) {
    MOUNT_OR_SKIP(a, "a", "30m,nr_inodes=2"); // the folder and one file
    const std::string out = a->File("array.img");

    const ProcessResult result = Run({"--fragment-bytes", "1048576"}, out);

    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(
        Contains(result.standardError, "Error creating arrangement file: " + a->File("array.001") +
                                           ": No space left on device"))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError,
                         "what was written is kept: " + std::to_string(kFragmentBytes) + " bytes"))
        << result.standardError;
    ExpectFragments(*a, 0, 1);
}

// The first fragment's folder is tested before anything is created: for fragments, the
// fragment floor; for one file, the whole image (18.75 MiB: 19 whole MiB). An output that
// exists is truncated when opened, so its space counts as free.
TEST_F(LinearizeRoom, TheOutputFolderIsTestedForRoomAtTheStart) {
    struct Case {
        const char* size;
        const char* fragmentBytes;
        std::size_t existingMiB; // an earlier output in the output's place
        int exitStatus;
        const char* message;
    };
    const Case cases[] = {
        {"23m", "1048576", 0, 2, "no room for the first fragment, %s (23 MiB free, 24 MiB needed)"},
        {"18m", "0", 0, 2, "no room for the image, %s (18 MiB free, 19 MiB needed)"},
        {"19m", "0", 0, 0, "wrote 19660800 bytes (18.75 MiB) to %s"},
        {"30m", "0", 15, 0, "wrote 19660800 bytes (18.75 MiB) to %s"},
    };
    int index = 0;
    for (const Case& c : cases) {
        MOUNT_OR_SKIP(out, "out" + std::to_string(index++), c.size);
        const std::string output = out->File("array.img");
        if (c.existingMiB > 0)
            test::WriteWholeFile(output, std::vector<std::byte>(c.existingMiB << 20));

        const ProcessResult result = Run({"--fragment-bytes", c.fragmentBytes}, output);

        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.size << result.standardError;
        char message[512];
        std::snprintf(message, sizeof message, c.message, output.c_str());
        EXPECT_TRUE(Contains(result.standardError, message)) << result.standardError;
        if (c.exitStatus == 0) {
            EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(output), image_)) << c.size;
        } else {
            EXPECT_TRUE(Listing(out->Path()).empty()) << c.size;
        }
    }
}

} // namespace
} // namespace orvane
