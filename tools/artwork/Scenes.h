#pragma once
// The sample pictures that the system picture folder falls back to.
#include <QImage>

namespace artwork {

// A lake below mountains under an evening sky, computed pixel by pixel so that it reads as a
// photograph: for the JPEG sample.
QImage LakeScene();
// Hot-air balloons over hills: for the bitmap sample.
QImage BalloonScene();
// A sunflower head, 32 x 32 with an alpha channel: for the icon sample.
QImage SunflowerIcon();

} // namespace artwork
