#pragma once
// Black windows over every screen but the primary one, which the slide show covers itself.
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

// Puts window over the whole of screen, frameless and on top, black under its content, without
// the pointer and without taking the focus.
void CoverScreen(QWidget& window, QScreen& screen);

class TScreenCovers {
public:
    // Shows a cover on each screen other than the primary, without the pointer and without taking
    // the focus; they stay until destroyed. With --every-monitor, has the slide-show window
    // show its slides there instead, and holds no cover.
    TScreenCovers();
    ~TScreenCovers();
    TScreenCovers(const TScreenCovers&) = delete;
    TScreenCovers& operator=(const TScreenCovers&) = delete;

    size_t Count() const { return covers_.size(); }

private:
    std::vector<std::unique_ptr<QWidget>> covers_;
};

// Puts up the covers when window is first shown: the splash before it stands over the desktop as
// it was, on every monitor. The covers stay until covers is reset or destroyed.
void CoverOtherScreensWhenShown(QWidget& window, std::optional<TScreenCovers>& covers);
