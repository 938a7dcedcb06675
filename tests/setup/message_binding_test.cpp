#include "SetupTestSupport.h"
#include "setup/InstallRecord.h"
#include "setup/MessageBinding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::setup {
namespace {

using BindResult = MessageBinding::BindResult;

class MessageBindingTest : public testing::Test {
protected:
    void SetUp() override { WriteStartupValues(); }
    test::TestRoot root_;
};

TEST_F(MessageBindingTest, EnglishBindsWithBaseSixAndFetchesItsTexts) {
    MessageBinding binding;
    ASSERT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::Bound);
    EXPECT_EQ(binding.messageBase, 6);
    EXPECT_EQ(binding.Fetch(binding.messageBase + kMsgProgressCaption),
              "Installing Orvane for RAID 5");
    EXPECT_EQ(std::string(binding.messageBuffer.data()), "Installing Orvane for RAID 5");
    EXPECT_EQ(binding.Fetch(7000), std::nullopt);
}

TEST_F(MessageBindingTest, AnyLanguageButFrenchUsesBaseSix) {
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
        EXPECT_EQ(binding.Bind(root_ / "TextPickRWD5.dll"), BindResult::LibraryMissing);
        EXPECT_EQ(binding.Bind("TextPickRWD5.dll"), BindResult::LibraryMissing)
            << "a bare name is never searched for";
        EXPECT_EQ(binding.Bind(ORVANE_NO_EXPORT_LIBRARY), BindResult::ExportMissing);
    }
    {
        // Messages 0 to 5 must all answer; this catalogue lacks 3.
        test::WriteText(StartupCataloguePath(), "0 a\n1 b\n2 c\n4 e\n5 f\n");
        MessageBinding binding;
        EXPECT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::TextFailed);
    }
    {
        test::WriteRecordValue("Language", "");
        MessageBinding binding;
        EXPECT_EQ(binding.Bind(test::BuiltLibrary()), BindResult::NoLanguage);
        EXPECT_FALSE(binding.IsBound());
    }
}

TEST_F(MessageBindingTest, RefusesALibraryOthersCouldHaveReplaced) {
    test::CopyProgram(test::BuiltLibrary(), root_ / "shared", "TextPickRWD5.dll");
    test::WriteText(StartupCataloguePath(),
                    test::ReadText(test::CatalogueSourceFolder() + "/TervixEnglish.dat"));
    MessageBinding trusted;
    EXPECT_EQ(trusted.Bind(root_ / "shared/TextPickRWD5.dll"), BindResult::Bound);

    chmod((root_ / "shared/TextPickRWD5.dll").c_str(), 0775);
    MessageBinding groupWritable;
    EXPECT_EQ(groupWritable.Bind(root_ / "shared/TextPickRWD5.dll"), BindResult::LibraryMissing);

    chmod((root_ / "shared/TextPickRWD5.dll").c_str(), 0755);
    chmod((root_ / "shared").c_str(), 0777);
    MessageBinding worldWritableFolder;
    EXPECT_EQ(worldWritableFolder.Bind(root_ / "shared/TextPickRWD5.dll"),
              BindResult::LibraryMissing);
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
