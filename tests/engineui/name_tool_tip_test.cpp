// A tooltip that names a device or an image shows the name's characters, whatever they are.

#include "engineui/NameToolTip.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// What a person reads in the tooltip: markup rendered to its text, as the tooltip does.
QString Shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST(NameToolTip, ShowsTheNamesCharactersNotMarkupOrControlSequences) {
    struct Case {
        std::string name;
        QString shown;
    };
    const Case cases[] = {
        {"/dev/sdb", "/dev/sdb"},
        {"/srv/<b>disk</b>.img", "/srv/<b>disk</b>.img"},
        {"/srv/<img src=/etc/x>.img", "/srv/<img src=/etc/x>.img"},
        {"/srv/a & b.img", "/srv/a & b.img"},
        {"/srv/x\x1b[2J.img", "$'/srv/x\\e[2J.img'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(NameToolTip(c.name)), c.shown) << c.name;
    }
    EXPECT_EQ(NameToolTip("/dev/sdb"), "/dev/sdb") << "a plain name is its own text";
}

} // namespace
} // namespace orvane
