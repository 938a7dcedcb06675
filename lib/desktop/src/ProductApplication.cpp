#include "orvane/desktop/ProductApplication.h"

#include "orvane/desktop/MessageBox.h"

#include <QApplication>
#include <QFont>

namespace orvane {

void SetUpProductApplication() {
    QApplication::setApplicationName(QString::fromLatin1(kProductCaption));
    // Liberation Sans is metric-compatible with the product's dialog font; where it is
    // missing, the desktop's sans-serif takes its place.
    QFont font(QStringLiteral("Liberation Sans"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace orvane
