/*
 * Where the compositor places windows, ExecDialog shows the dialog non-modally and spins a local
 * event loop until it finishes; elsewhere it is plain exec(). For the length of that loop, an
 * application-wide filter passes the older windows' keys to the dialog and swallows their pointer
 * input.
 */
#include "vcl/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

#include "vcl/Forms.h"

namespace vcl {
namespace {

// On the windows that were up before the dialog; the dialog's own, and what it opens (a list's
// drop-down, a box of its own), are left alone.
class TKeysToDialog : public QObject {
public:
    explicit TKeysToDialog(QDialog& dialog) : dialog_(&dialog)
    {
        // A snapshot: windows hidden now or created later are not held back.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != &dialog && window->isVisible()) beneath_.push_back(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !dialog_ || !beneath_.contains(widget->window())) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // focusWidget() names the dialog's focus child even while its window is inactive.
            QWidget* target = dialog_->focusWidget() ? dialog_->focusWidget() : dialog_.data();
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
            // The copy passes through this filter again, but its target lies in the dialog, which
            // beneath_ excludes, so it is not forwarded twice.
            QCoreApplication::sendEvent(target, &copy);
            return true;
        }
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        // Paint, resize and the rest go through, so the older windows keep redrawing.
        default: return false;
        }
    }

private:
    QPointer<QDialog> dialog_;
    QList<QPointer<QWidget>> beneath_;
};

} // namespace

int ExecDialog(QDialog& dialog)
{
    if (!TScreen::CompositorPlacesWindows()) return dialog.exec();
    TKeysToDialog filter(dialog);
    qApp->installEventFilter(&filter);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Set before show(), as a visible window ignores a change of modality.
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec();
    qApp->removeEventFilter(&filter);
    return dialog.result();
}

} // namespace vcl
