// Choosing the show's folder: the user picks any picture in it with the picture dialog.
#include "main/Main.h"

#include "vcl/PictureWorker.h"

namespace {

constexpr const char* kDialogTitle = "Glowra Screen Saver {Select a folder with your favorite pictures...}";

// The folder part of a chosen file, without a trailing separator except at the root.
std::string FolderOfFile(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Starts both timers when the handler ends, however it ends: a failed choice must not leave the
// show and the countdown stopped for good.
class RestartOnExit {
public:
    RestartOnExit(vcl::TTimer& first, vcl::TTimer& second) : first_(first), second_(second) {}
    ~RestartOnExit()
    {
        first_.SetEnabled(true);
        second_.SetEnabled(true);
    }

private:
    vcl::TTimer& first_;
    vcl::TTimer& second_;
};

} // namespace

void TMainForm::btnFileClick(vcl::TObject*)
{
    DropNextSlide();
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    RestartOnExit restart(*Timer1, *Timer2);
    Label2->SetCaption(kCountdownStart);
    Open1->FileName.clear();
    Open1->InitialDir = PicturePath;
    Open1->Title = kDialogTitle;
    std::exception_ptr failure;
    if (Open1->Execute()) {
        try {
            ShowChosenPicture(Open1->FileName);
        } catch (...) {
            // Reported once the catalogue is consistent again.
            failure = std::current_exception();
        }
    }
    // A walk of the tree under way lists it afresh already.
    if (!File1->Listing()) File1->Update();
    ShuffleList();
    // While a walk lists the tree, the end of the list is not known yet: the walk's end wraps the
    // cursor round.
    const bool listing = File1->Listing();
    if (!RandomCheckBox->Checked() && !Open1->FileName.empty() && !failure) {
        // The show goes on from the picture after the chosen one.
        const int chosen = File1->Items().IndexOf(Open1->FileName.substr(Open1->FileName.rfind('/') + 1));
        SlideIndex = chosen < 0 ? 0 : listing ? chosen + 1 : (chosen + 1) % File1->Items().Count();
    }
    if (SlideIndex >= File1->Items().Count() && !listing) SlideIndex = 0;
    StatusBar->SetPanelText(2, Open1->FileName);
    PrepareNextSlide();
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::ShowChosenPicture(const std::string& file)
{
    const std::string folder = FolderOfFile(file);
    File1->SetDirectory(folder);
    PicturePath = folder;
    std::unique_ptr<vcl::TGraphic> picture = vcl::LoadPictureResponsively(file, SlidePlacement());
    if (!picture) return; // the saver is ending
    ShowPicture(file, std::move(picture));
    CentreImage();
    FrameOrHide();
    if (RandomCheckBox->Checked()) SlideIndex = 0;
}
