#include <filesystem>
#include <new>

#include <QApplication>
#include <QMessageBox>

#include "vcl/Forms.h"
#include "vcl/Hints.h"
#include "vcl/PictureWorker.h"

namespace vcl {

TApplication* Application = nullptr;

void ShowGuardedException(const std::exception& error)
{
    if (Application) Application->ShowException(error);
}

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), qt_(std::make_unique<QApplication>(argc, argv)),
      title_(TitleFromExecutable(argc > 0 ? argv[0] : ""))
{
    Application = this;
    InstallHints(*qt_);
}

TApplication::~TApplication()
{
    StopPictureWorkers();
    DestroyComponents();
    Application = nullptr;
}

std::string TApplication::TitleFromExecutable(const std::string& path)
{
    std::string title = std::filesystem::path(path).stem().string();
    for (size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

std::string TApplication::MessageOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
    return error.what();
}

std::string TApplication::DisplayText(const std::string& message)
{
    // Every report ends as a sentence, also one whose text ends in a quote or a bracket
    // ("Failed to set data for 'Path'.", "List index out of bounds (0).").
    if (!message.empty() && message.back() != '.') return message + ".";
    return message;
}

void TApplication::Run()
{
    if (!mainForm_) return;
    mainForm_->SetVisible(true);
    if (terminated_) return;
    running_ = true;
    qt_->exec();
    running_ = false;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Nobody will see a picture still being decoded, and nothing waits for one any more.
    CancelAllPictures();
    // Outside the run there is no loop to end; Qt would otherwise end every later modal loop at once.
    if (running_) QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error)
{
    const std::string text = DisplayText(MessageOf(error));
    if (OnException) {
        OnException(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

} // namespace vcl
