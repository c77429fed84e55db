/*
 * Wraps a Qt tool button as a control that leaves the keyboard focus where it is. Clicks come from
 * the button's own signal and go through Guard to Click, while Caption goes to the button's text
 * and other properties to the base.
 */
#include "vcl/Buttons.h"

#include <QToolButton>

#include "vcl/ControlWidget.h"
#include "vcl/FormDescription.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner)
{
    button_ = new ControlWidget<QToolButton>(this);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // QToolButton's clicked signal already calls Click; a click on release as well would report
    // each press twice.
    clickOnRelease_ = false;
    AttachWidget(button_);
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { Guard([&] { Click(); }); });
}

void TSpeedButton::SetProperty(const std::string& name, const DfmValue& value)
{
    if (name == "Caption") button_->setText(QString::fromStdString(value.Str()));
    else TGraphicControl::SetProperty(name, value);
}

} // namespace vcl
