// The image's map: what it writes reads back (blocks, finished point, notes of any text), it
// is replaced whole and owner-only, and it never writes through a link or over a file that
// took its name.

#include "TempFolder.h"
#include "engine/RescueMap.h"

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

} // namespace
} // namespace orvane
