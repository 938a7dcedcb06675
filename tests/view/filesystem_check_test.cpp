// What people do with the view before copying a whole image: check the file system on
// volume.img with its own tool and copy files out of a read-only mount. Both must come out as
// they do on the image raid-linearize writes from the same members, here with one RAID 5
// member absent so every file read goes through the rebuild.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "ChildProcess.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "orvane/view/MountHolders.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

struct FileSystemCase {
    const char* name;
    // Makes the file system in the file (its size already set) with content's files in it;
    // each line a command, "{fs}" the file, "{content}" the folder.
    std::vector<std::vector<std::string>> make;
    std::vector<std::string> check;         // "{fs}": the volume checked, read-only
    std::vector<std::string> mountReadOnly; // "{fs}", "{dir}"
};

std::vector<std::string> Filled(std::vector<std::string> command, const std::string& fs,
                                const std::string& content, const std::string& dir = "") {
    for (std::string& word : command) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{fs}", fs},
                                         {"{content}", content},
                                         {"{dir}", dir}}) {
            if (const auto at = word.find(key); at != std::string::npos)
                word.replace(at, key.size(), value);
        }
    }
    return command;
}

std::string Without(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part))
        text.replace(at, part.size(), "VOLUME");
    return text;
}

class ViewFileSystem : public testing::TestWithParam<FileSystemCase> {};

TEST_P(ViewFileSystem, ChecksAndCopiesOutAsTheWrittenImage) {
    if (const std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const FileSystemCase& c = GetParam();
    if (test::RunProgram({"sh", "-c", "command -v " + c.make.front().front()}).exitStatus != 0)
        GTEST_SKIP() << c.make.front().front() << " is not installed";
    test::TempFolder folder;
    const std::string content = folder.File("content");
    ASSERT_EQ(::mkdir(content.c_str(), 0700), 0);
    const std::vector<std::byte> note = test::PatternBytes(700001, 9);
    test::WriteWholeFile(content + "/note.bin", note);
    const std::string fs = folder.File("fs.img");
    test::WriteWholeFile(fs, std::vector<std::byte>(std::size_t{48} << 20));
    for (const std::vector<std::string>& line : c.make) {
        const test::ProcessResult made = test::RunProgram(Filled(line, fs, content));
        ASSERT_EQ(made.exitStatus, 0) << line.front() << ": " << made.standardError;
    }

    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 4, 64, 2048},
                                   test::ReadWholeFile(fs));
    std::vector<std::string> args{"--block-sectors", "64", "--data-start", "2048"};
    std::vector<std::string> members = array.MemberPaths();
    members[1] = "missing";
    args.insert(args.end(), members.begin(), members.end());

    const std::string written = folder.File("written.img");
    std::vector<std::string> linearize{
        RAID_LINEARIZE_PROGRAM, "--quiet", "--fragment-bytes", "0", "-o", written};
    linearize.insert(linearize.end(), args.begin(), args.end());
    const test::ProcessResult wrote = test::RunProgram(linearize);
    ASSERT_EQ(wrote.exitStatus, 0) << wrote.standardError;

    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view(args, point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const std::string volume = view.File("volume.img");

    const test::ProcessResult onImage = test::RunProgram(Filled(c.check, written, content));
    const test::ProcessResult onView = test::RunProgram(Filled(c.check, volume, content));
    EXPECT_EQ(onImage.exitStatus, 0) << onImage.standardOutput << onImage.standardError;
    EXPECT_EQ(onView.exitStatus, onImage.exitStatus);
    EXPECT_EQ(Without(onView.standardOutput, volume), Without(onImage.standardOutput, written));

    const std::string dir = folder.File("mounted");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const test::ProcessResult mounted =
        test::RunProgram(Filled(c.mountReadOnly, volume, content, dir));
    ASSERT_EQ(mounted.exitStatus, 0) << mounted.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(dir + "/note.bin"), note));
    EXPECT_EQ(test::RunProgram({"umount", dir}).exitStatus, 0);
    // A FUSE filesystem's driver may hold the volume a moment after umount returns (longer on
    // a busy machine): the view is stopped once nothing does.
    for (int wait = 0; wait < 300 && !view::MountHolders(point, "").empty(); ++wait) {
        ::usleep(100 * 1000);
    }
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, ViewFileSystem,
    testing::Values(FileSystemCase{"Ext4",
                                   {{"mkfs.ext4", "-q", "-F", "-d", "{content}", "{fs}"}},
                                   {"e2fsck", "-fn", "{fs}"},
                                   {"mount", "-t", "ext4", "-o", "ro,loop", "{fs}", "{dir}"}},
                    FileSystemCase{"Ntfs",
                                   {{"mkntfs", "-q", "-F", "-Q", "{fs}"},
                                    {"ntfscp", "{fs}", "{content}/note.bin", "note.bin"}},
                                   {"ntfsfix", "-n", "{fs}"},
                                   {"ntfs-3g", "-o", "ro", "{fs}", "{dir}"}}),
    [](const testing::TestParamInfo<FileSystemCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace orvane
