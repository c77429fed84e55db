#pragma once
// The slide-show window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include "main/SlideLayout.h"
#include "main/SlidePicture.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/FileCtrl.h"
#include "vcl/Forms.h"
#include "vcl/MPlayer.h"
#include "vcl/StdCtrls.h"
#include "vcl/picture/DecodeOptions.h"

namespace vcl {
class TPictureJob;
}
class TMonitorForm;

class TMainForm : public vcl::TForm {
public:
    explicit TMainForm(vcl::TComponent* owner);
    ~TMainForm() override;

    VCL_FIELD(vcl::TFileListBox, File1); // the catalogue: the picture folder's listing, in sorted order
    VCL_FIELD(vcl::TOpenPictureDialog, Open1); // the picture dialog through which the user picks the show's folder
    VCL_FIELD(vcl::TPanel, Panel1); // the control bar along the top, hidden until a click
    VCL_FIELD(vcl::TSpeedButton, btnFile);
    VCL_FIELD(vcl::TImage, Image1); // the picture shown
    VCL_FIELD(vcl::TTimer, Timer1); // the slide delay: each tick shows the next picture
    VCL_FIELD(vcl::TTimer, Timer2); // the bar's one-second clock: the time shown, and the countdown
    VCL_FIELD(vcl::TCheckBox, RandomCheckBox);
    VCL_FIELD(vcl::TListBox, List1); // the shuffled play list: full paths, in the order a shuffled show plays them
    VCL_FIELD(vcl::TLabel, Label2); // the countdown, 30 to 0, after which the bar hides
    VCL_FIELD(vcl::TBevel, Bevel1); // the double frame around a centred picture: inner edge
    VCL_FIELD(vcl::TBevel, Bevel2); // and outer edge
    VCL_FIELD(vcl::TCheckBox, Frames); // the box that switches the double frame on and off
    VCL_FIELD(vcl::TEdit, EditTime); // the delay in seconds, as the arrows beside it set it
    VCL_FIELD(vcl::TUpDown, UpDown1); // the delay's arrows
    VCL_FIELD(vcl::TFileListBox, FileList); // the CD probe: a drive's *.cda tracks, present when it holds an audio CD
    VCL_FIELD(vcl::TMediaPlayer, Player); // the CD player
    VCL_FIELD(vcl::TCheckBox, AutoPlay);
    VCL_FIELD(vcl::TStatusBar, StatusBar); // along the foot, with the bar: the date, the time, the file shown
    VCL_FIELD(vcl::TCheckBox, FillScreen);
    VCL_FIELD(vcl::TImage, Image2); // the logo; a click on it tells who made the saver

    // Set by the entry for configuration mode; read by the first showing only.
    bool ConfigMode = false;
    // Handed over by the entry: the splash the first showing holds up the show for, if any.
    vcl::TForm* Splash = nullptr;
    // The picture folder in use.
    std::string PicturePath;

    void FormCreate(vcl::TObject* Sender);
    void FormShow(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormClick(vcl::TObject* Sender);
    void FormDblClick(vcl::TObject* Sender);
    void FormKeyDown(vcl::TObject* Sender, vcl::Word& Key, vcl::TShiftState Shift);
    void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void Image1MouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void Image1MouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void btnFileClick(vcl::TObject* Sender);
    void Image2Click(vcl::TObject* Sender);
    void RandomCheckBoxClick(vcl::TObject* Sender);
    void FramesClick(vcl::TObject* Sender);
    void AutoPlayClick(vcl::TObject* Sender);
    void FillScreenClick(vcl::TObject* Sender);
    void EditTimeChange(vcl::TObject* Sender);
    void UpDown1Click(vcl::TObject* Sender, vcl::TUDBtnType Button);
    void Timer1Timer(vcl::TObject* Sender);
    void Timer2Timer(vcl::TObject* Sender);
    void File1Listed(vcl::TObject* Sender);

    // The window's click action: a click on its bare surface toggles the control bar.
    void Click() override;
    void ToggleControlBar();
    void OpenControlBarForConfiguration();

    // Catalogue. With sub-folders the tree is walked once, on a thread of its own: the shuffle
    // is drawn from its whole listing when the walk ends, and the listing is kept.
    void ResolveStartFolder();
    void ShuffleList();

    // Slides
    void LayoutPicture();
    void PlaceFrames();
    void CentreImage();
    // Frames the centred picture when it leaves room for them and Frames is on; else hides them.
    void FrameOrHide();
    // Starts decoding the picture the next tick will show, so that the tick finds it ready.
    void PrepareNextSlide();
    // Forgets the prepared picture, and abandons a tick waiting for it.
    void DropNextSlide();
    // The next slide's picture is decoded (or has failed) and waits for its tick.
    bool NextSlideReady() const;
    // A tick waits for its picture, or for the walk of the tree to list its entry: the rest of it
    // runs when the picture is ready.
    bool SlideWaiting() const;
    // The screen (a daemon's window) changed its size: the picture is laid out anew.
    void ScreenResized();
    // Puts the slide show on every monitor but the primary, each in a window of its own that the
    // ticks drive: monitor k (in the order the screens are listed) shows the entry k places on
    // from the primary's. A monitor added later gets its window at once, and one removed loses it.
    void ShowOnOtherMonitors();
    // The windows of the other monitors, in the order the screens are listed.
    const std::vector<std::unique_ptr<TMonitorForm>>& OtherMonitors() const { return otherMonitors_; }

    // Settings. The folder is read on its own: it is resolved and its list shuffled before the
    // others are read.
    void ReadPathSetting();
    void ReadSettingsAfterPath();
    void SaveSettings();

    void StartAudioCd();
    // Asks the password check and closes the window when it allows.
    void DismissIfAllowed();

private:
    // The countdown's first value, shown whenever the bar opens or is kept open.
    static constexpr const char* kCountdownStart = "30";

    // Points the catalogue at the chosen file's folder and shows the file at once.
    void ShowChosenPicture(const std::string& file);
    // Asks for the picture of path; once it is ready, shows it with status in the status bar, lays
    // it out and moves the cursor on.
    void ShowSlide(const std::string& path, const std::string& status);
    // SlidePlacementOn this screen, with Fill Screen as the box says.
    vcl::picture::TPlacement SlidePlacement() const;
    void AdvanceSlide();
    // Puts the picture of the file at path into Image1.
    void ShowPicture(const std::string& path, std::unique_ptr<vcl::TGraphic> picture);
    // Whether the pixels of the picture shown serve the layout the options ask for now.
    bool ShownPictureFits() const;
    // Runs layout now when the picture shown serves it, otherwise once the picture has been loaded
    // again for it (the old layout staying on the screen meanwhile).
    void RelayoutWhenReady(std::function<void()> layout);
    void DropRelayout();
    // Fill Screen's switch, applied.
    void SwitchFillScreen();
    // The slide's controls on the primary monitor, for the layout that every monitor shares.
    TSlideView View();
    // Gives every monitor but the slide show's own a window, and takes the window of a monitor
    // that has gone; a window new on its monitor shows its entry at once.
    void FollowMonitors();
    // Has the other monitors show the entries after this one, the primary's.
    void ShowOnOtherMonitorsFrom(int entry);
    // Has monitor k of the others (from 1) show the entry k places on from entry.
    void ShowOnMonitor(size_t k, int entry);
    // The file of the play list's entry at index, wrapping around the list; empty when it is
    // empty, or when a walk of the tree has not listed the entry yet.
    std::string EntryPath(int index) const;
    // Draws the play list from the whole listing.
    void DrawPlayList();
    // The entry SlideIndex points at is not known yet: the walk of the tree has not listed it, or
    // the shuffle waits for the walk's end.
    bool CatalogueWaits() const;

    // The picture of the next slide being prepared, or the one a tick waits for.
    TSlidePicture slide_{[this] { return SlidePlacement(); }};
    // The file of the picture shown, and its loading again for a new layout.
    std::string shownPath_;
    TRelayout relayout_;
    // The entry of the primary's last tick, and the windows of the other monitors, when asked for.
    int tickEntry_ = 0;
    std::vector<std::unique_ptr<TMonitorForm>> otherMonitors_;
    // The play list is drawn when the walk under way ends.
    bool shuffleDue_ = false;
    // A tick waits for CatalogueWaits() to end: it runs again when the walk lists its entry.
    bool tickWaitsForCatalogue_ = false;
};

extern TMainForm* MainForm;

// The window's description, among the program's resources.
inline constexpr const char* kMainDescription = ":/forms/Main.dfm";

// Settings as the window will read them, from the store alone: the folder's text, and a box's
// state ("Randomize", "Frames", "AutoPlay", "FillScreen").
std::string StoredPath();
bool StoredFlag(const std::string& name);

// How a slide is drawn on a screen of this many pixels, which its picture is decoded for:
// stretched over it in fill mode, centred on it at its own size otherwise.
vcl::picture::TPlacement SlidePlacementOn(QSize screen, bool fillScreen);

// The slide cursor: which entry the next slide shows.
extern int32_t SlideIndex;
// Mouse moves counted by the window; every fifteenth acts.
extern int32_t MouseMoveCount;
