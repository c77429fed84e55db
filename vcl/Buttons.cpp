/*
 * Shows a graphic control as a Qt tool button and sends Qt's clicked signal to Click, so a mouse
 * click and the caption's accelerator reach OnClick by one path.
 */
#include "vcl/Buttons.h"

#include <QToolButton>

#include "vcl/ControlWidget.h"
#include "vcl/FormDescription.h"
#include "vcl/Published.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner)
{
    button_ = new ControlWidget<QToolButton>(this);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Qt's clicked signal already covers the mouse release; a click from WidgetMouseRelease as
    // well would run OnClick twice.
    clickOnRelease_ = false;
    AttachWidget(button_);
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { Guard([&] { Click(); }); });
}

const TPublished& TSpeedButton::Published() const
{
    static const TPublished table = TPublished::Of<TSpeedButton>(TGraphicControl::Published(),
        {
            {"Caption",
                [](TSpeedButton& c, const DfmValue& v) { c.button_->setText(QString::fromStdString(v.Str())); }},
        },
        {});
    return table;
}

} // namespace vcl
