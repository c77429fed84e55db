#pragma once
// Forms and the screen. A form is built from its description: the derived class
// names its fields and handlers, the description says which control is which and what runs when.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "vcl/Controls.h"
#include "vcl/Exceptions.h"

class QEventLoop;

// A form's field, declared and named for its description in one line:
// VCL_FIELD(vcl::TImage, Image1); declares vcl::TImage* Image1, which the load sets to the control
// called Image1 (an error when there is none or it is of another class).
#define VCL_FIELD(Class, name) Class* name = Field(#name, name)
// In a form's constructor: registers the form's method of this name as the handler that the
// description names so, the name written once.
#define VCL_HANDLER(method) Handler(#method, &std::remove_pointer_t<decltype(this)>::method)

namespace vcl {

enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TBorderStyle { bsNone, bsSizeable };
enum class TWindowState { wsNormal, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter };

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;

    // Runs the creation handler once the constructor is done. An exception that leaves it is
    // shown, its remaining steps are skipped and the form is created all the same.
    void AfterConstruction();

    // Showing runs the show handler before the window reaches the screen.
    void SetVisible(bool visible) override;
    // The close operation: OnClose with the action preset to hide; closing the main form ends the
    // application's run.
    void Close();
    // Shows the form and handles messages until its modal result is set; returns that result.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    // The X11 id of the form's window.
    unsigned long Handle() const;
    // Makes the form's window a child of another program's window (an X11 window id). Shown
    // maximized, the form then fills that window; the program that owns it keeps the input.
    void SetParentWindow(unsigned long window);
    unsigned long ParentWindow() const { return parentWindow_; }

    void SetBounds(int left, int top, int width, int height) override;
    const TPublished& Published() const override;
    void WidgetKeyPress(QKeyEvent* event) override;

    // Called by the window.
    void WindowActivated();
    void WindowGeometryChanged();

protected:
    // Builds the controls of the description (a Qt resource path or a file), binds them to the
    // fields named with Field and wires their events to the handlers named with Handler. A
    // handler the description names and nobody registered, or one registered and named nowhere,
    // fails the load: both are a name mistyped on one side.
    void LoadDescription(const std::string& path);

    template <class Form, class... Args>
    void Handler(const std::string& name, void (Form::*method)(Args...))
    {
        Form* self = static_cast<Form*>(this);
        handlers_[name] = std::function<void(Args...)>(
            [self, method](Args... args) { (self->*method)(std::forward<Args>(args)...); });
    }

    // Names a field for the load, which sets it to the control of that name. Returns the field's
    // value until then, null, for VCL_FIELD's initialiser; only the field's address is kept here.
    template <class Control>
    Control* Field(const std::string& name, Control*& field)
    {
        fields_[name] = [&field, name](TComponent* component) {
            field = dynamic_cast<Control*>(component);
            if (!field) throw Exception("Form description: " + name + " is not of the field's class");
        };
        return nullptr;
    }

private:
    friend class FormLoader;

    void StandOnBackdrop(QWidget& window);

    TFormStyle formStyle_ = TFormStyle::fsNormal;
    TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
    TWindowState windowState_ = TWindowState::wsNormal;
    TPosition position_ = TPosition::poDesigned;
    TWinControl* activeControl_ = nullptr;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    int designedTextHeight_ = 0;
    unsigned long parentWindow_ = 0;
    // Stands behind a stay-on-top form where no window can stay over others.
    std::unique_ptr<QWidget> backdrop_;
    std::map<std::string, std::any> handlers_;
    std::map<std::string, std::function<void(TComponent*)>> fields_;
};

// The primary screen; for an application that runs inside another program's window, that window.
struct TScreen {
    // In the forms' units, which a scaled screen enlarges.
    int Width() const;
    int Height() const;
    // In the screen's own pixels.
    int PixelWidth() const;
    int PixelHeight() const;
    // The application runs inside another program's window, now of this size in pixels (a
    // negative size: in none).
    static void SetHostWindowSize(int width, int height);
    // Inside another program's window that program keeps the input: nobody can answer a box there.
    static bool InsideHostWindow();
    // Wayland: the compositor stacks and places every window; a client can neither keep one over
    // the others nor put one where it likes, only ask for full screen or name a window's parent.
    static bool CompositorPlacesWindows();
};
extern const TScreen Screen;

} // namespace vcl
