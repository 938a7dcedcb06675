#include "AviClip.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

// Chunk headers: a four-character code and a little-endian 32-bit body size; bodies are padded
// to an even length. A list chunk ('RIFF', 'LIST') starts its body with a four-character type.
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih (main header), LIST 'strl' per stream: strh (stream header),
//                  strf (for video: BITMAPINFOHEADER and palette)
//     LIST 'movi'  '00dc' / '00db' frame chunks of stream 0, possibly grouped in LIST 'rec '
//     idx1         (optional index; not needed)

constexpr qsizetype kChunkHeader = 8;
constexpr qsizetype kBitmapInfoHeader = 40;
constexpr qsizetype kStreamHeaderMin = 28; // up to and including dwRate

bool IsCode(const QByteArray& b, qsizetype at, const char* code) {
    return std::memcmp(b.constData() + at, code, 4) == 0;
}

std::uint32_t U32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t I32(const QByteArray& b, qsizetype at) {
    return static_cast<std::int32_t>(U32(b, at));
}

// One chunk as found: header offset, body offset and the body size present in the file.
struct Chunk {
    qsizetype header;
    qsizetype body;
    qsizetype size;
    bool complete; // the whole declared body lies within the walked range
};

// Calls visit(chunk) for each chunk in [begin, end). A chunk whose declared body runs past
// end is visited with the part present (complete = false) and ends the walk.
template <typename Visit>
void ForEachChunk(const QByteArray& b, qsizetype begin, qsizetype end, Visit visit) {
    qsizetype at = begin;
    while (end - at >= kChunkHeader) {
        const qint64 declared = U32(b, at + 4);
        const qsizetype body = at + kChunkHeader;
        const bool complete = declared <= end - body;
        visit(Chunk{at, body, complete ? static_cast<qsizetype>(declared) : end - body, complete});
        if (!complete) {
            return;
        }
        at = body + static_cast<qsizetype>(declared) + (declared & 1);
    }
}

bool IsList(const QByteArray& b, const Chunk& c, const char* type) {
    return IsCode(b, c.header, "LIST") && c.size >= 4 && IsCode(b, c.body, type);
}

struct StreamInfo {
    bool isVideo = false;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::optional<AviVideoFormat> format;
};

std::optional<AviVideoFormat> ParseBitmapInfo(const QByteArray& b, const Chunk& c) {
    if (!c.complete || c.size < kBitmapInfoHeader) {
        return std::nullopt;
    }
    const std::uint32_t headerSize = U32(b, c.body);
    if (headerSize < kBitmapInfoHeader || headerSize > static_cast<std::uint32_t>(c.size)) {
        return std::nullopt;
    }
    const qint64 width = I32(b, c.body + 4);
    const qint64 height = I32(b, c.body + 8);
    AviVideoFormat format;
    format.bitCount = U16(b, c.body + 14);
    format.compression = U32(b, c.body + 16);
    if (width < 1 || width > AviClip::kMaxSide || height == 0 ||
        std::abs(height) > AviClip::kMaxSide) {
        return std::nullopt;
    }
    const bool rgb = format.compression == AviVideoFormat::kRgb;
    const bool rle8 = format.compression == AviVideoFormat::kRle8;
    if (!((format.bitCount == 8 && (rgb || rle8)) || (format.bitCount == 24 && rgb))) {
        return std::nullopt;
    }
    format.topDown = height < 0;
    if (format.topDown && !rgb) {
        return std::nullopt; // compressed bitmaps are always stored bottom-up
    }
    format.size = QSize(static_cast<int>(width), static_cast<int>(std::abs(height)));
    if (format.bitCount == 8) {
        const std::uint32_t used = U32(b, c.body + 32);
        const qsizetype wanted = used == 0 ? 256 : std::min<std::uint32_t>(used, 256);
        const qsizetype present = (c.size - headerSize) / 4;
        format.palette.fill(qRgb(0, 0, 0), 256);
        for (qsizetype i = 0; i < std::min(wanted, present); ++i) {
            const qsizetype at = c.body + headerSize + 4 * i; // RGBQUAD: blue, green, red, 0
            const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
            format.palette[i] = qRgb(p[2], p[1], p[0]);
        }
    }
    return format;
}

StreamInfo ParseStreamList(const QByteArray& b, const Chunk& list) {
    StreamInfo info;
    ForEachChunk(b, list.body + 4, list.body + list.size, [&](const Chunk& c) {
        if (IsCode(b, c.header, "strh") && c.complete && c.size >= kStreamHeaderMin) {
            info.isVideo = IsCode(b, c.body, "vids");
            info.scale = U32(b, c.body + 20);
            info.rate = U32(b, c.body + 24);
        } else if (IsCode(b, c.header, "strf") && info.isVideo) {
            info.format = ParseBitmapInfo(b, c);
        }
    });
    return info;
}

} // namespace

std::optional<AviClip> AviClip::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    return Parse(file.readAll());
}

std::optional<AviClip> AviClip::Parse(QByteArray bytes) {
    const QByteArray& b = bytes;
    if (b.size() < 12 || !IsCode(b, 0, "RIFF") || !IsCode(b, 8, "AVI ")) {
        return std::nullopt;
    }
    const qsizetype riffEnd = std::min<qint64>(kChunkHeader + qint64(U32(b, 4)), b.size());

    std::uint32_t microSecPerFrame = 0;
    std::optional<StreamInfo> video;
    int videoIndex = -1;
    std::optional<Chunk> movi;
    ForEachChunk(b, 12, riffEnd, [&](const Chunk& top) {
        if (IsList(b, top, "hdrl")) {
            int streamIndex = 0;
            ForEachChunk(b, top.body + 4, top.body + top.size, [&](const Chunk& c) {
                if (IsCode(b, c.header, "avih") && c.complete && c.size >= 4) {
                    microSecPerFrame = U32(b, c.body);
                } else if (IsList(b, c, "strl")) {
                    StreamInfo info = ParseStreamList(b, c);
                    if (info.isVideo && !video) {
                        video = info;
                        videoIndex = streamIndex;
                    }
                    ++streamIndex;
                }
            });
        } else if (IsList(b, top, "movi") && !movi) {
            movi = top;
        }
    });
    if (!video || !video->format || !movi || videoIndex > 99) {
        return std::nullopt;
    }

    AviClip clip;
    clip.format = *video->format;
    // Frame chunks of the video stream: two digits of its index, then 'db' or 'dc'.
    const char digits[2] = {char('0' + videoIndex / 10), char('0' + videoIndex % 10)};
    auto isFrame = [&](const Chunk& c) {
        const char* id = b.constData() + c.header;
        return id[0] == digits[0] && id[1] == digits[1] && id[2] == 'd' &&
               (id[3] == 'b' || id[3] == 'c');
    };
    auto collect = [&](auto& self, qsizetype begin, qsizetype end) -> void {
        ForEachChunk(b, begin, end, [&](const Chunk& c) {
            if (IsList(b, c, "rec ")) {
                self(self, c.body + 4, c.body + c.size);
            } else if (c.complete && isFrame(c)) {
                clip.frames.push_back(Span{c.body, c.size});
            }
        });
    };
    collect(collect, movi->body + 4, movi->body + movi->size);
    if (clip.frames.empty()) {
        return std::nullopt;
    }

    using std::chrono::microseconds;
    microseconds interval(100000);
    if (microSecPerFrame > 0) {
        interval = microseconds(microSecPerFrame);
    } else if (video->rate > 0 && video->scale > 0) {
        interval = microseconds(qint64(1000000.0 * video->scale / video->rate));
    }
    clip.interval = std::clamp(interval, microseconds(10000), microseconds(10000000));
    clip.bytes = std::move(bytes);
    return clip;
}

QByteArrayView AviClip::FrameData(int i) const {
    const Span& span = frames.at(static_cast<std::size_t>(i));
    return QByteArrayView(bytes.constData() + span.offset, span.size);
}

} // namespace orvane
