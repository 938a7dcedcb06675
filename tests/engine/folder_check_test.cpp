// The folder picker's checks: one name, one path, and the validation dialogue.

#include "ScriptedPrompts.h"
#include "orvane/prompts/FolderCheck.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::ScriptedPrompts;
using test::TempFolder;

// Spaces, tabs and dots are allowed inside a name. A name is refused if it is empty, is "." or
// "..", starts or ends with whitespace or a dot, or holds any of the characters shown.
TEST(FolderCheck, FolderNameRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"images", true}, {"my images", true}, {"v1.2", true},     {"a\tb", true},
        {"x", true},      {"", false},         {".hidden", false}, {"trailing.", false},
        {" lead", false}, {"trail ", false},   {"\ttab", false},   {"tab\t", false},
        {".", false},     {"..", false},       {"a\"b", false},    {"a*b", false},
        {"a/b", false},   {"a:b", false},      {"a<b", false},     {"a>b", false},
        {"a?b", false},   {"a\\b", false},     {"a|b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidFolderName(c.name), c.valid) << '"' << c.name << '"';
}

// With true, only the text is judged and nothing is created. The path must be absolute, have no
// empty level and no trailing slash except the root "/", and every level must pass the name rule.
TEST(FolderCheck, CheckOnlyLooksAtTheTextAlone) {
    struct Case {
        const char* path;
        int answer;
    };
    // "/srv/" and "//srv" fail on an empty level; "/srv/images /x" fails on a level ending in a
    // space.
    const Case cases[] = {
        {"", kFolderInvalid},
        {"relative/path", kFolderInvalid},
        {"C:\\images", kFolderInvalid},
        {"/", kFolderGood},
        {"/srv", kFolderGood},
        {"/no/such/folder/yet", kFolderGood}, // existence is not checked here
        {"/srv/my.dir/v1.2", kFolderGood},
        {"/srv/", kFolderInvalid},
        {"/srv//images", kFolderInvalid},
        {"//srv", kFolderInvalid},
        {"/srv/.hidden", kFolderInvalid},
        {"/srv/images /x", kFolderInvalid},
        {"/srv/../etc", kFolderInvalid},
        {"/srv/./images", kFolderInvalid},
        {"/srv/a:b", kFolderInvalid},
        {"/srv/a|b/c", kFolderInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFolderPath(c.path, true), c.answer) << '"' << c.path << '"';
}

// With false, the check creates each missing level, and a folder that already exists passes again.
TEST(FolderCheck, CreatingMakesEveryMissingLevel) {
    TempFolder dir;
    const std::string path = dir.File("one/two");
    EXPECT_EQ(CheckFolderPath(path, false), kFolderGood);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(CheckFolderPath(path, false), kFolderGood) << "an existing folder is good";
    EXPECT_EQ(CheckFolderPath("/", false), kFolderGood);

    std::ofstream(dir.File("file")) << "in the way";
    // A file in the way, or a file standing where a parent level should be, gives
    // kFolderNotCreatable rather than kFolderInvalid.
    EXPECT_EQ(CheckFolderPath(dir.File("file"), false), kFolderNotCreatable);
    EXPECT_EQ(CheckFolderPath(dir.File("file/sub"), false), kFolderNotCreatable);
    EXPECT_EQ(CheckFolderPath(dir.File("ok/.bad/deeper"), false), kFolderInvalid);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("ok")))
        << "levels before an invalid one are made, as the check walks the path";
}

// The expected prompt text: an "app: " prefix, then the path between blank lines, then the tail.
std::string Folder(const std::string& path, const char* tail) {
    return "app: The folder:\n\n" + path + "\n\n" + tail;
}

constexpr const char* kCreate = "does not exist. Do you want the folder to be created?";
constexpr const char* kInvalid = "is invalid. Please reenter.";
constexpr const char* kNotCreatable = "can not be created. Please double check.";

// A folder that already exists passes without any prompt being shown.
TEST(FolderCheck, ValidateAcceptsAnExistingFolderWithoutAQuestion) {
    TempFolder dir;
    ScriptedPrompts prompts;
    EXPECT_EQ(ValidateFolder(dir.Path(), prompts), kFolderGood);
    EXPECT_EQ(ValidateFolder("/", prompts), kFolderGood);
    EXPECT_TRUE(prompts.log.empty());
}

TEST(FolderCheck, ValidateCreatesTwoMissingLevelsWhenTheUserAgrees) {
    TempFolder dir;
    const std::string path = dir.File("one/two");
    ScriptedPrompts prompts;
    // The single scripted Yes answers the one create question; both missing levels are then made.
    prompts.answers = {PromptAnswer::Yes};

    EXPECT_EQ(ValidateFolder(path, prompts), kFolderGood);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(prompts.log, std::vector<std::string>{Folder(path, kCreate)});
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
    EXPECT_TRUE(prompts.messages[0].application);
}

TEST(FolderCheck, ValidateCreatesNothingWhenTheUserDeclines) {
    TempFolder dir;
    const std::string path = dir.File("one/two");
    ScriptedPrompts prompts;
    prompts.answers = {PromptAnswer::No};

    // A No answer gives kFolderDeclined, and not even the first missing level is made.
    EXPECT_EQ(ValidateFolder(path, prompts), kFolderDeclined);
    EXPECT_FALSE(std::filesystem::exists(dir.File("one")));
    EXPECT_EQ(prompts.log, std::vector<std::string>{Folder(path, kCreate)});
}

TEST(FolderCheck, ValidateReportsAnInvalidPath) {
    TempFolder dir;
    ScriptedPrompts prompts;
    // The trailing space breaks the name rule, so the path is refused even though the folder
    // exists; only a warning with Ok is shown, with no question first.
    const std::string path = dir.File("trailing ");
    std::filesystem::create_directory(path); // exists, and is still refused

    EXPECT_EQ(ValidateFolder(path, prompts), kFolderInvalid);
    EXPECT_EQ(prompts.log, std::vector<std::string>{Folder(path, kInvalid)});
    EXPECT_EQ(prompts.messages.at(0).icon, PromptIcon::Warning);
    EXPECT_EQ(prompts.messages.at(0).buttons, PromptButtons::Ok);
    EXPECT_TRUE(prompts.messages.at(0).application);
}

// A folder below a file: missing, so the question comes first, then the failure.
TEST(FolderCheck, ValidateReportsAFolderThatCannotBeCreated) {
    TempFolder dir;
    std::ofstream(dir.File("file")) << "in the way";
    const std::string path = dir.File("file/sub");
    ScriptedPrompts prompts;
    prompts.answers = {PromptAnswer::Yes};

    // The creation fails after the Yes answer, so a second message, a warning, follows the
    // question.
    EXPECT_EQ(ValidateFolder(path, prompts), kFolderNotCreatable);
    EXPECT_EQ(prompts.log,
              (std::vector<std::string>{Folder(path, kCreate), Folder(path, kNotCreatable)}));
    EXPECT_EQ(prompts.messages.at(1).icon, PromptIcon::Warning);
}

} // namespace
} // namespace orvane
