#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

class QPainter;

namespace orvane {

// The disabled look of an image: its dark, opaque pixels form a mask that is drawn once one
// pixel right and down in the highlight colour and then in place in the shadow colour, so the
// shape looks pressed into the surface. Light pixels (white arrows, glints) and transparent
// ones drop out and let the highlight copy or the background show.

// The mask of an image: opaque white where a pixel is at least half opaque and darker than
// light grey (luma below 192), transparent elsewhere. Format ARGB32 premultiplied.
QImage EmbossMask(const QImage& image);

// Draws the embossed form of `image` with its top-left corner at `topLeft`.
void PaintEmbossed(QPainter& painter, const QPoint& topLeft, const QImage& image,
                   const QColor& highlight, const QColor& shadow);

} // namespace orvane
