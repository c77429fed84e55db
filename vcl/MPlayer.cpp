#include "vcl/MPlayer.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "vcl/ControlWidget.h"
#include "vcl/FormDescription.h"

namespace vcl {

namespace {

TMPBtnType ButtonFromName(const std::string& name)
{
    static const std::pair<const char*, TMPBtnType> names[] = {
        {"btPlay", TMPBtnType::btPlay}, {"btPause", TMPBtnType::btPause}, {"btStop", TMPBtnType::btStop},
        {"btNext", TMPBtnType::btNext}, {"btPrev", TMPBtnType::btPrev},   {"btStep", TMPBtnType::btStep},
        {"btBack", TMPBtnType::btBack}, {"btRecord", TMPBtnType::btRecord}, {"btEject", TMPBtnType::btEject}};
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
    return QStyle::SP_MediaPlay;
}

} // namespace

TMediaPlayer::TMediaPlayer(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new ControlWidget<QWidget>(this);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AttachWidget(widget);
    visibleButtons_ = {TMPBtnType::btPlay, TMPBtnType::btPause, TMPBtnType::btStop, TMPBtnType::btNext,
                       TMPBtnType::btPrev, TMPBtnType::btStep, TMPBtnType::btBack, TMPBtnType::btRecord,
                       TMPBtnType::btEject};
    ShowButtons();
}

void TMediaPlayer::ShowButtons()
{
    QWidget* widget = Widget();
    for (QToolButton* b : buttons_) delete b;
    buttons_.clear();
    for (TMPBtnType type : visibleButtons_) {
        auto* button = new QToolButton(widget);
        button->setIcon(widget->style()->standardIcon(IconOf(type)));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        widget->layout()->addWidget(button);
        buttons_.push_back(button);
    }
    EnableButtons();
}

void TMediaPlayer::EnableButtons()
{
    for (QToolButton* b : buttons_) b->setEnabled(deviceOpen_ || !autoEnable_);
}

void TMediaPlayer::Stop()
{
    if (!deviceOpen_) throw EMCIDeviceError("No device is open");
}

void TMediaPlayer::Close()
{
    if (!deviceOpen_) return;
    deviceOpen_ = false;
    EnableButtons();
}

void TMediaPlayer::SetProperty(const std::string& name, const DfmValue& value)
{
    if (name == "VisibleButtons") {
        visibleButtons_.clear();
        for (const std::string& b : value.set) visibleButtons_.push_back(ButtonFromName(b));
        ShowButtons();
    } else if (name == "DeviceType") {
        if (value.Identifier() != "dtCDAudio") throw Exception("Form description: only CD audio players are supported");
    } else if (name == "AutoRewind") {
        autoRewind_ = value.Bool();
    } else if (name == "Shareable") {
        shareable_ = value.Bool();
    } else if (name == "AutoEnable") {
        autoEnable_ = value.Bool();
        EnableButtons();
    } else if (name == "AutoOpen") {
        if (value.Bool()) throw Exception("Form description: players open their device on request only");
    } else if (name == "FileName") {
        fileName_ = value.Str();
    } else {
        TWinControl::SetProperty(name, value);
    }
}

} // namespace vcl
