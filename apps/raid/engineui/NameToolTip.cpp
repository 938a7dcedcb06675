/*
 * Escapes control characters, then wraps text that Qt::mightBeRichText flags in <qt> with
 * HTML-escaped content, so it is shown as written.
 */
#include "NameToolTip.h"

#include "orvane/posix/ShownText.h"

#include <QTextDocument>

namespace orvane {

QString NameToolTip(const std::string& name) {
    const QString text = QString::fromStdString(posix::ShownName(name));
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

} // namespace orvane
