// raid-linearize --check-only: the parity of a complete array checked row by row, the rows that
// disagree written as a map, a stale RAID 6 member named; no image written.

#include "LinearizeRun.h"
#include "StripedArray.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;

// The "pos size status" lines of a mapfile, as (status, first byte, bytes).
struct MapBlock {
    char status;
    std::uint64_t position;
    std::uint64_t size;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of blocks, printing both on a
    // mismatch.
    friend bool operator==(const MapBlock&, const MapBlock&) = default;
};
// Skips blank and '#' lines, then skips the first line left, the current-status line. Each later
// line is read as hexadecimal position and size followed by one status character. A file that
// cannot be opened yields no lines and so an empty vector.
std::vector<MapBlock> MapBlocks(const std::string& path) {
    std::ifstream in(path);
    std::vector<MapBlock> blocks;
    bool statusLineSeen = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!statusLineSeen) {
            statusLineSeen = true;
            continue;
        }
        std::istringstream fields(line);
        std::string position;
        std::string size;
        char status = 0;
        fields >> position >> size >> status;
        blocks.push_back(
            {status, std::stoull(position, nullptr, 16), std::stoull(size, nullptr, 16)});
    }
    return blocks;
}

// The overview is left out because this line is an include rather than a type or method. Parity is
// checked on an unaltered array first, then again after one member is made stale. The second run
// is checked both as text with a map and as JSON.
TEST(LinearizeCheckOnly, AStaleRaid6MemberIsNamedAndItsRowsMapped) {
    test::TempFolder folder;
    // The level is set on the next line. Five RAID 6 members leave three data blocks of 16 sectors
    // per row, which is where the factor 3 in the image size comes from.
    test::StripeGeometry geometry{0, ParityLayout::LeftSymmetric, 5, 16, 2048};
    geometry.level = ArrayLevel::Raid6;
    const std::uint64_t rows = 20;
    const auto image = test::PatternBytes(rows * 3 * 16 * kSectorBytes, 5);
    const test::StripedArray array(folder, geometry, image);
    const auto& m = array.MemberPaths();
    const std::vector<std::string> options = {"--level",      "6",   "--block-sectors", "16",
                                              "--data-start", "2048"};
    // The extra options go before the member paths, which the command line takes last.
    const auto check = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = options;
        args.push_back("--check-only");
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), m.begin(), m.end());
        return RunLinearize(args);
    };

    // With no member altered, every row's parity must agree, and the exit status is 0.
    const ProcessResult sound = check({});
    EXPECT_EQ(sound.exitStatus, 0) << sound.standardError;
    EXPECT_TRUE(Contains(sound.standardError, "checked 20 rows: the parity of every one agrees"))
        << sound.standardError;

    // Member 4 missed every write from row 12 on.
    test::MakeStale(m[3], 2048 + 12 * 16, 8 * 16);
    const std::string map = folder.File("inconsistent.map");
    const ProcessResult stale = check({"--inconsistent-map", map});
    // Exit 3 is the outcome when rows disagree, as distinct from 1 for usage and 0 for a sound
    // array.
    EXPECT_EQ(stale.exitStatus, 3) << stale.standardError;
    EXPECT_TRUE(Contains(stale.standardError, "8 disagree with their parity"))
        << stale.standardError;
    EXPECT_TRUE(Contains(stale.standardError, "member 4 (" + m[3] + ") alone explains 8"))
        << stale.standardError;
    EXPECT_TRUE(Contains(stale.standardError, "looks stale")) << stale.standardError;
    const std::uint64_t rowBytes = 3 * 16 * kSectorBytes;
    // The map is in image bytes: rows 0-11 are marked '+' and rows 12-19 are marked '-', with
    // nothing after the last row.
    EXPECT_EQ(MapBlocks(map),
              (std::vector<MapBlock>{{'+', 0, 12 * rowBytes}, {'-', 12 * rowBytes, 8 * rowBytes}}));
    // The folder holds the five members and the map, and nothing else.
    EXPECT_EQ(test::Listing(folder.Path()).size(), m.size() + 1) << "no image is written";

    // The JSON goes to standard output. The ranges are in image sectors: a row is 3 * 16 = 48
    // sectors, so the start is 12 * 48 = 576 and the length is 8 * 48 = 384.
    const ProcessResult json = check({"--json"});
    EXPECT_EQ(json.exitStatus, 3) << json.standardError;
    for (const std::string& part : std::vector<std::string>{
             "\"rows_checked\":20,\"rows_inconsistent\":8",
             "\"inconsistent_ranges\":[[" + std::to_string(12 * rowBytes / kSectorBytes) + "," +
                 std::to_string(8 * rowBytes / kSectorBytes) + "]]",
             "{\"member\":4,\"path\":\"" + m[3] + "\",\"rows_alone\":8,", "\"stale\":true"})
        EXPECT_TRUE(Contains(json.standardOutput, part)) << part << "\n" << json.standardOutput;
}

TEST(LinearizeCheckOnly, WhatOnlyAnImageIsForIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--check-only", "-o", "x.img"}, "-o has no use with --check-only"},
        {{"--check-only", "--map", "x.map"}, "--map has no use with --check-only"},
        {{"--check-only", "--leave-out", "a"}, "--leave-out has no use with --check-only"},
        {{"--inconsistent-map", "x.map", "-o", "x.img"}, "--inconsistent-map needs --check-only"},
        {{"--json", "-o", "x.img"}, "--json needs --check-only"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // "a", "b" and "c" make a member count that default RAID 5 accepts. Since these files do
        // not exist, exit 1 rather than the open failure's 2 shows the refusal comes before any
        // member is opened.
        args.insert(args.end(), {"a", "b", "c"});
        const ProcessResult run = RunLinearize(args);
        EXPECT_EQ(run.exitStatus, 1) << c.says;
        EXPECT_TRUE(Contains(run.standardError, c.says)) << run.standardError;
    }
}

} // namespace
} // namespace orvane
