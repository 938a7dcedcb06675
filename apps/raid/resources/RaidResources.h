#pragma once

// raid's pictures and icons, compiled in from the generated artwork:
//
//   ":/raid/bitmap145.png"     main dialog banner, 390 x 72
//   ":/raid/bitmap152.bmp"     copy progress dialog background, 426 x 361, 24-bit
//   ":/raid/icon128.png"       application icon, 32 x 32 (":/raid/icon128-256.png": 256 x 256)
//   ":/raid/icon143.png"       Start button icon, 32 x 32
//   ":/raid/icon144.png"       Exit button icon, 24 x 24
//
// Linking orvane_raid_resources registers them before main(); nothing needs calling.
namespace orvane {

// True when the pictures above are reachable (for a start-up self-check or a test).
bool RaidResourcesPresent();

} // namespace orvane
