#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The product's pictures, each drawn from code at its fixed size.
namespace orvane::artwork {

// Main dialog header, right part (bitmap 145): the wordmark and the disk emblem. 390 x 72.
QImage DrawRaidBanner();

// One step picture of the main dialog's header, left part. 336 x 72; its background joins
// the banner's.
struct PaneSpec {
    QString fileName; // as installed: "pane1a.bmp"
    int step;         // 1..kPaneSteps
    QString title;
    QString subtitle;
};
inline constexpr int kPaneSteps = 5;
QList<PaneSpec> PaneSpecs();
QImage DrawPane(const PaneSpec& pane);

// Copy progress dialog background (bitmap 152): 426 x 361.
QImage DrawCopyBackground();

// Application icon (icon 128) at size x size.
QImage DrawAppIcon(int size);
// Start button icon (icon 143): 32 x 32, a "go" arrow.
QImage DrawStartIcon();
// Exit button icon (icon 144): 24 x 24, a door with a leaving arrow.
QImage DrawExitIcon();

// Setup's splash picture (bitmap 157): 305 x 255.
QImage DrawSetupSplash();
// Setup's progress screen header (bitmap 158): 347 x 87.
QImage DrawSetupBanner();

// The copy animation ("MOTION.avi"): frames of 36 x 36 in Format_Indexed8, all indexing the
// first frame's colour table, shown every kMotionFrameMs milliseconds. Empty if the drawing
// ever used more than 256 colours.
inline constexpr int kMotionFrameMs = 90;
QList<QImage> DrawMotionFrames();

} // namespace orvane::artwork
