// Slide advance and picture layout: the next picture at every tick, centred inside the double
// frame or stretched over the window, and the entries after it on the other monitors when the
// show is on every monitor.
#include "main/Main.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "main/MonitorSlide.h"
#include "main/SlideLayout.h"
#include "platform/Folders.h"
#include "vcl/Guard.h"
#include "vcl/PictureWorker.h"

namespace {

QSize ScreenPixels()
{
    return QSize(vcl::Screen.PixelWidth(), vcl::Screen.PixelHeight());
}

// In the monitor's own pixels, as the picture and its frames are placed. Halves taken separately
// before the subtraction, as the centring has always done it.
int CentreTop(const TSlideView& view, int height)
{
    return view.Screen.height() / 2 - height / 2;
}

int CentreLeft(const TSlideView& view, int width)
{
    return view.Screen.width() / 2 - width / 2;
}

} // namespace

void TMainForm::Timer1Timer(vcl::TObject*)
{
    SetFormStyle(vcl::TFormStyle::fsStayOnTop);
    // A tick that comes while the show still waits for the last tick's picture adds nothing.
    if (slide_.Waiting() || tickWaitsForCatalogue_) return;
    // The walk of the tree carries the tick on once it has listed the entry.
    if (CatalogueWaits()) {
        tickWaitsForCatalogue_ = true;
        return;
    }
    tickEntry_ = SlideIndex;
    // Before the primary's picture, whose failure may leave this call.
    ShowOnOtherMonitorsFrom(SlideIndex);
    if (RandomCheckBox->Checked()) {
        const std::string path = List1->Items()[SlideIndex];
        ShowSlide(path, path);
    } else {
        const std::string name = File1->Items()[SlideIndex];
        ShowSlide(platform::JoinPath(PicturePath, name), platform::JoinPath(File1->Directory(), name));
    }
}

void TMainForm::ShowOnOtherMonitors()
{
    // Monitors come and go while the show runs: the windows follow them.
    const auto follow = [this] { vcl::Guard([this] { FollowMonitors(); }); };
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, Widget(), follow);
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, Widget(), follow);
    FollowMonitors();
}

void TMainForm::FollowMonitors()
{
    // Never over the slide show's own window, which stays where it is when the primary changes,
    // and is moved to the new primary when its monitor goes.
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QScreen* own = Widget()->screen();
    std::vector<std::unique_ptr<TMonitorForm>> had = std::move(otherMonitors_);
    otherMonitors_.clear();
    std::vector<size_t> joined;
    for (QScreen* screen : screens) {
        if (screen == primary || screen == own) continue;
        const auto kept =
            std::find_if(had.begin(), had.end(), [&](const auto& m) { return m && m->Screen() == screen; });
        if (kept != had.end()) {
            otherMonitors_.push_back(std::move(*kept));
            continue;
        }
        otherMonitors_.push_back(std::make_unique<TMonitorForm>(*screen, [this] {
            return TMonitorForm::TOptions{.FillScreen = FillScreen->Checked(), .Frames = Frames->Checked()};
        }));
        joined.push_back(otherMonitors_.size());
    }
    // A monitor that joins shows its entry at once, as if it had been there at the last tick;
    // those after it in the listing move to their new places at the next tick.
    for (const size_t k : joined) ShowOnMonitor(k, tickEntry_);
    // The windows of the monitors gone, or now the slide show's, go with had.
}

void TMainForm::ShowOnOtherMonitorsFrom(int entry)
{
    for (size_t k = 1; k <= otherMonitors_.size(); ++k) ShowOnMonitor(k, entry);
}

void TMainForm::ShowOnMonitor(size_t k, int entry)
{
    const int shown = entry + static_cast<int>(k);
    const std::string path = EntryPath(shown);
    // Each prepares the entry it will show at the next tick, when the cursor moves on by one.
    if (!path.empty()) otherMonitors_[k - 1]->Want(path, EntryPath(shown + 1));
}

std::string TMainForm::EntryPath(int index) const
{
    const bool shuffled = RandomCheckBox->Checked();
    const int count = shuffled ? List1->Items().Count() : File1->Items().Count();
    if (count <= 0) return {};
    // Where a walk under way puts the end of the list is not known yet.
    if (File1->Listing() && (shuffled || index >= count)) return {};
    const int entry = (index % count + count) % count;
    if (shuffled) return List1->Items()[entry];
    return platform::JoinPath(PicturePath, File1->Items()[entry]);
}

void TMainForm::ShowSlide(const std::string& path, const std::string& status)
{
    slide_.Want(path, [this, path, status](vcl::TPictureJob& job) {
        try {
            ShowPicture(path, job.Take());
        } catch (...) {
            // One broken file must not hold the show: it is reported and the next tick moves on.
            AdvanceSlide();
            PrepareNextSlide();
            throw;
        }
        StatusBar->SetPanelText(2, status);
        LayoutPicture();
        AdvanceSlide();
        PrepareNextSlide();
    });
}

vcl::picture::TPlacement SlidePlacementOn(QSize screen, bool fillScreen)
{
    // A picture stretched over the window needs no more pixels than the window has; one shown
    // centred at its own size needs those of the part that falls on the screen, at full size.
    if (fillScreen) return {.fit = screen, .centredOn = std::nullopt};
    return {.fit = std::nullopt, .centredOn = screen};
}

vcl::picture::TPlacement TMainForm::SlidePlacement() const
{
    return SlidePlacementOn(ScreenPixels(), FillScreen->Checked());
}

void TMainForm::ShowPicture(const std::string& path, std::unique_ptr<vcl::TGraphic> picture)
{
    // The picture shown replaces one still waiting to be loaded again for a layout.
    DropRelayout();
    Image1->Picture().Assign(std::move(picture));
    shownPath_ = path;
}

bool TMainForm::ShownPictureFits() const
{
    return PictureServesLayout(Image1->Picture().Graphic(), ScreenPixels(), FillScreen->Checked());
}

bool PictureServesLayout(const vcl::TGraphic* shown, QSize screen, bool fillScreen)
{
    if (!shown) return true;
    const QSize own(shown->Width(), shown->Height());
    // Stretched, the whole picture is seen; centred at its own size, the part on the screen.
    const QRect seen = fillScreen ? QRect(QPoint(0, 0), own) : vcl::picture::CentredPart(own, screen);
    return shown->HeldPart().contains(seen);
}

void TMainForm::RelayoutWhenReady(std::function<void()> layout)
{
    relayout_.Drop();
    if (ShownPictureFits() || shownPath_.empty()) {
        layout();
        return;
    }
    // The pixels held are of another part of the picture than the new layout shows.
    relayout_.Load(
        shownPath_, SlidePlacement(), [this, layout = std::move(layout)](std::unique_ptr<vcl::TGraphic> picture) {
            Image1->Picture().Assign(std::move(picture));
            layout();
        });
}

void TMainForm::DropRelayout()
{
    relayout_.Drop();
}

void TMainForm::ScreenResized()
{
    slide_.PlacementChanged();
    RelayoutWhenReady([this] { LayoutPicture(); });
}

void TMainForm::PrepareNextSlide()
{
    DropNextSlide();
    const int count = File1->Items().Count();
    if (SlideIndex < 0 || SlideIndex >= count) return;
    std::string path;
    if (!RandomCheckBox->Checked()) path = platform::JoinPath(PicturePath, File1->Items()[SlideIndex]);
    else if (SlideIndex < List1->Items().Count()) path = List1->Items()[SlideIndex];
    else return;
    slide_.Prepare(path);
}

bool TMainForm::NextSlideReady() const
{
    return slide_.Ready();
}

bool TMainForm::SlideWaiting() const
{
    return slide_.Waiting() || tickWaitsForCatalogue_;
}

void TMainForm::DropNextSlide()
{
    slide_.Drop();
    tickWaitsForCatalogue_ = false;
}

void TMainForm::AdvanceSlide()
{
    ++SlideIndex;
    // Past the last entry a walk has listed so far, the next is still to come.
    if (SlideIndex >= File1->Items().Count() && !File1->Listing()) SlideIndex = 0;
}

TSlideView TMainForm::View()
{
    return {.Image = *Image1, .InnerFrame = *Bevel1, .OuterFrame = *Bevel2, .Screen = ScreenPixels()};
}

void TMainForm::LayoutPicture()
{
    LayoutSlide(View(), FillScreen->Checked(), Frames->Checked());
}

void TMainForm::FrameOrHide()
{
    FrameSlideOrHide(View(), Frames->Checked());
}

void TMainForm::CentreImage()
{
    CentreSlide(View());
}

void TMainForm::PlaceFrames()
{
    PlaceSlideFrames(View());
}

void LayoutSlide(const TSlideView& view, bool fillScreen, bool frames)
{
    if (fillScreen) {
        view.InnerFrame.Hide();
        view.OuterFrame.Hide();
        view.Image.SetAlign(vcl::TAlign::alClient);
        return;
    }
    view.Image.SetAlign(vcl::TAlign::alNone);
    CentreSlide(view);
    FrameSlideOrHide(view, frames);
}

bool RoomForFrames(const TSlideView& view)
{
    return view.Image.Top() >= kFrameMargin && view.Image.Left() >= kFrameMargin;
}

void FrameSlideOrHide(const TSlideView& view, bool frames)
{
    if (RoomForFrames(view) && frames) {
        PlaceSlideFrames(view);
    } else {
        view.InnerFrame.Hide();
        view.OuterFrame.Hide();
    }
}

void CentreSlide(const TSlideView& view)
{
    view.Image.SetTop(CentreTop(view, view.Image.Height()));
    view.Image.SetLeft(CentreLeft(view, view.Image.Width()));
}

void PlaceSlideFrames(const TSlideView& view)
{
    const int w = view.Image.Width();
    const int h = view.Image.Height();
    const int top = CentreTop(view, h);
    const int left = CentreLeft(view, w);
    vcl::TBevel& inner = view.InnerFrame;
    vcl::TBevel& outer = view.OuterFrame;
    inner.SetLeft(left - 2);
    inner.SetWidth(w + 4);
    inner.SetTop(top - 2);
    inner.SetHeight(h + 4);
    outer.SetLeft(left - 3);
    outer.SetWidth(w + 6);
    outer.SetTop(top - 3);
    outer.SetHeight(h + 6);
    inner.Show();
    outer.Show();
    inner.SetMaxHeight(view.Screen.height());
    inner.SetMaxWidth(view.Screen.width());
    outer.SetMaxHeight(view.Screen.height());
    outer.SetMaxWidth(view.Screen.width());
}

void TMainForm::FillScreenClick(vcl::TObject*)
{
    // The next picture, prepared or waited for, is loaded for the new layout.
    slide_.PlacementChanged();
    for (const std::unique_ptr<TMonitorForm>& monitor : otherMonitors_) monitor->PlacementChanged();
    RelayoutWhenReady([this] { SwitchFillScreen(); });
}

void TMainForm::SwitchFillScreen()
{
    SwitchSlideFill(View(), FillScreen->Checked(), Frames->Checked());
}

void SwitchSlideFill(const TSlideView& view, bool fillScreen, bool frames)
{
    if (fillScreen) {
        view.Image.SetAlign(vcl::TAlign::alClient);
        return;
    }
    view.Image.SetAlign(vcl::TAlign::alNone);
    CentreSlide(view);
    // Unlike a slide's layout, the switch never hides the frame: where the picture leaves no room
    // for it, the bevels stay as they were until the next slide.
    if (RoomForFrames(view) && frames) PlaceSlideFrames(view);
}

void TMainForm::FramesClick(vcl::TObject*)
{
    FrameOrHide();
    for (const std::unique_ptr<TMonitorForm>& monitor : otherMonitors_) monitor->FramesChanged();
}
