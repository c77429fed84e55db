// Covers for the screens that the slide show leaves: on a desktop of several monitors the saver
// blacks out all of them, the pictures staying on the primary screen unless the slide show is
// asked onto every monitor.
#include "main/Covers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "main/Main.h"
#include "main/ShowOptions.h"
#include "vcl/Pointer.h"

namespace {

// Under XWayland, a Wayland compositor's X server, the compositor is the window manager, and it
// puts a managed cover on the output in use, behind the slide show, whatever its geometry; a
// window it does not manage stands where it is placed. XWayland names its outputs so.
bool CoversBypassTheWindowManager()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
        [](const QScreen* screen) { return screen->name().startsWith(QLatin1String("XWAYLAND")); });
}

} // namespace

void CoverScreen(QWidget& window, QScreen& screen)
{
    window.setWindowFlags(
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window.setWindowFlag(Qt::X11BypassWindowManagerHint, CoversBypassTheWindowManager());
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setPalette(QPalette(Qt::black));
    window.setAutoFillBackground(true);
    window.setCursor(vcl::HiddenPointer());
    window.setWindowTitle(QStringLiteral("Glowra"));
    window.winId();
    window.windowHandle()->setScreen(&screen);
    // As for the slide show's own window: without a window manager only the geometry places
    // it, with one only the full-screen state keeps it there. Shown without the activation
    // that a window refusing the focus cannot take.
    window.setGeometry(screen.geometry());
    window.setWindowState(Qt::WindowFullScreen);
    window.show();
    window.raise();
}

TScreenCovers::TScreenCovers()
{
    // The slide-show window then puts its own windows on the other monitors.
    if (ShowOptions.EveryMonitor && MainForm) {
        MainForm->ShowOnOtherMonitors();
        return;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        auto cover = std::make_unique<QWidget>();
        CoverScreen(*cover, *screen);
        covers_.push_back(std::move(cover));
    }
}

TScreenCovers::~TScreenCovers() = default;

namespace {

// One show of the window, then it lets go.
class CoverWhenShown : public QObject {
public:
    CoverWhenShown(QWidget& window, std::optional<TScreenCovers>& covers) : QObject(&window), covers_(covers) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !covers_) {
            covers_.emplace();
            deleteLater();
        }
        return false;
    }

private:
    std::optional<TScreenCovers>& covers_;
};

} // namespace

void CoverOtherScreensWhenShown(QWidget& window, std::optional<TScreenCovers>& covers)
{
    window.installEventFilter(new CoverWhenShown(window, covers));
}
