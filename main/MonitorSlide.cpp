// A monitor's own slide: decoded for that monitor, laid out as the primary lays out its own.
#include "main/MonitorSlide.h"

#include <QScreen>

#include "main/Covers.h"
#include "main/Main.h"
#include "vcl/Exceptions.h"
#include "vcl/Guard.h"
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
      screen_(&screen),
      screenPixels_(PixelsOf(screen)),
      options_(std::move(options)),
      slide_([this] { return Placement(); })
{
    LoadDescription(kMonitorDescription);
    Image1->SetInScreenPixels(true);
    Bevel1->SetInScreenPixels(true);
    Bevel2->SetInScreenPixels(true);
    Bevel1->Hide();
    Bevel2->Hide();
    CoverScreen(*Widget(), screen);
    QObject::connect(&screen, &QScreen::geometryChanged, Widget(), [this] { vcl::Guard([this] { ScreenChanged(); }); });
}

TMonitorForm::~TMonitorForm() = default;

void TMonitorForm::Want(const std::string& path, const std::string& next)
{
    nextPath_ = next;
    slide_.Want(path, [this, path](vcl::TPictureJob& job) {
        try {
            ShowPicture(path, job.Take());
        } catch (const vcl::Exception&) {
            // The same file fails on the primary, whose tick reports it; one box is enough, and
            // this monitor keeps the picture it shows until the next tick.
            return;
        }
        const TOptions options = options_();
        LayoutSlide(View(), options.FillScreen, options.Frames);
        if (!nextPath_.empty()) slide_.Prepare(nextPath_);
    });
}

void TMonitorForm::PlacementChanged()
{
    // The next picture, prepared or waited for, is loaded for the new layout; the one shown is
    // switched now, as the primary switches its own, whether or not another is on its way.
    slide_.PlacementChanged();
    RelayoutWhenReady([this] {
        const TOptions options = options_();
        SwitchSlideFill(View(), options.FillScreen, options.Frames);
    });
}

void TMonitorForm::ScreenChanged()
{
    if (!screen_) return;
    screenPixels_ = PixelsOf(*screen_);
    // Without a window manager only the geometry places the window.
    Widget()->setGeometry(screen_->geometry());
    slide_.PlacementChanged();
    RelayoutWhenReady([this] {
        const TOptions options = options_();
        LayoutSlide(View(), options.FillScreen, options.Frames);
    });
}

void TMonitorForm::RelayoutWhenReady(std::function<void()> layout)
{
    relayout_.Drop();
    if (shownPath_.empty() || PictureServesLayout(Image1->Picture().Graphic(), screenPixels_, options_().FillScreen)) {
        layout();
        return;
    }
    // Loaded again for the new layout, the old one staying until its pixels are there.
    relayout_.Load(shownPath_, Placement(), [this, layout = std::move(layout)](std::unique_ptr<vcl::TGraphic> picture) {
        Image1->Picture().Assign(std::move(picture));
        layout();
    });
}

void TMonitorForm::ShowPicture(const std::string& path, std::unique_ptr<vcl::TGraphic> picture)
{
    // The picture shown replaces one still waiting to be loaded again for a layout.
    relayout_.Drop();
    Image1->Picture().Assign(std::move(picture));
    shownPath_ = path;
}

vcl::picture::TPlacement TMonitorForm::Placement() const
{
    return SlidePlacementOn(screenPixels_, options_().FillScreen);
}

void TMonitorForm::FramesChanged()
{
    FrameSlideOrHide(View(), options_().Frames);
}

TSlideView TMonitorForm::View()
{
    return {.Image = *Image1, .InnerFrame = *Bevel1, .OuterFrame = *Bevel2, .Screen = screenPixels_};
}
