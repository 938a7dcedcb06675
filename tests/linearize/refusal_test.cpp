// raid-linearize refuses, before anything is created and with one line, whatever would
// overwrite a member, write through a link, mix the image with its list, or read what is no
// disk: a table of cases, each checked for the exit status, the one line, an unchanged output
// folder and members that did not change by a byte.

#include "LinearizeRun.h"
#include "StripedArray.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::Listing;
using test::ProcessResult;
using test::RunLinearize;
using test::TempFolder;

// Forty rows of image, so each of the four members holds 40 blocks of 128 sectors: the 5,120
// sectors that DataStartAtTheEnd and LessThanOneRowAfterTheDataStart count with.
constexpr std::size_t kRows = 40;
// One row of data is three 128-sector blocks of 512 bytes, 196,608 bytes, because four RAID 5
// members hold three data blocks and one parity block in each row.
constexpr std::size_t kRowBytes = 3 * 128 * 512;
// 5 × 196,608 = 983,040 bytes, so the 40-row image would be cut into 8 fragments of five rows each
// (out.img, then out.001 to out.007), which the fragment cases below rely on.
const std::string kFiveRows = std::to_string(5 * kRowBytes);

// Four RAID 5 members (hardware layout, 128-sector blocks, 5,120 sectors each) in one folder,
// an output folder holding a file "target" that nothing may change.
class Refusals {
public:
    // image_ is filled (seed 9) before array_ stripes it over the members, because image_ is
    // declared ahead of array_.
    Refusals()
        : image_(test::PatternBytes(kRows * kRowBytes, 9)),
          array_(members_, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image_) {
        // Every case must leave this file as exactly 100 bytes of 't'; some cases point links at
        // it to see that nothing writes through them.
        test::WriteWholeFile(Out("target"), std::vector<std::byte>(100, std::byte{'t'}));
    }

    // Slots are counted from 0, so Member(1) is the one the program's messages call member 2.
    std::string Member(int slot) const { return array_.MemberPaths()[slot]; }
    std::string Out(const std::string& name) const { return out_.File(name); }
    const std::string& OutFolder() const { return out_.Path(); }
    std::string MemberFolderFile(const std::string& name) const { return members_.File(name); }

    // -o OUTPUT and the four members (hardware layout), after the given options.
    std::vector<std::string> Args(std::vector<std::string> options,
                                  const std::string& output) const {
        // A case's own options come first, then the fixed type and output, then the four members
        // in slot order; Replace can later swap one member path for another.
        options.insert(options.end(), {"--type", "hw", "-o", output});
        for (int slot = 0; slot < 4; ++slot)
            options.push_back(Member(slot));
        return options;
    }

private:
    // Declared before image_ and array_ so both folders exist first: members are built in
    // declaration order, and array_ writes its member files into members_.
    TempFolder members_;
    TempFolder out_;
    std::vector<std::byte> image_;
    test::StripedArray array_;
};

// One row of the table: how to build the command, the exit status wanted and the text the single
// error line must contain.
struct RefusalCase {
    const char* name;
    std::function<std::vector<std::string>(Refusals&)> command; // may plant things first
    // 2 for each refusal in the table; 1 only for MemberSectorsBeyondTheLimit, an option range
    // check.
    int exitStatus;
    std::function<std::string(const Refusals&)> words; // in the one line
};

// Lets gtest print a failing parameter by its name rather than as the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Each argument equal to from becomes to; the member paths appear once each on the command line,
// so exactly one slot changes.
std::vector<std::string> Replace(std::vector<std::string> args, const std::string& from,
                                 const std::string& to) {
    for (std::string& arg : args) {
        if (arg == from)
            arg = to;
    }
    return args;
}

// Each row is run once by SaysWhyInOneLineAndCreatesNothing on a fresh Refusals.
const RefusalCase kCases[] = {
    {"OutputIsAMember", [](Refusals& t) { return t.Args({}, t.Member(3)); }, 2,
     [](const Refusals& t) { return "it is member 4 (" + t.Member(3) + ") itself"; }},
    {"OutputIsALinkToAMember",
     [](Refusals& t) {
         // Member 2 reached through a symbolic link in the output folder; the expected line names
         // the link, not the member behind it.
         std::filesystem::create_symlink(t.Member(1), t.Out("out.img"));
         return t.Args({}, t.Out("out.img"));
     },
     2, [](const Refusals&) { return std::string("a symbolic link is there"); }},
    {"OutputIsALinkToAFile",
     [](Refusals& t) {
         // A link to a plain file is refused the same way, so a link at the output name is refused
         // whatever it points to.
         std::filesystem::create_symlink(t.Out("target"), t.Out("out.img"));
         return t.Args({}, t.Out("out.img"));
     },
     2, [](const Refusals&) { return std::string("a symbolic link is there"); }},
    {"OutputIsAHardLinkOfAMember",
     [](Refusals& t) {
         // A hard link shares member 2's bytes under a second name that no link reveals; the
         // expected line says the file has other names.
         std::filesystem::create_hard_link(t.Member(1), t.Out("out.img"));
         return t.Args({}, t.Out("out.img"));
     },
     2, [](const Refusals&) { return std::string("other names (hard links)"); }},
    {"OutputIsDevStdout", [](Refusals& t) { return t.Args({}, "/dev/stdout"); }, 2,
     [](const Refusals&) { return std::string("/dev/stdout: a symbolic link is there"); }},
    {"ListIsAMember",
     [](Refusals& t) {
         // The list given to --bad-sectors is member 2 itself, and the line names the option, the
         // path and the slot.
         return t.Args({"--bad-sectors", t.Member(1)}, t.Out("out.img"));
     },
     2,
     [](const Refusals& t) {
         return "--bad-sectors " + t.Member(1) + ": it is member 2 (" + t.Member(1) + ") itself";
     }},
    {"ListIsTheOutput",
     [](Refusals& t) {
         // The same path for the list and the output; the line reports it at the output's name.
         return t.Args({"--bad-sectors", t.Out("out.img")}, t.Out("out.img"));
     },
     2,
     [](const Refusals& t) {
         return t.Out("out.img") + ": it is the list of lost sectors (" + t.Out("out.img") + ")";
     }},
    {"ListIsTheOutputSpelledOtherwise",
     [](Refusals& t) {
         // "/./" spells the output's path another way, so the same file must be found even when
         // the two strings differ.
         return t.Args({"--bad-sectors", t.OutFolder() + "/./out.img"}, t.Out("out.img"));
     },
     2, [](const Refusals&) { return std::string("it is the list of lost sectors"); }},
    {"ListIsALaterFragment",
     [](Refusals& t) {
         // With five-row fragments out.img is fragment 1 and out.001 fragment 2, so the list sits
         // where the run would write later.
         return t.Args({"--fragment-bytes", kFiveRows, "--bad-sectors", t.Out("out.001")},
                       t.Out("out.img"));
     },
     2,
     [](const Refusals& t) {
         return "fragment 2 of the image would be written to " + t.Out("out.001") +
                ", which is the list of lost sectors";
     }},
    {"ListIsALink",
     [](Refusals& t) {
         std::filesystem::create_symlink(t.Out("target"), t.Out("list.txt"));
         return t.Args({"--bad-sectors", t.Out("list.txt")}, t.Out("out.img"));
     },
     2,
     [](const Refusals& t) {
         return "--bad-sectors " + t.Out("list.txt") + ": a symbolic link is there";
     }},
    {"OutputNamedLikeItsOwnFragment",
     [](Refusals& t) {
         // From out.img the second name is out.001, so from y.001 it would be y.001 again, the
         // output's own name.
         return t.Args({"--fragment-bytes", kFiveRows}, t.Out("y.001"));
     },
     2,
     [](const Refusals&) {
         return std::string("fragment 2 of the image would take the output's own name");
     }},
    {"LaterFragmentIsALink",
     [](Refusals& t) {
         // out.003 is fragment 4 (out.img, out.001, out.002, out.003); the link points at target,
         // whose bytes must not change.
         std::filesystem::create_symlink(t.Out("target"), t.Out("out.003"));
         return t.Args({"--fragment-bytes", kFiveRows}, t.Out("out.img"));
     },
     2,
     [](const Refusals& t) {
         return "fragment 4 of the image would be written to " + t.Out("out.003") +
                ", which is a symbolic link";
     }},
    {"LaterFragmentIsAMember",
     [](Refusals& t) {
         // A byte copy of member 2 is put at out.002, the name of fragment 3, and given as member
         // 2; the test's snapshot then checks that the copy keeps its bytes.
         std::filesystem::copy_file(t.Member(1), t.Out("out.002"));
         return Replace(t.Args({"--fragment-bytes", kFiveRows}, t.Out("out.img")), t.Member(1),
                        t.Out("out.002"));
     },
     2,
     [](const Refusals& t) {
         return "would be written to " + t.Out("out.002") + ", but it is member 2 (" +
                t.Out("out.002") + ") itself";
     }},
    {"LaterFragmentIsAFolder",
     [](Refusals& t) {
         // A folder at out.001, the name fragment 2 would take.
         std::filesystem::create_directory(t.Out("out.001"));
         return t.Args({"--fragment-bytes", kFiveRows}, t.Out("out.img"));
     },
     2, [](const Refusals&) { return std::string("which is not a regular file"); }},
    {"MemberIsEmpty",
     [](Refusals& t) {
         // A zero-byte file in the members folder takes member 2's slot.
         test::WriteWholeFile(t.MemberFolderFile("empty.img"), {});
         return Replace(t.Args({}, t.Out("out.img")), t.Member(1), t.MemberFolderFile("empty.img"));
     },
     2,
     [](const Refusals& t) {
         return "member 2 (" + t.MemberFolderFile("empty.img") + ") is empty";
     }},
    {"MemberIsAFifo",
     [](Refusals& t) {
         ::mkfifo(t.MemberFolderFile("fifo").c_str(), 0600);
         // A FIFO takes member 2's slot; the expected line names it by its file type.
         return Replace(t.Args({}, t.Out("out.img")), t.Member(1), t.MemberFolderFile("fifo"));
     },
     2, [](const Refusals&) { return std::string("a pipe (FIFO), not a disk or an image file"); }},
    {"MemberIsACharacterDevice",
     [](Refusals& t) { return Replace(t.Args({}, t.Out("out.img")), t.Member(1), "/dev/zero"); }, 2,
     [](const Refusals&) {
         return std::string("cannot use member 2 (/dev/zero): a character device");
     }},
    {"MemberIsAFolder",
     [](Refusals& t) {
         // A folder takes member 2's slot.
         std::filesystem::create_directory(t.MemberFolderFile("folder"));
         return Replace(t.Args({}, t.Out("out.img")), t.Member(1), t.MemberFolderFile("folder"));
     },
     2, [](const Refusals&) { return std::string("a folder, not a disk or an image file"); }},
    {"DataStartAtTheEnd",
     [](Refusals& t) {
         // Sector 5120 is exactly the member size of 40 × 128 sectors, so no data follows it.
         return t.Args({"--data-start", "5120"}, t.Out("out.img"));
     },
     2,
     [](const Refusals&) {
         return std::string("the data start, sector 5120, is at or past the end of the members "
                            "(5120 sectors)");
     }},
    {"LessThanOneRowAfterTheDataStart",
     [](Refusals& t) {
         // 5120 − 5000 = 120 sectors are left after the data start, fewer than the 128 of one
         // block.
         return t.Args({"--data-start", "5000"}, t.Out("out.img"));
     },
     2,
     [](const Refusals&) {
         return std::string("the members hold 120 sectors after the data start, less than one "
                            "128-sector block");
     }},
    {"MemberSectorsBeyondTheLimit",
     [](Refusals& t) {
         // A value the option check rejects: exit status 1, as for other option errors, and only
         // the start of the message is matched.
         return t.Args({"--member-sectors", "281474976710657"}, t.Out("out.img"));
     },
     1, [](const Refusals&) { return std::string("--member-sectors must be"); }},
};

// An empty fixture; each test takes its RefusalCase from GetParam.
class LinearizeRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LinearizeRefusal, SaysWhyInOneLineAndCreatesNothing) {
    const RefusalCase& c = GetParam();
    // A fresh array and output folder for every case, so links, copies and folders planted by one
    // case never reach another.
    Refusals t;
    // The members' bytes are read before the case's command runs, to prove afterwards that no byte
    // of any member changed.
    std::vector<std::vector<std::byte>> members;
    for (int slot = 0; slot < 4; ++slot)
        members.push_back(test::ReadWholeFile(t.Member(slot)));
    // command may plant links, folders or copies, so the listing and the out.002 snapshot are
    // taken after it: only what the run itself does is checked.
    const std::vector<std::string> args = c.command(t);
    const auto before = Listing(t.OutFolder());
    // Only LaterFragmentIsAMember plants out.002; in every other case this stays empty and the
    // check further down is skipped.
    const auto copied = std::filesystem::exists(t.Out("out.002"))
                            ? test::ReadWholeFile(t.Out("out.002"))
                            : std::vector<std::byte>();

    const ProcessResult result = RunLinearize(args);

    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardError;
    // The one line starts with the program's name.
    EXPECT_TRUE(result.standardError.starts_with("raid-linearize: ")) << result.standardError;
    // Exactly one newline in standard error: the refusal is one line with nothing before or after
    // it.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, c.words(t))) << result.standardError;
    // The output folder must list as it did before the run: no image, fragment or other file is
    // left behind.
    EXPECT_EQ(Listing(t.OutFolder()), before) << "nothing is created";
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(t.Member(slot)), members[slot])) << slot;
    // target still holds its 100 bytes of 't', so no link or name led a write into it.
    EXPECT_EQ(test::ReadWholeFile(t.Out("target")), std::vector<std::byte>(100, std::byte{'t'}));
    if (!copied.empty()) {
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(t.Out("out.002")), copied));
    }
    // Nothing may reach standard output, which /dev/stdout as output would have written to.
    EXPECT_EQ(result.standardOutput, "");
}

// Tests are named after each case's name, as Linearize/LinearizeRefusal/OutputIsAMember.
INSTANTIATE_TEST_SUITE_P(Linearize, LinearizeRefusal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Members of unequal size: one warning, also under --quiet, naming the smallest and what of
// the others is not used; the image is written from the smallest size.
TEST(LinearizeMembers, UnequalSizesAreNamedInOneWarning) {
    TempFolder folder;
    // Ten rows of three 128-sector blocks, so each member first holds 10 × 128 = 1,280 sectors.
    const auto image = test::PatternBytes(10 * 3 * 128 * 512, 3);
    const test::StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image);
    // Member 3 grows by 64 sectors, member 4 by 8.
    std::filesystem::resize_file(array.MemberPaths()[2],
                                 std::filesystem::file_size(array.MemberPaths()[2]) + 64 * 512);
    // 64 + 8 = 72 sectors unused, 36,864 bytes or 36.00 KiB; members 1 and 2 both keep 1,280
    // sectors, and the warning names member 1.
    std::filesystem::resize_file(array.MemberPaths()[3],
                                 std::filesystem::file_size(array.MemberPaths()[3]) + 8 * 512);
    // --quiet is given, yet the warning must still appear.
    std::vector<std::string> args = {"--type", "hw", "--quiet", "-o", folder.File("out.img")};
    for (const std::string& member : array.MemberPaths())
        args.push_back(member);

    const ProcessResult result = RunLinearize(args);

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // The whole of standard error must be this one warning line, so nothing else is printed under
    // --quiet.
    EXPECT_EQ(result.standardError,
              "raid-linearize: warning: the members differ in size; member 1 (" +
                  array.MemberPaths()[0] +
                  ") is the smallest (1280 sectors), and 72 sectors (36.00 KiB) of the others "
                  "are not used\n");
    EXPECT_TRUE(test::FileHoldsImageAt(folder.File("out.img"), image, 0));
    // The image is exactly as long as the one written, so the added sectors of members 3 and 4
    // added nothing.
    EXPECT_EQ(std::filesystem::file_size(folder.File("out.img")), image.size());
}

} // namespace
} // namespace orvane
