/*
 * Reports whether two of raid's compiled-in pictures resolve in Qt's resource system; both must
 * exist for true.
 */
#include "RaidResources.h"

#include <QFile>

namespace orvane {

bool RaidResourcesPresent() {
    return QFile::exists(QStringLiteral(":/raid/bitmap152.bmp")) &&
           QFile::exists(QStringLiteral(":/raid/icon143.png"));
}

} // namespace orvane
