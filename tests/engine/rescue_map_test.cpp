// The image's map: what it writes reads back (blocks, finished point, notes of any text), it
// is replaced whole and owner-only, and it never writes through a link or over a file that
// took its name.

#include "EndsWithin.h"
#include "OtherUser.h"
#include "TempFolder.h"
#include "orvane/output/RescueMap.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::TempFolder;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(RescueMap, ReadsBackWhatItWrote) {
    TempFolder folder;
    const std::string path = folder.File("job.map");
    RescueMap map;
    ASSERT_TRUE(map.Open(path, MemberStorage({}), {}, "test")) << map.Problem();
    map.SetImageBytes(100 * 512);
    map.SetFinished(40 * 512);
    const std::vector<MapNote> notes = {{"output", "/odd\nname\\with: colon"}, {"spill", "/b"}};
    map.SetNotes(notes);
    // Lost: inside the finished part, across the finished point, and beyond it.
    map.Add({{10, 2}, {38, 4}, {90, 1}});
    ASSERT_TRUE(map.Flush()) << map.Problem();

    const LoadedMap loaded = ReadRescueMap(path);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.notes, notes);
    EXPECT_EQ(loaded.imageBytes, 100u * 512);
    EXPECT_EQ(loaded.finishedBytes, 40u * 512);
    const std::vector<std::pair<std::uint64_t, char>> expected = {
        {0, '+'}, {10, '-'}, {12, '+'}, {38, '-'}, {42, '?'}, {90, '-'}, {91, '?'}};
    ASSERT_EQ(loaded.blocks.size(), expected.size()) << ReadText(path);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(loaded.blocks[k].position, expected[k].first * 512) << k;
        EXPECT_EQ(loaded.blocks[k].status, expected[k].second) << k;
    }

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file was left";
}

TEST(RescueMap, AFinishedJobSaysSo) {
    TempFolder folder;
    RescueMap map;
    ASSERT_TRUE(map.Open(folder.File("m"), MemberStorage({}), {}, "test"));
    map.SetImageBytes(4096);
    map.SetFinished(4096);
    ASSERT_TRUE(map.Flush());
    const LoadedMap loaded = ReadRescueMap(folder.File("m"));
    EXPECT_EQ(loaded.finishedBytes, 4096u);
    ASSERT_EQ(loaded.blocks.size(), 1u);
    EXPECT_EQ(loaded.blocks[0].status, '+');
}

TEST(RescueMap, NeverWritesThroughALinkOrOverAnotherFile) {
    TempFolder folder;
    const std::string target = folder.File("target");
    WriteText(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), folder.File("link.map").c_str()), 0);
    RescueMap linked;
    EXPECT_FALSE(linked.Open(folder.File("link.map"), MemberStorage({}), {}, "test"));
    EXPECT_EQ(ReadText(target), "keep");

    // Another file takes the map's name between two writes: it is left as it is.
    RescueMap map;
    const std::string path = folder.File("job.map");
    ASSERT_TRUE(map.Open(path, MemberStorage({}), {}, "test"));
    // Two writes, so that the file systems that hand out the lowest free inode give the
    // other file the number of the map's last file unless the map still holds it.
    map.SetImageBytes(512);
    ASSERT_TRUE(map.Flush());
    map.SetImageBytes(1024);
    ASSERT_TRUE(map.Flush());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteText(path, "someone else's");
    map.SetFinished(512);
    EXPECT_FALSE(map.Flush());
    EXPECT_EQ(ReadText(path), "someone else's");
}

TEST(RescueMap, RefusesWhatIsNotAMap) {
    TempFolder folder;
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"", "no map lines"}, Case{"hello world\n", "line 1"},
                          Case{"0 ?\n0x0 0x200 +\n0x400 0x200 ?\n", "do not follow"},
                          Case{"0 ?\n0x0 0x200 X\n", "line 2"}}) {
        WriteText(folder.File("x"), c.text);
        const LoadedMap loaded = ReadRescueMap(folder.File("x"));
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.text << loaded.error;
    }
    EXPECT_NE(ReadRescueMap(folder.File("none")).error, "");
}

// A map is a regular file: a FIFO at its name is refused at once, not waited on.
TEST(RescueMap, AFifoIsNoMapAndIsNotWaitedOn) {
    TempFolder folder;
    const std::string fifo = folder.File("job.map");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(test::EndsWithin(
        10, [&] { return ReadRescueMap(fifo).error == "not a regular file: a pipe (FIFO)"; }));
}

// What a map costs to read is bounded by its job: a file larger than a map of the image can
// be, or with a line no map has, is refused without being read whole.
TEST(RescueMap, AMapLargerThanItsJobAllowsIsRefused) {
    TempFolder folder;
    const std::string path = folder.File("job.map");
    const std::uint64_t imageBytes = std::uint64_t{64} << 20;
    const std::uint64_t largest = LargestMapBytes(imageBytes);
    EXPECT_EQ(largest, kMapFloorBytes + imageBytes / kMapImageBytesPerRange * kMapBytesPerRange);
    {
        // A real map's lines, padded with comments past the bound.
        std::ofstream out(path);
        out << "# Mapfile\n0x00000000     ?  1\n0x00000000  0x04000000  ?\n";
        const std::string comment = "# " + std::string(1000, 'x') + "\n";
        for (std::uint64_t written = 0; written <= largest; written += comment.size())
            out << comment;
    }
    EXPECT_NE(ReadRescueMap(path, largest).error.find("more than a map of this job can"),
              std::string::npos);
    // The same lines within the bound are a map.
    std::filesystem::resize_file(path, 4096);
    EXPECT_EQ(ReadRescueMap(path, largest).error.find("more than"), std::string::npos);

    WriteText(path, "0 ?\n# " + std::string(kLongestMapLine, 'x') + "\n");
    EXPECT_EQ(ReadRescueMap(path, largest).error, "line 2 is longer than " +
                                                      std::to_string(kLongestMapLine) +
                                                      " bytes: not a map line");
}

// In a folder others can write (sticky, like /tmp), another user's file at any name the map
// could pick for its next version does not stop the map from being written: the name of the
// new file cannot be known beforehand.
TEST(RescueMap, ANameAnotherUserHoldsInItsFolderDoesNotStopIt) {
    const test::OtherUser other;
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 01777), 0);
    const std::string path = folder.File("job.map");
    const std::string held = folder.File(".job.map.new");
    ASSERT_EQ(other.Do("mkfifo " + held + " && touch " + folder.File(".job.map.tmp")), 0);
    RescueMap map;
    ASSERT_TRUE(map.Open(path, MemberStorage({}), {}, "test")) << map.Problem();
    map.SetImageBytes(8 * 512);
    map.SetFinished(8 * 512);
    EXPECT_TRUE(map.Flush()) << map.Problem();
    map.SetLost({{2, 1}});
    EXPECT_TRUE(map.Flush()) << map.Problem();
    EXPECT_EQ(ReadRescueMap(path).blocks.size(), 3u);
    struct stat there {};
    ASSERT_EQ(::lstat(held.c_str(), &there), 0);
    EXPECT_TRUE(S_ISFIFO(there.st_mode));
    EXPECT_EQ(there.st_uid, other.Uid());
    // Nothing is left behind but the map and the other user's files.
    std::size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++names;
        static_cast<void>(entry);
    }
    EXPECT_EQ(names, 3u);
}

} // namespace
} // namespace orvane
