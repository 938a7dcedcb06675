// The copy progress dialog as the user sees it: the job's own members in the picture (the
// absent one marked, or none), figures of a large array that fit their fields, a Stop that is
// a button, and no two controls overlapping.

#include "DialogDriver.h"
#include "LayoutChecks.h"
#include "engineui/CopyProgressDialog.h"
#include "engineui/MemberPathText.h"
#include "widgets/ArrayPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvane {
namespace {

TEST(CopyProgressLook, ShowsTheJobsMembersAndLargeFiguresWhole) {
    struct Case {
        int members;
        int absent; // -1: none
        const char* caption;
    };
    for (const Case& c : {Case{4, 2, "Member 3 of 4 is rebuilt from parity"},
                          Case{3, 0, "Member 1 of 3 is rebuilt from parity"},
                          Case{32, -1, "All 32 members are read"}}) {
        ArrangementJob job;
        job.memberCount = static_cast<std::uint16_t>(c.members);
        for (int slot = 0; slot < c.members; ++slot)
            job.members[slot] = slot == c.absent ? kBlankMember : std::uint16_t(slot);
        CopyProgressDialog dialog(job, "");
        const auto* picture = dialog.findChild<ArrayPicture*>("arrayPicture");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->MemberCount(), c.members);
        EXPECT_EQ(picture->AbsentSlot(), c.absent);
        EXPECT_EQ(picture->Caption(), c.caption);

        // What an 18 TiB array shows at its end.
        for (const char* field : {"sizeCopiedField", "totalSizeField"})
            dialog.findChild<QLineEdit*>(field)->setText("19,791,209,299,968  (18.0 TiB)");
        // Not shown: showing starts the job. The layout is the same.
        EXPECT_EQ(test::Lines(test::Overlaps(&dialog)), "");
        EXPECT_EQ(test::Lines(test::TextsThatDoNotFit(&dialog)), "");
        EXPECT_FALSE(dialog.findChild<QPushButton*>("stopButton")->isFlat())
            << "Stop looks like a button";
    }
}

// An image's name is another user's text: the failing-member line shows it as it is, markup
// and control characters included, and never renders or obeys them.
TEST(CopyProgressLook, TheFailingMemberLineShowsANameAsPlainText) {
    ArrangementJob job;
    job.memberCount = 3;
    for (int slot = 0; slot < 3; ++slot)
        job.members[slot] = std::uint16_t(slot);
    CopyProgressDialog dialog(job, "");
    const auto* label = dialog.findChild<QLabel*>("failingMemberLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(MemberPathText("/srv/<img src=x>\x1b[2J.img"), "$'/srv/<img src=x>\\e[2J.img'");
    EXPECT_EQ(MemberPathText("/srv/<b>disk</b>.img"), "/srv/<b>disk</b>.img");
}

} // namespace
} // namespace orvane
