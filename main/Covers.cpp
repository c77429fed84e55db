// Covers for the screens that the slide show leaves: on a desktop of several monitors the saver
// blacks out all of them, the pictures staying on the primary screen.
#include "main/Covers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

TScreenCovers::TScreenCovers()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const bool bypass = CoversBypassTheWindowManager();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        auto cover = std::make_unique<QWidget>(
            nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        cover->setWindowFlag(Qt::X11BypassWindowManagerHint, bypass);
        cover->setAttribute(Qt::WA_ShowWithoutActivating);
        cover->setPalette(QPalette(Qt::black));
        cover->setAutoFillBackground(true);
        cover->setCursor(vcl::HiddenPointer());
        cover->setWindowTitle(QStringLiteral("Glowra"));
        cover->winId();
        cover->windowHandle()->setScreen(screen);
        // As for the slide show's own window: without a window manager only the geometry places
        // it, with one only the full-screen state keeps it there. Shown without the activation
        // that a window refusing the focus cannot take.
        cover->setGeometry(screen->geometry());
        cover->setWindowState(Qt::WindowFullScreen);
        cover->show();
        cover->raise();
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
