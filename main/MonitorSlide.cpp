// A monitor's own slide: decoded for that monitor, laid out as the primary lays out its own.
#include "main/MonitorSlide.h"

#include <QScreen>

#include "main/Covers.h"
#include "main/Main.h"
#include "vcl/Exceptions.h"
#include "vcl/PictureWorker.h"

namespace {

QSize PixelsOf(const QScreen& screen)
{
    const QRect geometry = screen.geometry();
    return QSize(
        qRound(geometry.width() * screen.devicePixelRatio()), qRound(geometry.height() * screen.devicePixelRatio()));
}

} // namespace

TMonitorForm::TMonitorForm(QScreen& screen, TOptionsNow options)
    : vcl::TForm(nullptr),
      screenPixels_(PixelsOf(screen)),
      options_(std::move(options)),
      slide_([this] { return SlidePlacementOn(screenPixels_, options_().FillScreen); })
{
    LoadDescription(kMonitorDescription);
    Image1->SetInScreenPixels(true);
    Bevel1->SetInScreenPixels(true);
    Bevel2->SetInScreenPixels(true);
    Bevel1->Hide();
    Bevel2->Hide();
    CoverScreen(*Widget(), screen);
}

TMonitorForm::~TMonitorForm() = default;

void TMonitorForm::Want(const std::string& path, const std::string& next)
{
    nextPath_ = next;
    ShowPicture(path, [this] {
        const TOptions options = options_();
        LayoutSlide(View(), options.FillScreen, options.Frames);
    });
}

void TMonitorForm::PlacementChanged()
{
    // A tick under way brings its picture decoded and laid out for the new layout.
    if (slide_.Waiting()) {
        slide_.PlacementChanged();
        return;
    }
    const auto switchFill = [this] {
        const TOptions options = options_();
        SwitchSlideFill(View(), options.FillScreen, options.Frames);
    };
    if (shownPath_.empty() || PictureServesLayout(Image1->Picture().Graphic(), screenPixels_, options_().FillScreen)) {
        switchFill();
        return;
    }
    // Loaded again for the new layout, the old one staying until its pixels are there.
    ShowPicture(shownPath_, switchFill);
}

void TMonitorForm::ShowPicture(const std::string& path, std::function<void()> layout)
{
    slide_.Want(path, [this, path, layout = std::move(layout)](vcl::TPictureJob& job) {
        try {
            Image1->Picture().Assign(job.Take());
        } catch (const vcl::Exception&) {
            // The same file fails on the primary, whose tick reports it; one box is enough, and
            // this monitor keeps its picture and its layout until the next tick.
            return;
        }
        shownPath_ = path;
        layout();
        if (!nextPath_.empty()) slide_.Prepare(nextPath_);
    });
}

void TMonitorForm::FramesChanged()
{
    FrameSlideOrHide(View(), options_().Frames);
}

TSlideView TMonitorForm::View()
{
    return {.Image = *Image1, .InnerFrame = *Bevel1, .OuterFrame = *Bevel2, .Screen = screenPixels_};
}
