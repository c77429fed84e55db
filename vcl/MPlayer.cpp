/*
 * Runs an audio CD from a bar of buttons. Clicks and keys end in Click, which calls the matching
 * transport method. Those methods throw when no device is open, but a command the drive refuses
 * leaves its code in error_ and does not throw. SetMode records each change of state, runs the
 * poll timer only while the disc plays and refreshes the buttons. Between commands, Follow brings
 * mode_ and position_ in line with what the drive reports. Open has to succeed first, as it fills
 * the track list that the position arithmetic relies on.
 */
#include "vcl/MPlayer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>

#include "vcl/ControlWidget.h"
#include "vcl/FormDescription.h"
#include "vcl/Guard.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

// Matches the whole name, case included, and throws for an unknown one, so a mistyped button in a
// description is reported and not dropped.
TMPBtnType ButtonFromName(const std::string& name)
{
    static const std::pair<const char*, TMPBtnType> names[] = {{"btPlay", TMPBtnType::btPlay},
        {"btPause", TMPBtnType::btPause}, {"btStop", TMPBtnType::btStop}, {"btNext", TMPBtnType::btNext},
        {"btPrev", TMPBtnType::btPrev}, {"btStep", TMPBtnType::btStep}, {"btBack", TMPBtnType::btBack},
        {"btRecord", TMPBtnType::btRecord}, {"btEject", TMPBtnType::btEject}};
    for (const auto& [text, type] : names)
        if (name == text) return type;
    throw Exception("Form description: unknown player button " + name);
}

QStyle::StandardPixmap IconOf(TMPBtnType type)
{
    switch (type) {
    case TMPBtnType::btPlay: return QStyle::SP_MediaPlay;
    case TMPBtnType::btPause: return QStyle::SP_MediaPause;
    case TMPBtnType::btStop: return QStyle::SP_MediaStop;
    case TMPBtnType::btNext: return QStyle::SP_MediaSkipForward;
    case TMPBtnType::btPrev: return QStyle::SP_MediaSkipBackward;
    case TMPBtnType::btStep: return QStyle::SP_MediaSeekForward;
    case TMPBtnType::btBack: return QStyle::SP_MediaSeekBackward;
    case TMPBtnType::btRecord: return QStyle::SP_DialogYesButton;
    case TMPBtnType::btEject: return QStyle::SP_ArrowUp;
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return QStyle::SP_MediaPlay;
}

// How often a playing disc is asked where it is, which is also how soon its end shows.
constexpr int kFollowInterval = 250;
// The focus mark's distance from a button's edge.
constexpr int kFocusInset = 3;

// The player is one tab stop; the keys work its buttons, so a button never takes the focus itself.
// The button the keys work is marked while the player has the focus.
class PlayerButton : public QToolButton {
public:
    PlayerButton(QStyle::StandardPixmap icon, QWidget* parent) : QToolButton(parent), icon_(icon) {}
    // Set by MarkButton whether or not the player has the focus; paintEvent decides if it shows,
    // so the mark is remembered while the focus is elsewhere.
    bool marked = false;

protected:
    // The style looks its icons up in the icon theme and decodes them, a cost that only a bar that
    // shows needs to pay: a show started inside a daemon's window never shows it.
    void showEvent(QShowEvent* event) override
    {
        // The null test makes this a one-time cost: later shows find the icon already set.
        if (icon().isNull()) setIcon(style()->standardIcon(icon_));
        QToolButton::showEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        // The parent is the player's own widget, which holds the focus on behalf of its buttons.
        if (!marked || !parentWidget()->hasFocus()) return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // A button of 30 by 24 gets a mark of 24 by 18, starting at 3,3.
        option.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    QStyle::StandardPixmap icon_;
};

// Repaints the mark as the player gains and loses the focus.
class PlayerWidget : public ControlWidget<QWidget> {
public:
    using ControlWidget<QWidget>::ControlWidget;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        ControlWidget<QWidget>::focusInEvent(event);
        // A button's look depends on its parent's focus, a change the button itself gets no event
        // for. The call to update only schedules the painting, which then sees the new focus
        // state.
        for (QWidget* child : findChildren<QWidget*>()) child->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        ControlWidget<QWidget>::focusOutEvent(event);
        for (QWidget* child : findChildren<QWidget*>()) child->update();
    }
};

} // namespace

TMediaPlayer::TMediaPlayer(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new PlayerWidget(this);
    // A tab stop, as the bar's other controls are.
    widget->setFocusPolicy(Qt::StrongFocus);
    // The layout must exist and the widget be attached before ShowButtons runs below, as it
    // reaches both through Widget().
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AttachWidget(widget);
    poll_ = new QTimer(widget);
    poll_->setInterval(kFollowInterval);
    // The widget is the timer's parent and also the connection's context, so neither the timer nor
    // the callback that holds this outlives it.
    QObject::connect(poll_, &QTimer::timeout, widget, [this] { Guard([this] { Follow(); }); });
    visibleButtons_ = {TMPBtnType::btPlay, TMPBtnType::btPause, TMPBtnType::btStop, TMPBtnType::btNext,
        TMPBtnType::btPrev, TMPBtnType::btStep, TMPBtnType::btBack, TMPBtnType::btRecord, TMPBtnType::btEject};
    ShowButtons();
}

TMediaPlayer::~TMediaPlayer() = default;

// Rebuilds the bar from visibleButtons_, in that list's order. The old buttons are deleted at
// once, so this must not run from a button's own click, which would destroy the sender while it is
// still emitting.
void TMediaPlayer::ShowButtons()
{
    QWidget* widget = Widget();
    for (const auto& [type, button] : buttons_) delete button;
    buttons_.clear();
    for (TMPBtnType type : visibleButtons_) {
        auto* button = new PlayerButton(IconOf(type), widget);
        button->setFocusPolicy(Qt::NoFocus);
        // With their size hints ignored the buttons share the bar evenly: nine of them in 270
        // pixels get about 30 each.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // Taken before the button is appended, so it is the place the button is about to get in
        // buttons_.
        const size_t index = buttons_.size();
        QObject::connect(button, &QToolButton::clicked, button, [this, type, index] {
            // A button clicked is the one the keys work next.
            MarkButton(index);
            Guard([this, type] { Click(type); });
        });
        widget->layout()->addWidget(button);
        buttons_.emplace_back(type, button);
    }
    MarkButton(0);
    EnableButtons();
}

// An index past the end is ignored, which keeps the mark at the last button and makes an empty bar
// harmless.
void TMediaPlayer::MarkButton(size_t index)
{
    if (index >= buttons_.size()) return;
    marked_ = index;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = static_cast<PlayerButton*>(buttons_[i].second);
        button->marked = i == marked_;
        button->update();
    }
}

void TMediaPlayer::WidgetKeyPress(QKeyEvent* event)
{
    // The arrows move the mark along the buttons, stopping at either end; the space bar clicks
    // the marked button when it is enabled.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (marked_ > 0) MarkButton(marked_ - 1);
        break;
    case Qt::Key_Right:
    // No check is needed here: with nine buttons and the mark at 8, MarkButton(9) returns without
    // a change.
    case Qt::Key_Down: MarkButton(marked_ + 1); break;
    case Qt::Key_Space:
        // Click is called directly, not through the QToolButton, so the enabled state has to be
        // tested here.
        if (marked_ < buttons_.size() && buttons_[marked_].second->isEnabled()) Click(buttons_[marked_].first);
        break;
    default: break;
    }
}

// Null when the bar does not show a button of this type.
QToolButton* TMediaPlayer::Button(TMPBtnType type) const
{
    for (const auto& [shown, button] : buttons_)
        if (shown == type) return button;
    return nullptr;
}

// Without autoEnable_ every button stays enabled, even with no device open; a transport click then
// ends in RequireDevice's exception. With it, a button needs both an open device and the drive's
// ability, and Play is also disabled while the disc plays.
void TMediaPlayer::EnableButtons()
{
    for (const auto& [type, button] : buttons_) {
        bool enabled = true;
        if (autoEnable_) {
            switch (type) {
            case TMPBtnType::btPlay: enabled = caps_.playAudio && mode_ != TMPModes::mpPlaying; break;
            case TMPBtnType::btPause:
            case TMPBtnType::btStop:
            case TMPBtnType::btNext:
            case TMPBtnType::btPrev: enabled = caps_.playAudio; break;
            case TMPBtnType::btEject: enabled = caps_.eject; break;
            default: enabled = false; break; // a CD neither records nor steps
            }
            enabled = enabled && device_;
        }
        button->setEnabled(enabled);
    }
}

void TMediaPlayer::Click(TMPBtnType type)
{
    switch (type) {
    case TMPBtnType::btPlay: Play(); break;
    case TMPBtnType::btPause: Pause(); break;
    case TMPBtnType::btStop: Stop(); break;
    case TMPBtnType::btNext: Next(); break;
    case TMPBtnType::btPrev: Previous(); break;
    case TMPBtnType::btEject: Eject(); break;
    default: break;
    }
}

void TMediaPlayer::RequireDevice() const
{
    if (!device_) throw EMCIDeviceError("No device is open");
}

// The one place that changes mode_, so that the timer and the buttons cannot get out of step with
// it.
void TMediaPlayer::SetMode(TMPModes mode)
{
    mode_ = mode;
    if (mode_ == TMPModes::mpPlaying) poll_->start();
    else poll_->stop();
    EnableButtons();
}

void TMediaPlayer::Open()
{
    // The earlier device goes first, so a failed open leaves the player with none.
    Close();
    int error = 0;
    auto device = platform::CdAudio().Open(fileName_, shareable_, error);
    platform::CdToc toc;
    // The steps stop at the first failure, which leaves that step's code in error for the message
    // below.
    if (device && !device->ReadToc(toc, error)) device.reset();
    if (device && toc.tracks.empty()) {
        // A disc without tracks counts as no medium. From here on an open device means at least
        // one track, which the uses of tracks.front() and CurrentTrack's result as an index depend
        // on.
        error = ENOMEDIUM;
        device.reset();
    }
    if (!device) throw EMCIDeviceError(std::strerror(error));
    platform::CdCapabilities caps;
    // A drive that will not say is taken to play and not to eject.
    if (!device->Capabilities(caps, error)) caps = {true, false};

    device_ = std::move(device);
    caps_ = caps;
    toc_ = std::move(toc);
    tocStale_ = false;
    error_ = 0;
    // Needs toc_ already in place. It stands as the starting point unless the drive reports a disc
    // playing or paused below.
    position_ = FirstAudioTrack();
    // Opened anew while the disc plays or waits paused (an earlier open, another program): take
    // it up where it is.
    platform::CdSubChannel sub;
    TMPModes mode = TMPModes::mpStopped;
    if (device_->ReadSubChannel(sub, error)
        && (sub.status == platform::CdPlayStatus::Playing || sub.status == platform::CdPlayStatus::Paused)) {
        mode = sub.status == platform::CdPlayStatus::Playing ? TMPModes::mpPlaying : TMPModes::mpPaused;
        position_ = sub.position;
    }
    SetMode(mode);
}

void TMediaPlayer::Close()
{
    if (!device_) return;
    // Released before SetMode, so that EnableButtons finds no device and greys the buttons out.
    device_.reset();
    caps_ = {};
    toc_ = {};
    SetMode(TMPModes::mpNotReady);
}

// Acts only while the player believes the disc is playing. Besides the timer, most transport
// methods call it first, because position_ may be a whole poll interval old by then.
void TMediaPlayer::Follow()
{
    if (!device_ || mode_ != TMPModes::mpPlaying) return;
    platform::CdSubChannel sub;
    int error = 0;
    if (!device_->ReadSubChannel(sub, error)) {
        // The disc went away under the player.
        SetMode(TMPModes::mpStopped);
        return;
    }
    switch (sub.status) {
    case platform::CdPlayStatus::Playing: position_ = sub.position; break;
    case platform::CdPlayStatus::Paused:
        position_ = sub.position;
        SetMode(TMPModes::mpPaused);
        break;
    case platform::CdPlayStatus::Completed:
        // Standing at the lead-out tells the next PlayFrom that the disc is finished: it rewinds
        // or does nothing, depending on autoRewind_.
        position_ = toc_.leadOut;
        SetMode(TMPModes::mpStopped);
        break;
    case platform::CdPlayStatus::None:
    case platform::CdPlayStatus::Error:
        // Drives report completion once; a poll that comes later sees no status and takes the
        // disc where it says it stopped.
        if (sub.position >= toc_.tracks.front().start && sub.position <= toc_.leadOut) position_ = sub.position;
        SetMode(TMPModes::mpStopped);
        break;
    }
}

// Plays from address to the end of the disc. A failure is kept in error_ and leaves mode_ and
// position_ as they were.
void TMediaPlayer::PlayFrom(int address)
{
    if (tocStale_) {
        int error = 0;
        platform::CdToc toc;
        if (!device_->ReadToc(toc, error) || toc.tracks.empty()) {
            // A read can succeed and still find no tracks; error is then 0 and the missing medium
            // is reported instead.
            error_ = error ? error : ENOMEDIUM;
            return;
        }
        toc_ = std::move(toc);
        tocStale_ = false;
        // The caller's address was worked out from the track list before the eject and means
        // nothing on a newly read disc.
        address = FirstAudioTrack();
    }
    if (address >= toc_.leadOut) {
        if (!autoRewind_) {
            // At the end of the disc there is nothing left to play.
            error_ = 0;
            return;
        }
        address = FirstAudioTrack();
    }
    int error = 0;
    if (!device_->Play(address, toc_.leadOut, error)) {
        error_ = error;
        return;
    }
    error_ = 0;
    // Set at once, so Position is right before the first poll.
    position_ = address;
    SetMode(TMPModes::mpPlaying);
}

void TMediaPlayer::Play()
{
    RequireDevice();
    Follow();
    // A paused disc is also started afresh from position_ here; only Pause tries the drive's
    // resume.
    PlayFrom(position_);
}

// Works as a toggle: it pauses a playing disc and resumes a paused one, starting again from
// position_ if the drive refuses to resume. In other modes it does nothing.
void TMediaPlayer::Pause()
{
    RequireDevice();
    Follow();
    int error = 0;
    if (mode_ == TMPModes::mpPlaying) {
        if (!device_->Pause(error)) {
            error_ = error;
            return;
        }
        error_ = 0;
        platform::CdSubChannel sub;
        // Asks where the drive really halted; if it does not answer, the position from Follow
        // stands.
        if (device_->ReadSubChannel(sub, error)) position_ = sub.position;
        SetMode(TMPModes::mpPaused);
    } else if (mode_ == TMPModes::mpPaused) {
        if (device_->Resume(error)) {
            error_ = 0;
            SetMode(TMPModes::mpPlaying);
        } else {
            PlayFrom(position_);
        }
    }
}

void TMediaPlayer::Stop()
{
    RequireDevice();
    Follow();
    int error = 0;
    if (!device_->Stop(error)) {
        error_ = error;
        return;
    }
    error_ = 0;
    // position_ is kept, so the next Play goes on from where the disc stopped.
    SetMode(TMPModes::mpStopped);
}

int TMediaPlayer::FirstAudioTrack() const
{
    // A disc that opens with a data track (mixed mode) would refuse play at its very start.
    for (const platform::CdTrack& track : toc_.tracks)
        if (track.audio) return track.start;
    // With no audio track at all, the first track has to do.
    return toc_.tracks.front().start;
}

// Finds the last track that starts at or before position_, relying on the tracks being in order of
// their start. With starts 0, 1000 and 2500, position 999 gives index 0, 1000 gives 1 and 9000
// gives 2.
size_t TMediaPlayer::CurrentTrack() const
{
    size_t track = 0;
    while (track + 1 < toc_.tracks.size() && toc_.tracks[track + 1].start <= position_) ++track;
    return track;
}

// A playing disc goes on playing from the new address; otherwise the address is only remembered
// for the next Play.
void TMediaPlayer::MoveTo(int address)
{
    if (mode_ == TMPModes::mpPlaying) {
        PlayFrom(address);
        return;
    }
    if (mode_ == TMPModes::mpPaused) {
        // A paused disc that moves elsewhere no longer waits to resume.
        int error = 0;
        device_->Stop(error);
        SetMode(TMPModes::mpStopped);
    }
    position_ = address;
}

void TMediaPlayer::Next()
{
    RequireDevice();
    Follow();
    const size_t track = CurrentTrack();
    // On the last track this goes back to that track's own start: with three tracks and index 2,
    // the smaller of 3 and 2 is 2.
    MoveTo(toc_.tracks[std::min(track + 1, toc_.tracks.size() - 1)].start);
}

void TMediaPlayer::Previous()
{
    RequireDevice();
    Follow();
    size_t track = CurrentTrack();
    // Within the first second of a track it goes to the one before, later to the start of the same
    // track. At 75 frames a second, 40 frames into the third track leads to the second, 200 frames
    // into it to the third's start. The first track always goes to its own start.
    if (track > 0 && position_ - toc_.tracks[track].start < platform::kCdFramesPerSecond) --track;
    MoveTo(toc_.tracks[track].start);
}

void TMediaPlayer::Eject()
{
    RequireDevice();
    if (!caps_.eject) return;
    int error = 0;
    if (!device_->Eject(error)) {
        error_ = error;
        return;
    }
    error_ = 0;
    // The device stays open and the old track list stays in use until the next PlayFrom reads the
    // new one.
    tocStale_ = true;
    SetMode(TMPModes::mpOpen);
}

// Packs the track number into the lowest byte, then minute, second and frame within the track.
// Track 3 at 1 minute, 2 seconds and 10 frames gives 0x0A020103. Without a device it is 0.
uint32_t TMediaPlayer::Position() const
{
    if (!device_) return 0;
    const platform::CdTrack& track = toc_.tracks[CurrentTrack()];
    // A position before the first track's start counts as its beginning, not as a negative time.
    const platform::CdMsf within = platform::ToMsf(std::max(position_ - track.start, 0));
    return static_cast<uint32_t>(track.number) | static_cast<uint32_t>(within.minute) << 8
           | static_cast<uint32_t>(within.second) << 16 | static_cast<uint32_t>(within.frame) << 24;
}

const TPublished& TMediaPlayer::Published() const
{
    // Built on the first call and shared by all players, which is why each entry is handed the
    // player it works on.
    static const TPublished table = TPublished::Of<TMediaPlayer>(TWinControl::Published(),
        {
            {"VisibleButtons",
                [](TMediaPlayer& c, const DfmValue& v) {
                    c.visibleButtons_.clear();
                    for (const std::string& b : v.set) c.visibleButtons_.push_back(ButtonFromName(b));
                    // The bar was already built with the default buttons by the constructor, so it
                    // has to be built again.
                    c.ShowButtons();
                }},
            {"DeviceType",
                [](TMediaPlayer&, const DfmValue& v) {
                    if (v.Identifier() != "dtCDAudio")
                        throw Exception("Form description: only CD audio players are supported");
                }},
            {"AutoRewind", [](TMediaPlayer& c, const DfmValue& v) { c.autoRewind_ = v.Bool(); }},
            {"Shareable", [](TMediaPlayer& c, const DfmValue& v) { c.shareable_ = v.Bool(); }},
            {"AutoEnable",
                [](TMediaPlayer& c, const DfmValue& v) {
                    c.autoEnable_ = v.Bool();
                    c.EnableButtons();
                }},
            {"AutoOpen",
                [](TMediaPlayer&, const DfmValue& v) {
                    // False is accepted and changes nothing, as Open is never called from here.
                    if (v.Bool()) throw Exception("Form description: players open their device on request only");
                }},
            {"FileName", [](TMediaPlayer& c, const DfmValue& v) { c.fileName_ = v.Str(); }},
        },
        {});
    return table;
}

} // namespace vcl
