#pragma once
// What the control bar and the status bar look like on the test screen, and where their controls
// are, as the bar tests and the dismissal tests read them.

#include "tests/e2e/Harness.h"

namespace e2e::bar {

// The control bar runs along the top, the status bar along the bottom, both over the full width.
constexpr Rect kBarStrip{0, 0, XServer::kWidth, 31};
constexpr Rect kStatusStrip{0, XServer::kHeight - 19, XServer::kWidth, 19};
// One line under the bar and one over the status bar: black whether the bars are up or not.
constexpr Rect kBelowBar{0, 31, XServer::kWidth, 1};
constexpr Rect kAboveStatus{0, XServer::kHeight - 20, XServer::kWidth, 1};

// Where to click or point on the bar, in screen coordinates.
constexpr int kBarY = 15;
constexpr int kFileButtonX = 26;
constexpr int kUpArrowX = 88, kUpArrowY = 10;
constexpr int kLogoX = 611;
// The bar's bare background, right of its last control.
constexpr int kBackgroundX = 800;

// The countdown label and the inside of the delay box (without its frame).
constexpr Rect kCountdown{97, 5, 20, 21};
constexpr Rect kDelayText{56, 8, 23, 14};

enum class State { Hidden, Shown, Between };

inline int BlackPixels(const Image& screen, const Rect& area)
{
    int count = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) count += screen.Pixel(x, y) == kBlack;
    }
    return count;
}

// A strip is covered when most of it is not black: the bars' text is black too, in the crisp face
// the forms draw with, but it fills well under a quarter of a strip; a bar half painted does not.
inline bool Covered(const Image& screen, const Rect& strip)
{
    return BlackPixels(screen, strip) * 4 < strip.width * strip.height;
}

// Both bars up, both down, or anything else (a repaint half done, one bar without the other).
inline State StateOf(const Image& screen)
{
    const bool bar = Covered(screen, kBarStrip);
    const bool status = Covered(screen, kStatusStrip);
    if (bar && status && screen.IsSolid(kBelowBar, kBlack) && screen.IsSolid(kAboveStatus, kBlack)) return State::Shown;
    if (screen.IsSolid(kBarStrip, kBlack) && screen.IsSolid(kStatusStrip, kBlack)) return State::Hidden;
    return State::Between;
}

// A screen that holds only the strips StateOf reads, black elsewhere: a full grab takes some 80 ms,
// the strips alone about one, which is what it takes to catch a bar that shows only briefly.
inline Image GrabStrips(const XServer& x)
{
    Image screen(XServer::kWidth, XServer::kHeight);
    for (const Rect& strip : {Rect{0, 0, XServer::kWidth, kBelowBar.top + 1},
             Rect{0, kAboveStatus.top, XServer::kWidth, XServer::kHeight - kAboveStatus.top}}) {
        const Image part = x.GrabArea(strip);
        for (int y = 0; y < strip.height; ++y) {
            for (int x0 = 0; x0 < strip.width; ++x0) screen.SetPixel(x0, strip.top + y, part.Pixel(x0, y));
        }
    }
    return screen;
}

// Watches the strips until the bars are in state wanted or timeout passes; the state last seen.
inline State WaitForState(const XServer& x, State wanted, Millis timeout = 3s)
{
    State seen = State::Between;
    PollUntil(
        [&] {
            seen = StateOf(GrabStrips(x));
            return seen == wanted;
        },
        timeout, 5ms);
    return seen;
}

// The picture at its centred place, at its own size: what must stay on screen whatever the bars do.
inline bool ShowsPictureAt(const Image& screen, const SolidPicture& picture)
{
    return screen.IsSolid(CentredPlace(screen.Width(), screen.Height(), picture.width, picture.height), picture.colour);
}

// Part of a screen, for comparing what a control shows at two moments.
inline Image Cut(const Image& screen, const Rect& area)
{
    Image part(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) part.SetPixel(x, y, screen.Pixel(area.left + x, area.top + y));
    }
    return part;
}

inline bool SamePixels(const Image& a, const Image& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
        }
    }
    return true;
}

// The first column of area, counted from its left, that holds a dark text pixel; -1 when none.
inline int FirstInkColumn(const Image& screen, const Rect& area)
{
    for (int x = area.left; x < area.left + area.width; ++x) {
        for (int y = area.top; y < area.top + area.height; ++y) {
            const Rgb p = screen.Pixel(x, y);
            if (p.r + p.g + p.b < 300) return x - area.left;
        }
    }
    return -1;
}

}  // namespace e2e::bar
