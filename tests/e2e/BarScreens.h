#pragma once
// What the control bar and the status bar look like on the test screen, and where their controls
// are, as the bar tests and the dismissal tests read them; and the barriers those tests put behind
// input that shows nothing of its own.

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

// The control bar as its controls show it, without the countdown, which changes by itself.
inline Image Controls(const Image& screen)
{
    Image controls = Cut(screen, kBarStrip);
    for (int y = kCountdown.top; y < kCountdown.top + kCountdown.height; ++y) {
        for (int x = kCountdown.left; x < kCountdown.left + kCountdown.width; ++x) controls.SetPixel(x, y, kBlack);
    }
    return controls;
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

} // namespace e2e::bar

namespace e2e {

// X delivers input and glowra handles it in order, so once the effect of a later input shows on
// screen, every event before it has been handled, and glowra still runs. These barriers make such
// an effect where the input under test shows nothing of its own (moves, keys the bar swallows) or
// nothing new (a double click that must leave the bars as they were).
class BarTest : public GlowraTest {
protected:
    // With the bars up. Tab, the one key that never ends the saver, moves the keyboard focus along
    // the bar's controls, where it shows; true once it has, with the bars still up.
    bool TabBarrier()
    {
        Image before;
        const auto barUp = [&](Image& strips) {
            strips = bar::GrabStrips(X());
            return bar::StateOf(strips) == bar::State::Shown;
        };
        if (!PollUntil([&] { return barUp(before); }, 10s, 5ms) || !Key("Tab")) return false;
        Image now;
        return PollUntil([&] { return barUp(now) && bar::Controls(now) != bar::Controls(before); }, 10s, 5ms);
    }

    // With the bars down and the pointer resting on the bare margin, away from where the bars come.
    // A click shows the bars, and the other button hides them again: never a double click with the
    // left one, and no move is made, nor made up for a bar appearing under the pointer. True once
    // both have shown.
    bool ToggleBarrier()
    {
        return Click(1) && bar::WaitForState(X(), bar::State::Shown) == bar::State::Shown && Click(3)
               && bar::WaitForState(X(), bar::State::Hidden) == bar::State::Hidden;
    }
};

} // namespace e2e
