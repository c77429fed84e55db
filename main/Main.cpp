// The slide-show window: its description, its creation and its first showing.
#include "main/Main.h"

#include "main/MonitorSlide.h"

TMainForm* MainForm = nullptr;
int32_t SlideIndex = 0;
int32_t MouseMoveCount = 0;

TMainForm::TMainForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    VCL_HANDLER(FormCreate);
    VCL_HANDLER(FormShow);
    VCL_HANDLER(FormClose);
    VCL_HANDLER(FormClick);
    VCL_HANDLER(FormDblClick);
    VCL_HANDLER(FormKeyDown);
    VCL_HANDLER(FormMouseMove);
    VCL_HANDLER(Image1MouseMove);
    VCL_HANDLER(Image1MouseUp);
    VCL_HANDLER(btnFileClick);
    VCL_HANDLER(Image2Click);
    VCL_HANDLER(RandomCheckBoxClick);
    VCL_HANDLER(FramesClick);
    VCL_HANDLER(AutoPlayClick);
    VCL_HANDLER(FillScreenClick);
    VCL_HANDLER(EditTimeChange);
    VCL_HANDLER(UpDown1Click);
    VCL_HANDLER(Timer1Timer);
    VCL_HANDLER(Timer2Timer);
    VCL_HANDLER(File1Listed);

    LoadDescription(kMainDescription);
    // On a scaled screen the bar grows with the scale, but a picture at its own size still covers
    // its own number of pixels and its frames stay one pixel wide.
    Image1->SetInScreenPixels(true);
    Bevel1->SetInScreenPixels(true);
    Bevel2->SetInScreenPixels(true);
    PicturePath.clear();
}

TMainForm::~TMainForm()
{
    // Nothing is laid out for a window that has gone.
    DropRelayout();
}

void TMainForm::FormCreate(vcl::TObject*)
{
    ReadPathSetting();
    ResolveStartFolder();
    ShuffleList();
    ReadSettingsAfterPath();
    Timer1Timer(this);
    // The first picture may still be decoding: it is centred once more when it is shown.
    slide_.ThenOnceShown([this] { CentreImage(); });
}

void TMainForm::FormShow(vcl::TObject*)
{
    if (ConfigMode) OpenControlBarForConfiguration();
    // A window made without the entry's splash (as window tests make it) goes straight on.
    else if (Splash) Splash->ShowModal();
    StartAudioCd();
    Timer1->SetEnabled(true);
}
