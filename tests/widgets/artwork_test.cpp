// The generated artwork: every file the other parts of the product use, at its size and in
// its format, and raid's pictures in its resources.

#include "WidgetTesting.h"
#include "resources/RaidResources.h"
#include "widgets/AviClip.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Bits per pixel and compression of a Windows bitmap file, from its headers.
struct BmpHeader {
    // Both defaults fail the checks for 24 bits and compression 0, so a file that cannot be opened
    // or is not a bitmap fails the test instead of passing by accident.
    int bitsPerPixel = 0;
    int compression = -1;
};
// Reads 34 bytes: the 14-byte file header and the first 20 bytes of the info header. Within them,
// the bit count sits at offset 28 (14 + 14) and the 32-bit compression field at offset 30.
BmpHeader ReadBmpHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.read(34);
    // A file shorter than the headers, or without the "BM" signature, gets the default values.
    if (head.size() < 34 || !head.startsWith("BM")) {
        return {};
    }
    // Joins two bytes little-endian, low byte first. The uchar casts keep a byte of 128 or more
    // from sign-extending before the shift and the OR.
    auto u16 = [&](int at) { return uchar(head[at]) | uchar(head[at + 1]) << 8; };
    // Compression is a 32-bit field, so it is built from the 16-bit halves at 30 (low) and 32
    // (high).
    return {u16(28), u16(30) | u16(32) << 16};
}

TEST(Artwork, EveryPictureHasItsSizeAndFormat) {
    struct Case {
        const char* file;
        QSize size;
        bool bmp24;
    };
    // Only the bitmap entries carry bmp24. The PNGs are checked for size alone, because their
    // headers have a different layout.
    const Case cases[] = {
        {"bitmap145.png", {390, 72}, false}, {"bitmap152.bmp", {426, 361}, true},
        {"icon128.png", {32, 32}, false},    {"icon128-256.png", {256, 256}, false},
        {"icon143.png", {32, 32}, false},    {"icon144.png", {24, 24}, false},
        {"bitmap157.bmp", {305, 255}, true}, {"bitmap158.bmp", {347, 87}, true},
        {"pane1.BMP", {336, 72}, true},      {"pane1a.bmp", {336, 72}, true},
        {"pane2.bmp", {336, 72}, true},      {"pane2a.bmp", {336, 72}, true},
        {"pane3.bmp", {336, 72}, true},      {"pane4.bmp", {336, 72}, true},
        {"pane5.bmp", {336, 72}, true},
    };
    for (const Case& c : cases) {
        const QString path = test::ArtworkPath(c.file);
        const QImage image(path);
        // ASSERT ends the whole test at the first file that will not load, so the cases after it
        // go unchecked.
        ASSERT_FALSE(image.isNull()) << c.file;
        EXPECT_EQ(image.size(), c.size) << c.file;
        if (c.bmp24) {
            const BmpHeader header = ReadBmpHeader(path);
            EXPECT_EQ(header.bitsPerPixel, 24) << c.file;
            EXPECT_EQ(header.compression, 0) << c.file;
        }
    }
}

// The 336-wide step pictures and the banner are both 72 rows high. Column 335, the last column of
// the step picture, must match column 0 of the banner row by row.
TEST(Artwork, TheStepPicturesDifferAndJoinTheBannerWithoutASeam) {
    const QImage choose(test::ArtworkPath("pane1a.bmp"));
    const QImage chosen(test::ArtworkPath("pane2a.bmp"));
    const QImage banner(test::ArtworkPath("bitmap145.png"));
    EXPECT_NE(choose, chosen);
    for (int y = 0; y < 72; ++y) {
        // QColor built from a QRgb drops the alpha, so an opaque PNG pixel and a 24-bit bitmap
        // pixel compare by their RGB alone.
        EXPECT_EQ(QColor(choose.pixel(335, y)), QColor(banner.pixel(0, y))) << "row " << y;
    }
}

TEST(Artwork, TheAnimationIsAShortRle8Clip) {
    const std::optional<AviClip> clip = AviClip::Load(test::ArtworkPath("MOTION.avi"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Format().compression, AviVideoFormat::kRle8);
    // These are lower bounds: the clip may be larger or longer, but must be RLE8.
    EXPECT_GE(clip->Format().size.width(), 24);
    EXPECT_GE(clip->Format().size.height(), 23);
    EXPECT_GE(clip->FrameCount(), 4);
}

// The paths beginning ":/" name Qt resources, so these pictures are read from the compiled
// resources and not from the artwork directory.
TEST(Artwork, RaidsPicturesAreInItsResources) {
    EXPECT_TRUE(RaidResourcesPresent());
    const struct {
        const char* path;
        QSize size;
    } cases[] = {
        {":/raid/bitmap145.png", {390, 72}}, {":/raid/bitmap152.bmp", {426, 361}},
        {":/raid/icon128.png", {32, 32}},    {":/raid/icon143.png", {32, 32}},
        {":/raid/icon144.png", {24, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QImage(QString::fromLatin1(c.path)).size(), c.size) << c.path;
    }
}

} // namespace
} // namespace orvane
