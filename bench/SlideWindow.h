#pragma once
// The slide-show window as the program builds it, on Qt's offscreen platform, for timing one slide:
// the application object, the window created from a settings store and shown, and the slide step.
#include <filesystem>
#include <memory>
#include <string>

#include "bench/Support.h"
#include "vcl/Application.h"

namespace vcl {
class TApplication;
}

namespace bench {

// The application object, its exception display writing to stderr instead of opening a box.
class TBenchApplication {
public:
    TBenchApplication();
    ~TBenchApplication();
    TBenchApplication(const TBenchApplication&) = delete;
    TBenchApplication& operator=(const TBenchApplication&) = delete;
    int ShownErrors() const { return shownErrors_; }

private:
    int argc_ = 1;
    char name_[7] = "glowra";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<vcl::TApplication> application_;
    int shownErrors_ = 0;
};

// Creates MainForm on folder (listing order, double frame, centred or filling the screen), shows it
// and waits until its window is exposed. The timers are stopped: the program drives the slides.
void CreateSlideWindow(const Home& home, const std::filesystem::path& folder, bool fillScreen);
void DestroySlideWindow();

// One slide as the timer shows it, then painted at once: decode, layout, paint.
void ShowNextSlide();
// Cancels the picture prepared for the next slide, so that the next slide decodes it anew.
void DropPreparedSlide();
// Waits until the next slide's picture has been prepared in the background.
void WaitForPreparedSlide();

// Sets Fill Screen on or off and waits until the window has the new layout (a picture held for
// another layout is loaded again for it first), then paints: the time that took, in ms.
double SwitchFillScreen(bool on);

// Handles the waiting messages (outside any timing).
void Pump();

// How many times the picture control has painted since the window was created.
int PicturePaints();

// Where the picture sits and how big it is, for the report.
std::string PictureLayout();

// Whether the window's centre pixel is the picture's (not the black background), read back
// from what the window shows.
bool PictureOnScreen();

} // namespace bench
