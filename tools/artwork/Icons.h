#pragma once
// The 32 x 32 icons in 16 colours: the logo of the control bar and the program's eye.
#include "tools/artwork/Encoders.h"

namespace artwork {

// A yellow hard hat above a rolled-up paper plan, on a transparent background; with scale pixels
// to each of the 32 x 32 (the copy for scaled screens: 64 x 64 at scale 2).
TIndexedPicture LogoIcon(int scale = 1);
// An open eye, on a transparent background.
TIndexedPicture EyeIcon();

} // namespace artwork
