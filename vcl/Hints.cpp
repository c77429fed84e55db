#include "vcl/Hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>

#include "vcl/Controls.h"

namespace vcl {

namespace {

class HintStyle : public QProxyStyle {
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay) return kHintPause;
        // With no grace period after a tip closes, the next control's hint waits the full pause
        // again.
        if (hint == SH_ToolTip_FallAsleepDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class HintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        // The parts of a compound control (the arrows of an up-down, say) show the control's hint.
        const TControl* control = nullptr;
        for (const QWidget* w = static_cast<QWidget*>(watched); w && !control; w = w->parentWidget())
            control = TControl::FromWidget(w);
        if (!control) return false;
        const std::string hint = control->ShowHint() ? control->EffectiveHint() : std::string();
        auto* help = static_cast<QHelpEvent*>(event);
        if (hint.empty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), QString::fromStdString(hint), control->Widget(), QRect(), kHintHidePause);
        // The hint takes the pointer's look of the window it is shown for: where the compositor
        // shows the pointer by the last window that set it (Wayland), a hint over the slide show
        // would otherwise bring the hidden pointer back.
        const QCursor look = control->Widget()->cursor();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowType() == Qt::ToolTip && window->isVisible()) window->setCursor(look);
        return true;
    }
};

} // namespace

void InstallHints(QApplication& application)
{
    application.setStyle(new HintStyle);
    application.installEventFilter(new HintFilter(&application));
}

} // namespace vcl
