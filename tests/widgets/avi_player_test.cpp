// The AVI clip reader, the frame decoder and the player: clips written by the artwork writer
// in every coding, a hand-coded RLE8 stream, truncated and damaged files, and the product's
// own clip.

#include "WidgetTesting.h"
#include "resources/writers/AviWriter.h"
#include "widgets/AviClip.h"
#include "widgets/AviFrameDecoder.h"
#include "widgets/AviPlayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using artwork::AviCoding;
using artwork::EncodeAvi;
using test::Grab;
using namespace std::chrono_literals;

const QList<QRgb> kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                              qRgb(255, 255, 255)};

// Frame i of a test clip, w x h: a diagonal pattern that moves with i, runs of equal pixels
// and single ones, so every kind of RLE8 run appears.
QImage TestFrame(int i, int w, int h) {
    QImage image(w, h, QImage::Format_Indexed8);
    image.setColorTable(kPalette);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = x < w / 2 ? (y + i) % 2 : (x * 7 + y * 3 + i) % 5;
            image.scanLine(y)[x] = uchar(v);
        }
    }
    return image;
}

QList<QImage> TestFrames(int count, int w, int h) {
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        frames.append(TestFrame(i, w, h));
    }
    return frames;
}

QImage AsRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST(AviClip, ReadsBackEveryCodingFrameForFrame) {
    struct Case {
        const char* what;
        AviCoding coding;
        QSize size;
    };
    const Case cases[] = {
        {"RLE8", AviCoding::Rle8, {37, 23}},
        {"RLE8, long rows", AviCoding::Rle8, {300, 4}}, // runs and literals longer than 255
        {"8-bit", AviCoding::Rgb8, {37, 23}},           // rows padded to 40 bytes
        {"24-bit", AviCoding::Rgb24, {5, 3}},           // rows padded from 15 to 16 bytes
    };
    for (const Case& c : cases) {
        const QList<QImage> frames = TestFrames(4, c.size.width(), c.size.height());
        const std::optional<AviClip> clip = AviClip::Parse(EncodeAvi(frames, c.coding, 80ms));
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(clip->Format().size, c.size) << c.what;
        EXPECT_EQ(clip->FrameCount(), 4) << c.what;
        EXPECT_EQ(clip->FrameInterval(), 80ms) << c.what;
        AviFrameDecoder decoder(clip->Format());
        for (int i = 0; i < clip->FrameCount(); ++i) {
            EXPECT_TRUE(decoder.Decode(clip->FrameData(i))) << c.what << " frame " << i;
            EXPECT_EQ(decoder.Picture(), AsRgb(frames[i])) << c.what << " frame " << i;
        }
    }
}

TEST(AviFrameDecoder, FollowsRunsLiteralsMovesAndTheEndMarks) {
    AviVideoFormat format;
    format.size = QSize(4, 3);
    format.bitCount = 8;
    format.compression = AviVideoFormat::kRle8;
    format.palette = kPalette;
    AviFrameDecoder decoder(format);
    const QRgb k = kPalette[0], r = kPalette[1], g = kPalette[2], b = kPalette[3], w = kPalette[4];

    // Rows bottom-up: bottom row R R R G; middle row literal B G R B; top row: move one right
    // and draw two blues; end.
    const char key[] = {3, 1, 1, 2, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1};
    EXPECT_TRUE(decoder.Decode(QByteArrayView(key, sizeof key)));
    const QRgb expected[3][4] = {{k, b, b, k}, {b, g, r, b}, {r, r, r, g}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(decoder.Picture().pixel(x, y), expected[y][x]) << x << "," << y;
        }
    }

    // A delta frame: move 2 right and 1 up, paint one white pixel, leave the rest.
    const char delta[] = {0, 2, 2, 1, 1, 4, 0, 1};
    EXPECT_TRUE(decoder.Decode(QByteArrayView(delta, sizeof delta)));
    EXPECT_EQ(decoder.Picture().pixel(2, 1), w);
    EXPECT_EQ(decoder.Picture().pixel(1, 1), g);
    EXPECT_EQ(decoder.Picture().pixel(3, 2), g);

    // Damaged streams: runs past the row, moves off the picture, a literal cut short. Nothing
    // lands outside, and the cut literal is reported.
    const char wild[] = {char(255), 1, 0, 2, char(200), char(200), 5, 2, 0, 0, 0, 3, 2, 2, 0, 0};
    EXPECT_TRUE(decoder.Decode(QByteArrayView(wild, sizeof wild)));
    const char cut[] = {0, 9, 1, 1};
    EXPECT_FALSE(decoder.Decode(QByteArrayView(cut, sizeof cut)));
    EXPECT_EQ(decoder.Picture().pixel(0, 2), r); // what was decoded before the cut stays
}

TEST(AviFrameDecoder, RejectsAnUncompressedFrameTooShortForItsRows) {
    AviVideoFormat format;
    format.size = QSize(5, 3);
    format.bitCount = 24;
    const QByteArray shortFrame(16 * 3 - 1, '\x7f');
    AviFrameDecoder decoder(format);
    const QImage before = decoder.Picture();
    EXPECT_FALSE(decoder.Decode(QByteArrayView(shortFrame)));
    EXPECT_EQ(decoder.Picture(), before);
}

TEST(AviClip, ATruncatedFileYieldsItsCompleteFramesAndNeverMore) {
    const QList<QImage> frames = TestFrames(3, 24, 23);
    const QByteArray whole = EncodeAvi(frames, AviCoding::Rle8, 100ms);
    const int full = AviClip::Parse(whole)->FrameCount();
    ASSERT_EQ(full, 3);
    int previous = 0;
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        const std::optional<AviClip> clip = AviClip::Parse(whole.left(length));
        const int count = clip ? clip->FrameCount() : 0;
        ASSERT_GE(count, previous) << "length " << length; // more bytes never lose a frame
        previous = count;
        if (clip) {
            AviFrameDecoder decoder(clip->Format());
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(decoder.Decode(clip->FrameData(i))) << "length " << length;
                ASSERT_EQ(decoder.Picture(), AsRgb(frames[i])) << "length " << length;
            }
        }
    }
    EXPECT_EQ(previous, full);
}

TEST(AviClip, RefusesWhatItCannotPlay) {
    const QByteArray good = EncodeAvi(TestFrames(2, 8, 8), AviCoding::Rle8, 100ms);
    // Offsets into the writer's layout: the BITMAPINFOHEADER starts at 12 + 12 + 64 + 12 + 64
    // + 8 = 172 ("RIFF" header + type, "LIST hdrl" header + type, avih, "LIST strl" header +
    // type, strh, strf header).
    constexpr qsizetype kBitmapInfo = 172;
    ASSERT_EQ(good.mid(kBitmapInfo - 8, 4), QByteArray("strf"));

    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not RIFF", patched(0, "RIFX")},
        {"not AVI", patched(8, "WAVE")},
        {"16-bit pixels", patched(kBitmapInfo + 14, QByteArray("\x10\x00", 2))},
        {"unknown compression", patched(kBitmapInfo + 16, QByteArray("\x03\x00\x00\x00", 4))},
        {"zero width", patched(kBitmapInfo + 4, QByteArray("\x00\x00\x00\x00", 4))},
        {"huge height", patched(kBitmapInfo + 8, QByteArray("\x00\x00\x01\x00", 4))},
        {"top-down RLE8", patched(kBitmapInfo + 8, QByteArray("\xf8\xff\xff\xff", 4))},
        {"cut in the headers", good.left(150)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(AviClip::Parse(c.bytes)) << c.what;
    }
}

// A window holding a player over a background of its own colour.
struct PlayerWindow {
    QWidget window;
    AviPlayer* player;

    PlayerWindow() {
        window.resize(120, 100);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::red);
        window.setPalette(palette);
        player = new AviPlayer(&window);
        player->setGeometry(0, 0, 36, 37);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(AviPlayer, PlaysTheProductsClipInALoop) {
    PlayerWindow w;
    AviPlayer& player = *w.player;
    ASSERT_TRUE(player.Open(test::ArtworkPath("MOTION.avi")));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_GE(player.FrameCount(), 2);
    EXPECT_EQ(player.size(), player.FrameSize()); // fitted to the clip
    EXPECT_EQ(player.CurrentFrame(), 0);

    // It loops: every frame comes round, and frame 0 again after the last.
    QSet<int> seen{0};
    bool wrapped = false;
    int last = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int now = player.CurrentFrame();
            wrapped = wrapped || now < last;
            last = now;
            seen.insert(now);
            return wrapped && seen.size() == player.FrameCount();
        },
        20000));

    player.Stop();
    const int held = player.CurrentFrame();
    QTest::qWait(300);
    EXPECT_EQ(player.CurrentFrame(), held);
    EXPECT_EQ(Grab(w.window).copy(QRect(QPoint(0, 0), player.FrameSize())), player.CurrentImage());
}

TEST(AviPlayer, ShowsFramesOnRequestAndDecodesDeltasFromTheStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    const QList<QImage> frames = TestFrames(5, 16, 9);
    ASSERT_TRUE(artwork::WriteAvi(path, frames, AviCoding::Rle8, 50ms));
    AviPlayer player;
    ASSERT_TRUE(player.Open(path));
    player.Stop();
    for (int i : {3, 1, 4, 0, 2}) {
        player.ShowFrame(i);
        EXPECT_EQ(player.CurrentFrame(), i);
        EXPECT_EQ(player.CurrentImage(), AsRgb(frames[i])) << i;
    }
}

TEST(AviPlayer, AMissingOrBrokenClipShowsNothing) {
    PlayerWindow w;
    QTemporaryDir dir;
    const QString notAClip = dir.filePath(QStringLiteral("motion.avi"));
    QFile file(notAClip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF\x10\x00\x00\x00"
               "AVI LIST");
    file.close();
    for (const QString& path : {dir.filePath(QStringLiteral("absent.avi")), notAClip}) {
        EXPECT_FALSE(w.player->Open(path));
        EXPECT_FALSE(w.player->IsOpen());
        EXPECT_FALSE(w.player->IsPlaying());
        EXPECT_TRUE(test::AllPixelsAre(Grab(w.window), QRect(0, 0, 36, 37), Qt::red));
    }
}

TEST(AviPlayer, ATruncatedClipPlaysTheFramesThatAreComplete) {
    QFile source(test::ArtworkPath("MOTION.avi"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    const std::optional<AviClip> clip = AviClip::Parse(whole);
    ASSERT_TRUE(clip);
    // Cut inside the third frame's data: two frames remain.
    const qsizetype cut = clip->FrameData(2).data() - whole.constData() + 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MOTION.avi"));
    QFile truncated(path);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(whole.left(cut));
    truncated.close();

    PlayerWindow w;
    ASSERT_TRUE(w.player->Open(path));
    EXPECT_EQ(w.player->FrameCount(), 2);
    QTest::qWait(400); // a few loops over the two frames
    EXPECT_LT(w.player->CurrentFrame(), 2);
}

} // namespace
} // namespace orvane
