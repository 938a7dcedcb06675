// The output file choice: every check and message in order, as one table of dialogues.
// "$" in a case stands for the test's temporary folder.

#include "ScriptedPrompts.h"
#include "flow/OutputChoice.h"
#include "orvane/posix/PathParts.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::ScriptedPrompts;
using test::TempFolder;

// The log line the scripted prompts record when the abort question is shown. Each message box is
// logged as "box: " plus its text. Each save dialog is logged as "save: " plus the name it was
// opened with.
constexpr const char* kAbort = "box: Do you want to abort the arrangement file creation";
// The overwrite question's text comes after the full expanded path, as in "box: $/ARRAY.img" +
// kOverwrite.
constexpr const char* kOverwrite = " already exists. Do you want to overwrite this file?";

// One whole dialogue. saveAnswers are handed out in order, and nullopt acts as Cancel. answers go
// to the yes/no boxes. lowSpaceAnswers go to the low-space prompt, where true means choose again.
// log is the exact sequence of prompts expected.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> existingFiles;
    std::vector<std::optional<std::string>> saveAnswers;
    std::vector<PromptAnswer> answers;
    std::vector<bool> lowSpaceAnswers;
    bool chosen;
    // An empty string means the job's outputPath is expected to stay untouched.
    std::string outputPath; // "" = never set
    std::vector<std::string> log;
};

// Makes gtest print only the case name when a parameter is shown in a failure, instead of dumping
// the whole struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces every '$' with the temporary folder. For example, "save: $/array" becomes "save: " +
// dir + "/array".
std::string Expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, dir);
    return text;
}

class OutputChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Builds the folder and scripted answers from the case, runs ChooseOutputFile once, then checks
// the return value, the prompt log, the resulting paths and the style of every message.
TEST_P(OutputChoice, FollowsTheChecksInOrder) {
    const ChoiceCase& c = GetParam();
    TempFolder dir;
    // Creates the files before the dialogue starts, so that the overwrite question can find them.
    for (const std::string& file : c.existingFiles)
        std::ofstream(dir.File(file)) << "existing";
    ScriptedPrompts prompts;
    // Answers are expanded into the real folder. A nullopt stays nullopt, so the save dialog
    // reports a cancel at that point.
    for (const std::optional<std::string>& answer : c.saveAnswers)
        prompts.saveAnswers.push_back(answer ? std::optional(Expand(*answer, dir.Path()))
                                             : std::nullopt);
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    prompts.lowSpaceAnswers.assign(c.lowSpaceAnswers.begin(), c.lowSpaceAnswers.end());
    // 680 MiB free everywhere but in "$/full", which has 679.
    const FreeSpaceTest freeSpace(kMinFreeMiB, [&](const std::string& folder) {
        // The folder is compared as an exact string. Only a file placed directly in "$/full" gets
        // the smaller figure, so "$/full/array" is short of space and "$/array" is not.
        return std::optional<std::int64_t>(folder == dir.File("full") ? 679 * kMiB : 680 * kMiB);
    });
    // Starts from an empty job, so any outputPath it holds afterwards was written by
    // ChooseOutputFile.
    ArrangementJob job;

    // chosen is true when a file was accepted, and false after the user gives up, either at the
    // abort question or at the low-space prompt.
    EXPECT_EQ(ChooseOutputFile(job, prompts, freeSpace), c.chosen);

    // The expected log is expanded the same way as the answers, so it compares equal to the real
    // paths that were shown.
    std::vector<std::string> log;
    for (const std::string& line : c.log)
        log.push_back(Expand(line, dir.Path()));
    EXPECT_EQ(prompts.log, log);
    EXPECT_EQ(job.outputPath, Expand(c.outputPath, dir.Path()));
    // The name is set only on success. In LowSpaceGiveUp, outputPath keeps "$/full/ARRAY.img" but
    // outputName must still be empty.
    EXPECT_EQ(job.outputName, c.chosen ? posix::FileNameOf(job.outputPath) : "");
    // The "Invalid Extension" box must be an error with only OK. Every other box must be a yes/no
    // question. No message may have application set.
    for (const test::ShownMessage& m : prompts.messages) {
        const bool invalid = m.text == "Invalid Extension";
        EXPECT_EQ(m.icon, invalid ? PromptIcon::Error : PromptIcon::Question) << m.text;
        EXPECT_EQ(m.buttons, invalid ? PromptButtons::Ok : PromptButtons::YesNo) << m.text;
        EXPECT_FALSE(m.application) << m.text;
    }
    // A leftover answer fails the case, which proves the dialogue ends exactly where the case says
    // it does.
    EXPECT_TRUE(prompts.saveAnswers.empty() && prompts.answers.empty() &&
                prompts.lowSpaceAnswers.empty())
        << "every scripted answer is used";
}

using A = PromptAnswer;

// Each case becomes its own test, named by its name field. For example, TypedWithoutExtension
// turns "$/array" into "$/ARRAY.img": the name is upper-cased and ".img" is added in lower case.
INSTANTIATE_TEST_SUITE_P(
    Choice, OutputChoice,
    ::testing::Values(
        ChoiceCase{
            "TypedWithoutExtension", {}, {"$/array"}, {}, {}, true, "$/ARRAY.img", {"save: "}},
        ChoiceCase{
            "TypedWithExtension", {}, {"$/array.img"}, {}, {}, true, "$/ARRAY.IMG", {"save: "}},
        ChoiceCase{"MixedCaseKeepsTheFolder",
                   {},
                   {"$/Images/Array.Img"},
                   {},
                   {},
                   true,
                   "$/Images/ARRAY.IMG",
                   {"save: "}},
        ChoiceCase{"WrongExtensionAsksAgainWithThePreviousAnswer",
                   {},
                   {"$/array.bin", "$/array.img"},
                   {},
                   {},
                   true,
                   "$/ARRAY.IMG",
                   {"save: ", "box: Invalid Extension", "save: $/array.bin"}},
        ChoiceCase{"DotInAFolderNameIsOrdinary",
                   {},
                   {"$/my.dir/array"},
                   {},
                   {},
                   true,
                   "$/my.dir/ARRAY.img",
                   {"save: "}},
        ChoiceCase{"DotInTheNameWithoutImgIsRefused",
                   {},
                   {"$/array.", "$/a.img.bak", std::nullopt},
                   {A::Yes},
                   {},
                   false,
                   "",
                   {"save: ", "box: Invalid Extension", "save: $/array.", "box: Invalid Extension",
                    "save: $/a.img.bak", kAbort}},
        ChoiceCase{"ExistingFileTypedWithoutExtensionIsAskedAbout",
                   {"ARRAY.img"},
                   {"$/array"},
                   {A::Yes},
                   {},
                   true,
                   "$/ARRAY.img",
                   {"save: ", std::string("box: $/ARRAY.img") + kOverwrite}},
        ChoiceCase{
            "DecliningTheOverwriteAsksAgain",
            {"ARRAY.img"},
            {"$/array", std::nullopt},
            {A::No, A::Yes},
            {},
            false,
            "",
            {"save: ", std::string("box: $/ARRAY.img") + kOverwrite, "save: $/array", kAbort}},
        // The save dialog asked about the very file it returned.
        ChoiceCase{"ExistingFileTypedExactlyIsLeftToTheSaveDialog",
                   {"ARRAY.IMG"},
                   {"$/ARRAY.IMG"},
                   {},
                   {},
                   true,
                   "$/ARRAY.IMG",
                   {"save: "}},
        // It asked about array.img, which is not the file that gets written here.
        ChoiceCase{"ExistingFileReachedByUpperCasingIsAskedAbout",
                   {"ARRAY.IMG"},
                   {"$/array.img"},
                   {A::Yes},
                   {},
                   true,
                   "$/ARRAY.IMG",
                   {"save: ", std::string("box: $/ARRAY.IMG") + kOverwrite}},
        ChoiceCase{"NameImgGetsTheExtensionAndTheQuestion",
                   {"IMG.img"},
                   {"$/img"},
                   {A::Yes},
                   {},
                   true,
                   "$/IMG.img",
                   {"save: ", std::string("box: $/IMG.img") + kOverwrite}},
        ChoiceCase{"CancelThenNoOpensTheDialogAgain",
                   {},
                   {std::nullopt, "$/array"},
                   {A::No},
                   {},
                   true,
                   "$/ARRAY.img",
                   {"save: ", kAbort, "save: "}},
        ChoiceCase{"CancelThenYesGivesUp",
                   {},
                   {std::nullopt},
                   {A::Yes},
                   {},
                   false,
                   "",
                   {"save: ", kAbort}},
        ChoiceCase{"LowSpaceChooseAgain",
                   {},
                   {"$/full/array", "$/array"},
                   {},
                   {true},
                   true,
                   "$/ARRAY.img",
                   {"save: ", "lowspace", "save: $/full/array"}},
        // The last path tried stays in outputPath.
        ChoiceCase{"LowSpaceGiveUp",
                   {},
                   {"$/full/array"},
                   {},
                   {false},
                   false,
                   "$/full/ARRAY.img",
                   {"save: ", "lowspace"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks ArrangementPathFor alone. It upper-cases ASCII letters in the file name, leaves the
// folder as typed, and returns nullopt for a name it refuses.
TEST(OutputChoice, UpperCasesAsciiOnlyAndOnlyTheFileName) {
    EXPECT_EQ(ArrangementPathFor("/srv/Mixed.Case/array"), "/srv/Mixed.Case/ARRAY.img");
    // Bytes above 0x7F are copied unchanged. Only the ASCII 't' and the extension are upper-cased.
    EXPECT_EQ(ArrangementPathFor("/srv/\xC3\xA9t\xC3\xA9.img"), "/srv/\xC3\xA9T\xC3\xA9.IMG");
    EXPECT_EQ(ArrangementPathFor("/srv/x.iMg"), "/srv/X.IMG");
    // "img" followed by another extension does not count as the extension, so the whole path is
    // refused.
    EXPECT_EQ(ArrangementPathFor("/srv/x.img.bak"), std::nullopt);
    // A bare ".img" counts as already having the extension. It gives "/srv/.IMG", not
    // "/srv/.img.img".
    EXPECT_EQ(ArrangementPathFor("/srv/.img"), "/srv/.IMG");
}

} // namespace
} // namespace orvane
