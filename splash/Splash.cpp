// The splash window: its description, the random pick at creation and the six seconds on screen.
#include "splash/Splash.h"

#include <cmath>

#include <QEvent>

#include "main/Main.h"
#include "main/Random.h"
#include "platform/Folders.h"
#include "vcl/Guard.h"
#include "vcl/PictureWorker.h"

TSplashScreen* SplashScreen = nullptr;

namespace {

// A window manager may refuse a new window the focus, and without one X11 may never report the
// window active: the splash counts as active once it is on the screen, so that its six seconds
// always start. A later real activation enables the running timer again, which changes nothing.
// Once hidden for good, the splash gives its picture's memory back.
class TActivateWhenShown : public QObject {
public:
    explicit TActivateWhenShown(TSplashScreen* form) : QObject(form->Widget()), form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) vcl::Guard([&] { form_->WindowActivated(); });
        if (event->type() == QEvent::Hide) vcl::Guard([&] { form_->Image->Picture().Clear(); });
        return false;
    }

private:
    TSplashScreen* form_;
};

} // namespace

TSplashScreen::TSplashScreen(vcl::TComponent* owner) : vcl::TForm(owner)
{
    VCL_HANDLER(FormCreate);
    VCL_HANDLER(FormActivate);
    VCL_HANDLER(Timer1Timer);

    LoadDescription(":/forms/Splash.dfm");
    Widget()->installEventFilter(new TActivateWhenShown(this));
}

void TSplashScreen::FormCreate(vcl::TObject*)
{
    const int count = MainForm->File1->Items().Count();
    // A walk of the tree that has listed nothing yet leaves the splash without a picture.
    if (count == 0 && MainForm->File1->Listing()) return;
    // The draw follows those of the shuffles made while the slide-show window was created.
    const int index = count == 0 ? 0 : NextRandom() % count;
    const std::string name = MainForm->File1->Items()[index];
    // Decoded for the frame it is stretched over, not at its own size.
    const double ratio = Image->Widget()->devicePixelRatioF();
    const QSize frame(
        static_cast<int>(std::lround(Image->Width() * ratio)), static_cast<int>(std::lround(Image->Height() * ratio)));
    Image->Picture().Assign(vcl::LoadPictureResponsively(
        platform::JoinPath(MainForm->File1->Directory(), name), {.fit = frame, .centredOn = std::nullopt}));
}

void TSplashScreen::FormActivate(vcl::TObject*)
{
    Timer1->SetEnabled(true);
}

void TSplashScreen::Timer1Timer(vcl::TObject*)
{
    SetModalResult(vcl::mrOk);
}
