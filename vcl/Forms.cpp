#include "vcl/Forms.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "vcl/Application.h"
#include "vcl/ControlWidget.h"
#include "vcl/FormDescription.h"
#include "vcl/FormLoader.h"
#include "vcl/Pointer.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

// How long a backdrop stays after its form has gone.
constexpr std::chrono::milliseconds kBackdropLinger{500};

// Calls into the form go through Guard, because Qt does not support exceptions thrown through its
// event dispatch.
class FormWidget : public ControlWidget<QWidget> {
public:
    explicit FormWidget(TForm* form) : ControlWidget<QWidget>(form, nullptr), form_(form) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The form decides; the window system's request only asks.
        event->ignore();
        Guard([&] { form_->Close(); });
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // Qt sends this change when the window loses activation as well; only gaining it counts
        // here.
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) Guard([&] { form_->WindowActivated(); });
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        Guard([&] { form_->WindowGeometryChanged(); });
    }
    void resizeEvent(QResizeEvent* event) override
    {
        // The new bounds are stored first, so that whatever the base class does on a resize finds
        // the form's current size.
        Guard([&] { form_->WindowGeometryChanged(); });
        ControlWidget<QWidget>::resizeEvent(event);
    }

private:
    TForm* form_;
};

// The framework's virtual-key codes for what Qt reports; handlers here never look at the key, but
// they receive it as the framework would give it.
Word VirtualKeyOf(const QKeyEvent* event)
{
    const int key = event->key();
    // For digits and letters Qt's codes equal the virtual-key codes, so they pass unchanged. The
    // function keys are consecutive in both sets: F5 becomes 0x70 + 4 = 0x74.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return static_cast<Word>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<Word>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; the framework knows one Tab key, with Shift in the
    // shift state.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 0x5B;
    default: return static_cast<Word>(event->nativeVirtualKey() & 0xFFFF);
    }
}

TShiftState KeyShiftOf(Qt::KeyboardModifiers modifiers)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    return shift;
}

} // namespace

const TScreen Screen;

namespace {
// A default QSize is -1 by -1 and so invalid, which stands for no host window. A size of 0 by 0 is
// valid and counts as one.
QSize hostWindowSize;

qreal ScreenRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// A host window's pixels in the forms' units: enough of them to cover it.
int InUnits(int pixels)
{
    // Rounded up: 1001 pixels at a ratio of 2 give 501 units, where 500 would leave the last pixel
    // uncovered.
    return static_cast<int>(std::ceil(pixels / ScreenRatio()));
}

} // namespace

int TScreen::Width() const
{
    // Qt gives the screen's geometry in scaled units already, so only the host's pixels need
    // converting.
    return hostWindowSize.isValid() ? InUnits(hostWindowSize.width())
                                    : QGuiApplication::primaryScreen()->geometry().width();
}

int TScreen::Height() const
{
    return hostWindowSize.isValid() ? InUnits(hostWindowSize.height())
                                    : QGuiApplication::primaryScreen()->geometry().height();
}

int TScreen::PixelWidth() const
{
    if (hostWindowSize.isValid()) return hostWindowSize.width();
    // The way back from units to pixels: a width of 1280 at a ratio of 1.5 gives 1920.
    return qRound(QGuiApplication::primaryScreen()->geometry().width() * ScreenRatio());
}

int TScreen::PixelHeight() const
{
    if (hostWindowSize.isValid()) return hostWindowSize.height();
    return qRound(QGuiApplication::primaryScreen()->geometry().height() * ScreenRatio());
}

void TScreen::SetHostWindowSize(int width, int height)
{
    hostWindowSize = QSize(width, height);
}

bool TScreen::InsideHostWindow()
{
    return hostWindowSize.isValid();
}

bool TScreen::CompositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new FormWidget(this);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window takes the focus back when its controls let it go, and by a click, but it is no
    // stop of Tab's walk through its controls: the next key there would reach the window's
    // handler unseen.
    widget->setFocusPolicy(Qt::ClickFocus);
    AttachWidget(widget);
    StoreVisible(false);
}

TForm::~TForm()
{
    if (modalLoop_) modalLoop_->quit();
    if (Application) Application->FormDestroyed(this);
}

void TForm::LoadDescription(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file " + path);
    const QByteArray text = file.readAll();
    LoadForm(*this, ParseFormDescription(text.toStdString()));
}

void TForm::AfterConstruction()
{
    // Not done in the constructor, because the derived class's members do not exist yet while
    // TForm's constructor runs.
    Guard([&] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::SetVisible(bool visible)
{
    if (visible == Visible()) return;
    QWidget* window = Widget();
    if (!visible) {
        StoreVisible(false);
        window->hide();
        // Let go once the window that follows (the main one, say) has had the time to come up
        // over it, so that the desktop does not flash in between.
        if (backdrop_) QTimer::singleShot(kBackdropLinger, backdrop_.release(), &QObject::deleteLater);
        return;
    }
    Guard([&] {
        if (OnShow) OnShow(this);
    });
    StoreVisible(true);
    if (parentWindow_) {
        // Inside another program's window: no screen to cover, no stacking or focus to ask for.
        if (windowState_ == TWindowState::wsMaximized) window->setGeometry(0, 0, Screen.Width(), Screen.Height());
        window->show();
        return;
    }
    if (windowState_ == TWindowState::wsMaximized) {
        // Without a window manager, neither the geometry nor the full-screen state alone covers
        // the screen: ask for both.
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        window->showFullScreen();
    } else {
        if (position_ == TPosition::poScreenCenter) {
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            SetBounds(screen.x() + (screen.width() - Width()) / 2, screen.y() + (screen.height() - Height()) / 2,
                Width(), Height());
        }
        if (formStyle_ == TFormStyle::fsStayOnTop && TScreen::CompositorPlacesWindows()) StandOnBackdrop(*window);
        window->show();
    }
    window->raise();
    window->activateWindow();
    if (activeControl_) activeControl_->SetFocus();
    else window->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::StandOnBackdrop(QWidget& window)
{
    // Over the desktop it cannot stay, so it stands over black: a full-screen window of its own on
    // the primary screen, whose child it is, which the compositor keeps it over and centres it on.
    if (!backdrop_) {
        backdrop_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        backdrop_->setPalette(QPalette(Qt::black));
        backdrop_->setAutoFillBackground(true);
        backdrop_->setCursor(HiddenPointer());
        backdrop_->setWindowTitle(window.windowTitle());
        backdrop_->winId();
        backdrop_->windowHandle()->setScreen(QGuiApplication::primaryScreen());
        backdrop_->setGeometry(QGuiApplication::primaryScreen()->geometry());
    }
    backdrop_->showFullScreen();
    // A window of fixed size is one the compositor floats rather than tiles.
    window.setFixedSize(window.size());
    window.winId();
    window.windowHandle()->setTransientParent(backdrop_->windowHandle());
}

void TForm::Close()
{
    // Closing a modal form only cancels it: OnClose does not run, and ShowModal does the hiding
    // once its loop returns.
    if (modalLoop_) {
        SetModalResult(mrCancel);
        return;
    }
    // OnClose may change the action. caNone keeps the form open; with any other value the main
    // form ends the application and another form is hidden.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    if (Application && Application->MainForm() == this) Application->Terminate();
    else SetVisible(false);
}

int TForm::ShowModal()
{
    // Clears the result of an earlier showing, which would otherwise end this one at once.
    modalResult_ = mrNone;
    // Set while the form is hidden, as Qt does not apply a change of modality to a visible window.
    Widget()->setWindowModality(Qt::ApplicationModal);
    SetVisible(true);
    // OnShow may have set a result already. There was no loop to quit at that moment, so entering
    // one now would wait for a second result.
    if (modalResult_ == mrNone) {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec();
        modalLoop_ = nullptr;
    }
    SetVisible(false);
    Widget()->setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    // Setting mrNone stores the value but lets the loop run on.
    if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::SetFormStyle(TFormStyle style)
{
    if (formStyle_ == style) return;
    formStyle_ = style;
    QWidget* window = Widget();
    // Read before the flag changes, because setWindowFlag hides the window.
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, style == TFormStyle::fsStayOnTop);
    // Changing a window's flags takes it off the screen; a shown form comes straight back.
    if (shown) {
        if (windowState_ == TWindowState::wsMaximized) window->showFullScreen();
        else window->show();
        window->raise();
    }
}

void TForm::SetActiveControl(TWinControl* control)
{
    // Remembered even while the form is hidden; SetVisible and WindowActivated give it the focus
    // later. Null leaves the form without an active control.
    activeControl_ = control;
    if (control && Widget()->isVisible() && control->Showing()) control->SetFocus();
}

unsigned long TForm::Handle() const
{
    return static_cast<unsigned long>(Widget()->winId());
}

void TForm::SetParentWindow(unsigned long window)
{
    QWidget* widget = Widget();
    // Input goes to the owner of the parent window: the pointer and the keys are its business.
    widget->setWindowFlag(Qt::WindowTransparentForInput);
    // Asking for the id creates the native window; until then windowHandle() may be null, and the
    // next step needs it.
    widget->winId();
    // The foreign window lives as long as the form's window, whose parent it is.
    widget->windowHandle()->setParent(QWindow::fromWinId(static_cast<WId>(window)));
    // From here on SetVisible takes its host window branch, without full screen, raising or focus.
    parentWindow_ = window;
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    // An empty window cannot exist under X11: a form sized to nothing leaves the screen.
    if (width <= 0 || height <= 0) {
        // One side at zero or below is enough to store both as zero; the position is kept.
        StoreBounds(QRect(left, top, 0, 0));
        Widget()->hide();
        return;
    }
    TWinControl::SetBounds(left, top, width, height);
}

void TForm::WindowActivated()
{
    // The focus is restored before OnActivate runs, so the handler has the last word on where it
    // goes.
    if (activeControl_ && activeControl_->Showing()) activeControl_->SetFocus();
    if (OnActivate) OnActivate(this);
}

void TForm::WindowGeometryChanged()
{
    const QRect geometry = Widget()->geometry();
    // An empty geometry is not recorded; the last usable bounds stay.
    if (geometry.width() > 0 && geometry.height() > 0) StoreBounds(geometry);
}

void TForm::WidgetKeyPress(QKeyEvent* event)
{
    // Tab and Shift+Tab belong to focus navigation, even when there is nothing to move to.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // With Ctrl or Alt held, Tab is no focus navigation and reaches OnKeyDown like other keys.
    if (tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return;
    if (!OnKeyDown) return;
    Word key = VirtualKeyOf(event);
    OnKeyDown(this, key, KeyShiftOf(event->modifiers()));
}

const TPublished& TForm::Published() const
{
    static const TPublished table = TPublished::Of<TForm>(TWinControl::Published(),
        {
            {"BorderStyle",
                [](TForm& c, const DfmValue& v) {
                    c.borderStyle_ = v.Identifier() == "bsNone" ? TBorderStyle::bsNone : TBorderStyle::bsSizeable;
                    c.Widget()->setWindowFlag(Qt::FramelessWindowHint, c.borderStyle_ == TBorderStyle::bsNone);
                }},
            {"WindowState",
                [](TForm& c, const DfmValue& v) {
                    c.windowState_ =
                        v.Identifier() == "wsMaximized" ? TWindowState::wsMaximized : TWindowState::wsNormal;
                }},
            {"FormStyle",
                [](TForm& c, const DfmValue& v) {
                    c.SetFormStyle(v.Identifier() == "fsStayOnTop" ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
                }},
            {"Position",
                [](TForm& c, const DfmValue& v) {
                    c.position_ =
                        v.Identifier() == "poScreenCenter" ? TPosition::poScreenCenter : TPosition::poDesigned;
                }},
            {"Color",
                [](TForm& c, const DfmValue& v) {
                    QPalette palette = c.Widget()->palette();
                    palette.setColor(QPalette::Window, ColorFromName(v.Identifier()));
                    c.Widget()->setPalette(palette);
                    c.Widget()->setAutoFillBackground(true);
                }},
            {"Caption",
                [](TForm& c, const DfmValue& v) { c.Widget()->setWindowTitle(QString::fromStdString(v.Str())); }},
            {"ClientWidth", [](TForm& c, const DfmValue& v) { c.SetWidth(v.Int()); }},
            {"ClientHeight", [](TForm& c, const DfmValue& v) { c.SetHeight(v.Int()); }},
            {"TextHeight", [](TForm& c, const DfmValue& v) { c.designedTextHeight_ = v.Int(); }},
            // Designer bookkeeping; the text height alone decides the scaling.
            {"PixelsPerInch", [](TForm&, const DfmValue&) {}},
            {"OldCreateOrder", [](TForm&, const DfmValue&) {}},
            {"Scaled", [](TForm&, const DfmValue&) {}},
            {"KeyPreview",
                [](TForm&, const DfmValue& v) {
                    if (v.Bool()) throw Exception("Form description: key preview is not supported");
                }},
        },
        {
            {"OnCreate", &TForm::OnCreate},
            {"OnShow", &TForm::OnShow},
            {"OnActivate", &TForm::OnActivate},
            {"OnClose", &TForm::OnClose},
            {"OnKeyDown", &TForm::OnKeyDown},
        });
    return table;
}

} // namespace vcl
