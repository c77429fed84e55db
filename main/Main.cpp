// The slide-show window: its description, its creation and its first showing.
#include "main/Main.h"

TMainForm* MainForm = nullptr;
int32_t SlideIndex = 0;
int32_t MouseMoveCount = 0;

TMainForm::TMainForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    Handler("FormCreate", &TMainForm::FormCreate);
    Handler("FormShow", &TMainForm::FormShow);
    Handler("FormClose", &TMainForm::FormClose);
    Handler("FormClick", &TMainForm::FormClick);
    Handler("FormDblClick", &TMainForm::FormDblClick);
    Handler("FormKeyDown", &TMainForm::FormKeyDown);
    Handler("FormMouseMove", &TMainForm::FormMouseMove);
    Handler("Image1MouseMove", &TMainForm::Image1MouseMove);
    Handler("Image1MouseUp", &TMainForm::Image1MouseUp);
    Handler("btnFileClick", &TMainForm::btnFileClick);
    Handler("Image2Click", &TMainForm::Image2Click);
    Handler("RandomCheckBoxClick", &TMainForm::RandomCheckBoxClick);
    Handler("FramesClick", &TMainForm::FramesClick);
    Handler("AutoPlayClick", &TMainForm::AutoPlayClick);
    Handler("FillScreenClick", &TMainForm::FillScreenClick);
    Handler("EditTimeChange", &TMainForm::EditTimeChange);
    Handler("UpDown1Click", &TMainForm::UpDown1Click);
    Handler("Timer1Timer", &TMainForm::Timer1Timer);
    Handler("Timer2Timer", &TMainForm::Timer2Timer);

    LoadDescription(":/forms/Main.dfm");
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
    CentreImage();
}

void TMainForm::FormShow(vcl::TObject*)
{
    if (ConfigMode) OpenControlBarForConfiguration();
    // A window made without the entry's splash (as window tests make it) goes straight on.
    else if (Splash) Splash->ShowModal();
    StartAudioCd();
    Timer1->SetEnabled(true);
}
