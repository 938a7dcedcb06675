// Draws the product's pictures, icons and animation into one folder. Run at build time:
//
//     orvane_artwork_generator <output folder>
//
// It needs a Qt platform for text (the build runs it with QT_QPA_PLATFORM=offscreen) and the
// Liberation Sans typeface. Writes every file or fails with a message and status 1.
#include "Artwork.h"
#include "resources/writers/AviWriter.h"
#include "resources/writers/BmpWriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <chrono>
#include <cstdio>

namespace {

using namespace orvane::artwork;

bool SavePng(const QString& path, const QImage& image) {
    QImageWriter writer(path, "png");
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: orvane_artwork_generator <output folder>\n");
        return 1;
    }
    const QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    auto at = [&](const char* name) { return out.filePath(QString::fromLatin1(name)); };

    bool ok = true;
    auto check = [&](bool written, const QString& path) {
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    };
    check(SavePng(at("bitmap145.png"), DrawRaidBanner()), at("bitmap145.png"));
    check(WriteBmp24(at("bitmap152.bmp"), DrawCopyBackground()), at("bitmap152.bmp"));
    check(SavePng(at("icon128.png"), DrawAppIcon(32)), at("icon128.png"));
    check(SavePng(at("icon128-256.png"), DrawAppIcon(256)), at("icon128-256.png"));
    check(SavePng(at("icon143.png"), DrawStartIcon()), at("icon143.png"));
    check(SavePng(at("icon144.png"), DrawExitIcon()), at("icon144.png"));
    check(WriteBmp24(at("bitmap157.bmp"), DrawSetupSplash()), at("bitmap157.bmp"));
    check(WriteBmp24(at("bitmap158.bmp"), DrawSetupBanner()), at("bitmap158.bmp"));
    for (const PaneSpec& pane : PaneSpecs()) {
        const QString path = out.filePath(pane.fileName);
        check(WriteBmp24(path, DrawPane(pane)), path);
    }
    check(WriteAvi(at("MOTION.avi"), DrawMotionFrames(), AviCoding::Rle8,
                   std::chrono::milliseconds(kMotionFrameMs)),
          at("MOTION.avi"));
    return ok ? 0 : 1;
}
