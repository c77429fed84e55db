// Slide advance and picture layout: the next picture at every tick, centred inside the double
// frame or stretched over the window.
#include "main/Main.h"
#include "platform/Folders.h"

namespace {

// Halves taken separately before the subtraction, as the centring has always done it.
int CentreTop(int height)
{
    return vcl::Screen.Height() / 2 - height / 2;
}

int CentreLeft(int width)
{
    return vcl::Screen.Width() / 2 - width / 2;
}

} // namespace

void TMainForm::Timer1Timer(vcl::TObject*)
{
    SetFormStyle(vcl::TFormStyle::fsStayOnTop);
    if (RandomCheckBox->Checked()) {
        const std::string path = List1->Items()[SlideIndex];
        LoadSlide(path);
        StatusBar->SetPanelText(2, path);
    } else {
        const std::string name = File1->Items()[SlideIndex];
        LoadSlide(platform::JoinPath(PicturePath, name));
        StatusBar->SetPanelText(2, platform::JoinPath(File1->Directory(), name));
    }
    LayoutPicture();
    AdvanceSlide();
}

void TMainForm::LoadSlide(const std::string& path)
{
    try {
        Image1->Picture().LoadFromFile(path);
    } catch (...) {
        // One broken file must not hold the show: it is reported and the next tick moves on.
        AdvanceSlide();
        throw;
    }
}

void TMainForm::AdvanceSlide()
{
    ++SlideIndex;
    if (SlideIndex >= File1->Items().Count()) SlideIndex = 0;
}

void TMainForm::LayoutPicture()
{
    if (FillScreen->Checked()) {
        Bevel1->Hide();
        Bevel2->Hide();
        Image1->SetAlign(vcl::TAlign::alClient);
        return;
    }
    Image1->SetAlign(vcl::TAlign::alNone);
    CentreImage();
    FrameOrHide();
}

void TMainForm::FrameOrHide()
{
    if (Image1->Top() >= kFrameMargin && Image1->Left() >= kFrameMargin && Frames->Checked()) {
        PlaceFrames();
    } else {
        Bevel1->Hide();
        Bevel2->Hide();
    }
}

void TMainForm::CentreImage()
{
    Image1->SetTop(CentreTop(Image1->Height()));
    Image1->SetLeft(CentreLeft(Image1->Width()));
}

void TMainForm::PlaceFrames()
{
    const int w = Image1->Width();
    const int h = Image1->Height();
    const int top = CentreTop(h);
    const int left = CentreLeft(w);
    Bevel1->SetLeft(left - 2);
    Bevel1->SetWidth(w + 4);
    Bevel1->SetTop(top - 2);
    Bevel1->SetHeight(h + 4);
    Bevel2->SetLeft(left - 3);
    Bevel2->SetWidth(w + 6);
    Bevel2->SetTop(top - 3);
    Bevel2->SetHeight(h + 6);
    Bevel1->Show();
    Bevel2->Show();
    Bevel1->SetMaxHeight(vcl::Screen.Height());
    Bevel1->SetMaxWidth(vcl::Screen.Width());
    Bevel2->SetMaxHeight(vcl::Screen.Height());
    Bevel2->SetMaxWidth(vcl::Screen.Width());
}

void TMainForm::FillScreenClick(vcl::TObject*)
{
    if (FillScreen->Checked()) {
        Image1->SetAlign(vcl::TAlign::alClient);
        return;
    }
    Image1->SetAlign(vcl::TAlign::alNone);
    CentreImage();
    if (Image1->Top() >= kFrameMargin && Image1->Left() >= kFrameMargin && Frames->Checked()) PlaceFrames();
}

void TMainForm::FramesClick(vcl::TObject*)
{
    FrameOrHide();
}
