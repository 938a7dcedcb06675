/*
 * Builds the disabled look of an image by reducing it to a two-valued mask, then painting that
 * mask twice in solid colours.
 */
#include "Emboss.h"

#include <QPainter>

namespace orvane {

namespace {

// EmbossMask's thresholds: alpha from 128 counts as opaque, gray from 192 as light.
constexpr int kOpaqueFrom = 128;
constexpr int kLightFrom = 192;

// The mask in one solid colour.
QImage Tinted(const QImage& mask, const QColor& colour) {
    QImage tinted = mask;
    QPainter painter(&tinted);
    // SourceIn keeps the mask's alpha and takes the fill colour, so transparent pixels stay
    // transparent and opaque ones become the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), colour);
    return tinted;
}

} // namespace

QImage EmbossMask(const QImage& image) {
    // Converting to ARGB32 lets each scan line be read as QRgb values, whatever format the input
    // has.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
    // Carrying the device pixel ratio over keeps the mask and its tinted copies at the image's
    // logical size.
    mask.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            const bool dark = qAlpha(p) >= kOpaqueFrom && qGray(p) < kLightFrom;
            // In premultiplied format, all ones is opaque white and zero is fully transparent.
            out[x] = dark ? 0xffffffffu : 0u;
        }
    }
    return mask;
}

void PaintEmbossed(QPainter& painter, const QPoint& topLeft, const QImage& image,
                   const QColor& highlight, const QColor& shadow) {
    const QImage mask = EmbossMask(image);
    painter.drawImage(topLeft + QPoint(1, 1), Tinted(mask, highlight));
    painter.drawImage(topLeft, Tinted(mask, shadow));
}

} // namespace orvane
