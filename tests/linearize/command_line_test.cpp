/*
 * These tests call ParseCommandLine directly, without running the program, and check either the
 * options it fills in or the one-line error it returns. Defaults come from --type and --level: no
 * type gives left-symmetric and data start 63, while "hw" gives left-asymmetric, or parity-last
 * for RAID 4, and data start 0. Any option given explicitly overrides these defaults. Bad input
 * must yield Action::Error with a message naming the option or rule and holding no newline. Member
 * counts are checked against each level's range, along with how many "missing" slots that level
 * allows.
 */
#include "LinearizeOptions.h"

#include <gtest/gtest.h>

namespace orvane::linearize {
namespace {

using Action = ParsedCommandLine::Action;

// Each case gives the expected level, layout, block sectors, single data start and MissingSlot().
// MissingSlot() is -1 when no slot is "missing" and the index of the slot otherwise. In the RAID 6
// case, where slots 1 and 3 are "missing", it gives 1.
TEST(CommandLine, TypesSetTheirDefaultsAndOptionsOverrideThem) {
    struct Case {
        std::vector<std::string> args;
        ArrayLevel level;
        ParityLayout layout;
        std::uint32_t block;
        std::uint64_t dataStart;
        int missing;
    };
    constexpr auto R0 = ArrayLevel::Raid0;
    constexpr auto R5 = ArrayLevel::Raid5;
    using L = ParityLayout;
    const Case cases[] = {
        {{"-o", "out.img", "a", "b", "c"}, R5, L::LeftSymmetric, 128, 63, -1},
        {{"--type", "hw", "-o", "out.img", "a", "missing", "c"}, R5, L::LeftAsymmetric, 128, 0, 1},
        {{"--type=hw", "--block-sectors=24", "-o", "o", "a", "b", "c"},
         R5,
         L::LeftAsymmetric,
         24,
         0,
         -1},
        {{"--type", "sw", "--layout", "right-symmetric", "--data-start", "2048", "-o", "o",
          "missing", "b", "c", "d"},
         R5,
         L::RightSymmetric,
         128,
         2048,
         0},
        {{"--level", "0", "--type", "hw", "--block-sectors", "8", "-o", "o", "a", "b"},
         R0,
         L::LeftAsymmetric,
         8,
         0,
         -1},
        {{"-o", "o", "--", "-odd-name", "missing", "c"}, R5, L::LeftSymmetric, 128, 63, -1},
        {{"--level", "6", "--layout", "left-symmetric-6", "-o", "o", "a", "missing", "c",
          "missing"},
         ArrayLevel::Raid6,
         L::LeftSymmetric6,
         128,
         63,
         1},
        {{"--level=4", "--type", "hw", "-o", "o", "a", "b", "c"},
         ArrayLevel::Raid4,
         L::ParityLast,
         128,
         0,
         -1},
    };
    // The loop applies the same checks to every case. ASSERT stops at the first case that fails to
    // parse and prints the parser's error.
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.array.shape.level, c.level);
        EXPECT_EQ(parsed.options.array.shape.layout, c.layout);
        EXPECT_EQ(parsed.options.array.shape.blockSectors, c.block);
        // A single --data-start value, or the default, is stored as a one-element list.
        EXPECT_EQ(parsed.options.array.dataStarts, std::vector<std::uint64_t>{c.dataStart});
        EXPECT_EQ(parsed.options.MissingSlot(), c.missing);
    }
    // After "--", "missing" and names starting with "-" are paths.
    const auto parsed = ParseCommandLine({"-o", "o", "--", "-odd-name", "missing", "c"});
    EXPECT_EQ(parsed.options.members, (std::vector<std::string>{"-odd-name", "missing", "c"}));
    // "-o -" selects standard output. With no further options, the fragment size is 688,128,000
    // bytes, and the member sizes and spill folders are empty.
    const auto defaults = ParseCommandLine({"-o", "-", "a", "b", "c"});
    EXPECT_EQ(defaults.options.fragmentBytes, 688'128'000);
    EXPECT_TRUE(defaults.options.ToStandardOutput());
    EXPECT_TRUE(defaults.options.array.memberSizes.empty());
    EXPECT_TRUE(defaults.options.spillFolders.empty());
    // Spill folders keep their order; "--spill=DIR" and "--spill DIR" alike.
    const auto spill =
        ParseCommandLine({"--spill", "/mnt/b", "-o", "o", "--spill=/mnt/c", "a", "b", "c"});
    ASSERT_EQ(spill.action, Action::Run) << spill.error;
    EXPECT_EQ(spill.options.spillFolders, (std::vector<std::string>{"/mnt/b", "/mnt/c"}));
}

// --data-start takes one value per member, four here for four members, while --member-sectors
// accepts a single value. RAID 10 layout "o3" sets three copies with offsetCopies, and RAID 10
// accepts a "missing" member. --from-md takes the geometry from the members, so no --level is
// given.
TEST(CommandLine, ArrayOptionsPerMemberAndFromMd) {
    const auto lists =
        ParseCommandLine({"--level", "6", "--parity-delay", "4", "--data-start", "2048,0,63,264192",
                          "--member-sectors", "9000", "-o", "o", "a", "b", "c", "d"});
    ASSERT_EQ(lists.action, Action::Run) << lists.error;
    EXPECT_EQ(lists.options.array.dataStarts, (std::vector<std::uint64_t>{2048, 0, 63, 264192}));
    EXPECT_EQ(lists.options.array.memberSizes, std::vector<std::uint64_t>{9000});
    EXPECT_EQ(lists.options.array.shape.parityDelay, 4u);
    const auto raid10 =
        ParseCommandLine({"--level", "10", "--layout", "o3", "-o", "o", "a", "b", "missing", "d"});
    ASSERT_EQ(raid10.action, Action::Run) << raid10.error;
    EXPECT_EQ(raid10.options.array.shape.farCopies, 3);
    EXPECT_TRUE(raid10.options.array.shape.offsetCopies);
    const auto md = ParseCommandLine({"--from-md", "-o", "o", "c", "a", "b"});
    ASSERT_EQ(md.action, Action::Run) << md.error;
    EXPECT_TRUE(md.options.array.fromMd);
}

// Each case must fail with the named text in a message of exactly one line. This holds for unknown
// options, bad values, missing values, level and layout mismatches, member counts and "missing"
// limits.
TEST(CommandLine, EveryWrongOptionOrValueGetsOneLineNamingIt) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--level", "7", "-o", "o", "a", "b", "c"}, "--level"},
        {{"--level", "6", "-o", "o", "a", "b", "c"}, "RAID 6 takes 4 to 32 members, not 3"},
        {{"--level", "6", "-o", "o", "a", "missing", "missing", "missing", "e"},
         "only two missing members"},
        {{"--level", "0", "--layout", "left-symmetric", "-o", "o", "a", "b"},
         "--layout has no use with RAID 0"},
        {{"--level", "5", "--layout", "left-symmetric-6", "-o", "o", "a", "b", "c"},
         "--layout for RAID 5"},
        {{"--level", "10", "--layout", "x2", "-o", "o", "a", "b"}, "--layout for RAID 10"},
        {{"--level", "linear", "-o", "o", "a", "missing"}, "'missing' is not allowed"},
        {{"--level", "1", "--parity-delay", "2", "-o", "o", "a", "b"}, "--parity-delay"},
        {{"--parity-delay", "0", "-o", "o", "a", "b", "c"}, "--parity-delay"},
        {{"--data-start", "0,63", "-o", "o", "a", "b", "c"}, "--data-start gives 2 sectors"},
        {{"--data-start", "0,,63", "-o", "o", "a", "b", "c"}, "--data-start"},
        {{"--member-sectors", "5,0,7", "-o", "o", "a", "b", "c"}, "--member-sectors"},
        {{"--from-md", "--level", "5", "-o", "o", "a", "b", "c"}, "leave out --level"},
        {{"--from-md", "-o", "o", "a", "missing", "c"}, "leave out 'missing'"},
        {{"--type", "HW", "-o", "o", "a", "b", "c"}, "--type"},
        {{"--layout", "left", "-o", "o", "a", "b", "c"}, "--layout"},
        {{"--block-sectors", "12", "-o", "o", "a", "b", "c"}, "--block-sectors"},
        {{"--block-sectors", "0", "-o", "o", "a", "b", "c"}, "--block-sectors"},
        {{"--block-sectors", "128k", "-o", "o", "a", "b", "c"}, "--block-sectors"},
        {{"--data-start", "-1", "-o", "o", "a", "b", "c"}, "--data-start"},
        {{"--member-sectors", "0", "-o", "o", "a", "b", "c"}, "--member-sectors"},
        {{"--fragment-bytes", "1e9", "-o", "o", "a", "b", "c"}, "--fragment-bytes"},
        {{"--fragment-bytes", "1152921504606846977", "-o", "o", "a", "b", "c"}, // 2^60 + 1
         "--fragment-bytes"},
        {{"-o", "o", "a", "b", "c", "--spill"}, "--spill needs a value"},
        {{"--spill=", "-o", "o", "a", "b", "c"}, "--spill needs a folder name"},
        {{"--spill", "/mnt/b", "-o", "-", "a", "b", "c"}, "--spill has no use with -o -"},
        {{"--spill", "/mnt/b", "--fragment-bytes", "0", "-o", "o", "a", "b", "c"},
         "--spill has no use with --fragment-bytes 0"},
        {{"--frobnicate", "-o", "o", "a", "b", "c"}, "--frobnicate"},
        {{"-o", "o", "a", "b", "c", "--level"}, "--level needs a value"},
        {{"a", "b", "c"}, "-o"},
        {{"-o", "o", "-o", "p", "a", "b", "c"}, "-o given twice"},
        {{"-o", "o", "a", "b"}, "RAID 5 takes 3 to 32 members, not 2"},
        {{"-o", "o", "a", "missing", "missing"}, "only one missing member"},
        {{"--level", "0", "-o", "o", "a"}, "RAID 0 takes 2 to 32 members, not 1"},
        {{"--level", "0", "-o", "o", "a", "missing"}, "'missing' is not allowed"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        EXPECT_EQ(parsed.action, Action::Error) << c.named;
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
        // Any newline in the message fails the case, so a message made of two lines is rejected
        // even if it names the option.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
    // 33 members with default RAID 5 test the upper bound of 32 and the count quoted in the
    // message.
    std::vector<std::string> tooMany = {"-o", "o"};
    for (int i = 0; i < 33; ++i) {
        tooMany.push_back("m" + std::to_string(i));
    }
    EXPECT_NE(ParseCommandLine(tooMany).error.find("not 33"), std::string::npos);
}

} // namespace
} // namespace orvane::linearize
