/*
 * Checks how MessageBinding loads the built text library and picks its message base from the
 * recorded language: 8 for French, 6 otherwise. Each fixture's SetUp writes English startup values
 * into its own setup folder, and a later Bind reads the language and catalogue there unless a test
 * rewrites them. Fetch returns the text or nullopt. Each way of failing has its own BindResult and
 * fixed text, and LanguageOfLocale derives the language from the locale variables.
 */
#include "InstallRecord.h"
#include "MessageBinding.h"
#include "ScopedEnvironment.h"
#include "SetupTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::setup {
namespace {

using BindResult = MessageBinding::BindResult;

class MessageBindingTest : public testing::Test {
protected:
    void SetUp() override { WriteStartupValues(setupFolder_, "English"); }
    std::string Catalogue() const { return StartupCataloguePath(setupFolder_); }

    test::TestRoot root_;
    std::string setupFolder_ = root_ / "setup";
};

TEST_F(MessageBindingTest, EnglishBindsWithBaseSixAndFetchesItsTexts) {
    MessageBinding binding;
    ASSERT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::Bound);
    EXPECT_EQ(binding.messageBase, 6);
    EXPECT_EQ(binding.Fetch(binding.messageBase + kMsgProgressCaption),
              "Installing Orvane for RAID 5");
    // Fetch also leaves the text, NUL-terminated, in messageBuffer.
    EXPECT_EQ(std::string(binding.messageBuffer.data()), "Installing Orvane for RAID 5");
    // An id with no text gives nullopt, not an empty string.
    EXPECT_EQ(binding.Fetch(7000), std::nullopt);
}

TEST_F(MessageBindingTest, AnyLanguageButFrenchUsesBaseSix) {
    // The match is case-sensitive: only exactly "French" gives base 8.
    for (const char* language : {"Dutch", "french", "FRENCH"}) {
        test::WriteRecordValue("Language", language);
        MessageBinding binding;
        ASSERT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::Bound) << language;
        EXPECT_EQ(binding.messageBase, 6) << language;
    }
}

TEST_F(MessageBindingTest, FrenchBindsWithBaseEight) {
    test::WriteRecordValue("Language", "French");
    MessageBinding binding;
    ASSERT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::Bound);
    EXPECT_EQ(binding.messageBase, 8);
    EXPECT_EQ(binding.Fetch(binding.messageBase + kMsgProgressCaption),
              "Installation d'Orvane for RAID 5");
}

TEST_F(MessageBindingTest, EachFailureHasItsResult) {
    {
        MessageBinding binding;
        // A path where no file exists counts as a missing library.
        EXPECT_EQ(binding.Bind(root_ / "TextPickRWD5.dll"), BindResult::LibraryMissing);
        EXPECT_EQ(binding.Bind("TextPickRWD5.dll"), BindResult::LibraryMissing)
            << "a bare name is never searched for";
        // This library loads but lacks the export the binding needs.
        EXPECT_EQ(binding.Bind(ORVANE_NO_EXPORT_LIBRARY), BindResult::ExportMissing);
    }
    {
        // Messages 0 to 5 must all answer; this catalogue lacks 3.
        test::WriteText(Catalogue(), "0 a\n1 b\n2 c\n4 e\n5 f\n");
        MessageBinding binding;
        // One missing text among 0 to 5 fails the whole bind.
        EXPECT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::TextFailed);
    }
    {
        test::WriteRecordValue("Language", "");
        MessageBinding binding;
        // An empty Language value counts as no language, and the binding stays unbound.
        EXPECT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::NoLanguage);
        EXPECT_FALSE(binding.IsBound());
    }
}

TEST_F(MessageBindingTest, RefusesALibraryOthersCouldHaveReplaced) {
    test::CopyProgram(test::BuiltLibrary(), root_ / "shared", "TextPickRWD5.dll");
    // The catalogue gets the English source texts, so that between the three binds only the
    // library's and its folder's permissions change.
    test::WriteText(Catalogue(),
                    test::ReadText(test::CatalogueSourceFolder() + "/TervixEnglish.dat"));
    MessageBinding trusted;
    EXPECT_EQ(trusted.Bind(root_ / "shared/TextPickRWD5.dll"), BindResult::Bound);

    // A group-writable library is refused and reported as missing, and so is a library in a
    // world-writable folder below.
    chmod((root_ / "shared/TextPickRWD5.dll").c_str(), 0775);
    MessageBinding groupWritable;
    EXPECT_EQ(groupWritable.Bind(root_ / "shared/TextPickRWD5.dll"), BindResult::LibraryMissing);

    chmod((root_ / "shared/TextPickRWD5.dll").c_str(), 0755);
    chmod((root_ / "shared").c_str(), 0777);
    MessageBinding worldWritableFolder;
    EXPECT_EQ(worldWritableFolder.Bind(root_ / "shared/TextPickRWD5.dll"),
              BindResult::LibraryMissing);
}

// The language comes from the locale: LC_ALL first, then LC_MESSAGES, then LANG.
TEST(LanguageOfLocaleTest, FrenchLocalesGiveFrench) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    };
    // LC_ALL wins even when LANG is French, and an empty variable counts as unset. Only the
    // language code fr decides, so fry_NL stays English. With nothing set, the result is English.
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "French"},
        {nullptr, nullptr, "fr", "French"},
        {nullptr, nullptr, "fr_CA", "French"},
        {nullptr, nullptr, "fr@euro", "French"},
        {nullptr, nullptr, "en_GB.UTF-8", "English"},
        {nullptr, nullptr, "fry_NL", "English"},
        {nullptr, nullptr, "C", "English"},
        {nullptr, nullptr, nullptr, "English"},
        {"de_DE.UTF-8", nullptr, "fr_FR", "English"},
        {nullptr, "fr_BE", "en_US", "French"},
        {"", "", "fr_FR.UTF-8", "French"},
    };
    for (const Case& c : cases) {
        orvane::test::ScopedEnvironment all("LC_ALL", c.all ? std::optional<std::string>(c.all)
                                                            : std::nullopt);
        orvane::test::ScopedEnvironment messages(
            "LC_MESSAGES", c.messages ? std::optional<std::string>(c.messages) : std::nullopt);
        orvane::test::ScopedEnvironment lang("LANG", c.lang ? std::optional<std::string>(c.lang)
                                                            : std::nullopt);
        EXPECT_EQ(LanguageOfLocale(), c.language)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(MessageBindingTextTest, FailureTextsAreTheFixedOnes) {
    EXPECT_STREQ(BindFailureText(BindResult::NoLanguage), "Unable to determine Language Key");
    EXPECT_STREQ(BindFailureText(BindResult::LibraryMissing),
                 "Parsing dll file TextPick.dll not Found, Unable to continue Further");
    EXPECT_STREQ(BindFailureText(BindResult::ExportMissing), "Unable to Locate Module");
    EXPECT_STREQ(BindFailureText(BindResult::TextFailed), "Unable to Parse Text");
}

} // namespace
} // namespace orvane::setup
