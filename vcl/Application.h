#pragma once
// The application object: the program's forms, its message loop and its exception display.
#include <functional>
#include <memory>
#include <string>

#include "vcl/Forms.h"

class QApplication;
class QWidget;

namespace vcl {

class TApplication : public TComponent {
public:
    // Where the program's windows show: as windows of its own, or all inside another program's
    // window (a screen-saver daemon's).
    enum class TWindows { OwnWindows, InsideHostWindow };

    // The program's icon, the resource :/program/icon.ico when the program has one, becomes every
    // window's icon; not inside a host window, where no window of the program's is seen as one,
    // and reading the icon would be work before the first picture for nothing.
    TApplication(int& argc, char** argv, TWindows windows = TWindows::OwnWindows);
    ~TApplication() override;

    // Builds a form owned by the application and stores it in reference before its creation
    // handler runs; the first form created becomes the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        reference = new Form(this);
        if (!mainForm_) mainForm_ = reference;
        reference->AfterConstruction();
    }

    // Shows the main form and handles messages until the application is told to end.
    void Run();
    // Handles every waiting message, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Inside Run's message loop.
    bool Running() const { return running_; }
    // Told to end while its message loop runs: every loop, nested ones too, is on its way out.
    bool Ending() const { return terminated_ && running_; }

    // The exception display: an error box with the message (a full stop added unless it ends in
    // one) under the application's title. Inside another program's window, where nobody can answer
    // a box, the message goes to standard error and shows for a while along the foot of the main
    // form instead, and the handler that raised it is not held up.
    void ShowException(const std::exception& error);
    // The window that a box or a dialog of the moment belongs to: the active one, else the main
    // form's while it is shown; null when there is none. Named as its parent, the box stands over
    // it, on its screen, with the focus, where a compositor that stacks every window itself would
    // otherwise keep it behind a full-screen one.
    QWidget* DialogParent() const;
    // When set, shown exceptions go here instead of to the error box.
    std::function<void(const std::string& text)> OnException;

    const std::string& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // A form going away stops being the main form.
    void FormDestroyed(const TForm* form)
    {
        if (mainForm_ == form) mainForm_ = nullptr;
    }

    static std::string TitleFromExecutable(const std::string& path);
    static std::string MessageOf(const std::exception& error);
    // The text every report shows: the message, with a full stop when its last byte sorts after
    // "." (so none after a quote, a bracket or a full stop); the empty message stays empty.
    static std::string DisplayText(const std::string& message);

private:
    std::unique_ptr<QApplication> qt_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
};

extern TApplication* Application;

} // namespace vcl
