#pragma once
// How a slide is laid out on one monitor: the picture centred in its double frame, or stretched
// over the monitor. The slide-show window and the windows on the other monitors share these rules.
#include <QSize>

namespace vcl {
class TBevel;
class TGraphic;
class TImage;
} // namespace vcl

// The controls a slide is drawn with, and the pixels of the monitor it is laid out on.
struct TSlideView {
    vcl::TImage& Image;
    vcl::TBevel& InnerFrame;
    vcl::TBevel& OuterFrame;
    QSize Screen;
};

// The room the frame needs above and left of a centred picture.
inline constexpr int kFrameMargin = 6;

// A new slide's layout: stretched with Fill Screen, else centred and framed where there is room.
void LayoutSlide(const TSlideView& view, bool fillScreen, bool frames);
void CentreSlide(const TSlideView& view);
// Frames the centred picture when it leaves room for them and frames is on; else hides them.
void FrameSlideOrHide(const TSlideView& view, bool frames);
void PlaceSlideFrames(const TSlideView& view);
// Whether a centred picture leaves the frame its room.
bool RoomForFrames(const TSlideView& view);
// Fill Screen switched under the picture shown, which keeps its size until the next slide.
void SwitchSlideFill(const TSlideView& view, bool fillScreen, bool frames);
// Whether the pixels of the picture shown serve the layout on a monitor of this many pixels.
bool PictureServesLayout(const vcl::TGraphic* shown, QSize screen, bool fillScreen);
