#pragma once
// The widget side of a control: a Qt widget class whose input goes to its control, and stops there.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "vcl/Controls.h"
#include "vcl/Guard.h"

namespace vcl {

template <class Base>
class ControlWidget : public Base {
public:
    template <class... Args>
    explicit ControlWidget(TControl* control, Args&&... args) : Base(std::forward<Args>(args)...), control_(control)
    {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        Base::mousePressEvent(event);
        Guard([&] { control_->WidgetMousePress(event); });
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Base::mouseReleaseEvent(event);
        Guard([&] { control_->WidgetMouseRelease(event); });
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Native controls see a second press; the control hears a double click.
        Base::mouseDoubleClickEvent(event);
        Guard([&] { control_->WidgetMouseDoubleClick(event); });
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        Base::mouseMoveEvent(event);
        Guard([&] { control_->WidgetMouseMove(event); });
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        Base::keyPressEvent(event);
        Guard([&] { control_->WidgetKeyPress(event); });
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        Base::resizeEvent(event);
        Guard([&] { control_->WidgetResized(); });
    }

private:
    TControl* control_;
};

} // namespace vcl
