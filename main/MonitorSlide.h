#pragma once
// The slide show on a monitor other than the primary: a window of its own over that monitor, with
// a picture and its double frame laid out by the primary's rules. It never ticks by itself: the
// slide-show window's timer tells it which entry to show, and the bar and the status bar stay on
// the primary.
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QScreen>
#include <QSize>

#include "main/SlideLayout.h"
#include "main/SlidePicture.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TMonitorForm : public vcl::TForm {
public:
    // The slide-show window's options now: a picture's layout follows them on every monitor.
    struct TOptions {
        bool FillScreen = false;
        bool Frames = false;
    };
    using TOptionsNow = std::function<TOptions()>;

    // Covers screen with the window, black until the first picture is shown; the window follows
    // the screen's size and place.
    TMonitorForm(QScreen& screen, TOptionsNow options);
    ~TMonitorForm() override;

    VCL_FIELD(vcl::TImage, Image1);
    VCL_FIELD(vcl::TBevel, Bevel1);
    VCL_FIELD(vcl::TBevel, Bevel2);

    // Shows the picture of path once it is decoded for this monitor, and starts on the one after,
    // next. A picture that fails leaves the one shown: the primary's tick reports the failures.
    void Want(const std::string& path, const std::string& next);
    // Fill Screen was switched: the picture on its way is loaded for the new layout, and the one
    // shown is laid out at once as the primary lays out its own, loaded again first when its
    // pixels do not serve the new layout.
    void PlacementChanged();
    // Frames was switched.
    void FramesChanged();

    // A picture this monitor was told to show is still on its way.
    bool Waiting() const { return slide_.Waiting(); }
    // The picture of the next tick is decoded (or has failed) and waits for it.
    bool NextReady() const { return slide_.Ready(); }

    // The monitor's own pixels.
    QSize ScreenPixels() const { return screenPixels_; }
    // The monitor's screen; null once the system has let it go.
    const QScreen* Screen() const { return screen_.data(); }

private:
    TSlideView View();
    // How this monitor's pictures are decoded, for Fill Screen as the box says now.
    vcl::picture::TPlacement Placement() const;
    void ShowPicture(const std::string& path, std::unique_ptr<vcl::TGraphic> picture);
    // The monitor changed its size or place: the window covers it again, and the picture is laid
    // out for it, loaded again first when its pixels do not serve the new size.
    void ScreenChanged();
    // Runs layout now when the picture shown serves the layout the options ask for, otherwise once
    // it has been loaded again for it.
    void RelayoutWhenReady(std::function<void()> layout);

    QPointer<QScreen> screen_;
    QSize screenPixels_;
    TOptionsNow options_;
    TSlidePicture slide_;
    TRelayout relayout_;
    std::string shownPath_;
    std::string nextPath_;
};

// The form's description, among the program's resources.
inline constexpr const char* kMonitorDescription = ":/forms/Monitor.dfm";
