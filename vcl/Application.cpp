#include <cstdio>
#include <filesystem>
#include <new>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "platform/Ascii.h"
#include "vcl/Application.h"
#include "vcl/Guard.h"
#include "vcl/Hints.h"
#include "vcl/ModalDialog.h"
#include "vcl/PictureWorker.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

// Where a program built on the layer keeps its icon among its resources.
constexpr const char* kProgramIcon = ":/program/icon.ico";
// Long enough to be read; a later report takes its place at once.
constexpr int kNoticeMilliseconds = 10000;

// A report along the foot of a window, for a while: it asks for no answer and takes no input.
class Notice : public QLabel {
public:
    explicit Notice(QWidget* window) : QLabel(window)
    {
        setObjectName(QStringLiteral("vclNotice"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWordWrap(true);
        setMargin(6);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::black);
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);
        hideTimer_.setSingleShot(true);
        QObject::connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
        window->installEventFilter(this);
    }

    void Show(const QString& text)
    {
        setText(text);
        Place();
        raise();
        show();
        hideTimer_.start(kNoticeMilliseconds);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) Place();
        return false;
    }

private:
    void Place()
    {
        const QWidget* window = parentWidget();
        const int width = window->width();
        const int height = heightForWidth(width);
        setGeometry(0, window->height() - height, width, height);
    }

    QTimer hideTimer_;
};

} // namespace

void ShowGuardedException(const std::exception* error, TShowWhen when)
{
    // Read now: the exception is gone once the handler that caught it has returned.
    const Exception shown(error ? TApplication::MessageOf(*error) : "Unknown error");
    if (when == TShowWhen::Now) {
        if (Application) Application->ShowException(shown);
        return;
    }
    QTimer::singleShot(0, [shown] {
        if (Application) Application->ShowException(shown);
    });
}

TApplication::TApplication(int& argc, char** argv, TWindows windows)
    : TComponent(nullptr),
      qt_(std::make_unique<QApplication>(argc, argv)),
      title_(TitleFromExecutable(argc > 0 ? argv[0] : ""))
{
    Application = this;
    // Every move the window system reports counts toward the saver's end; merged moves would lose some.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    InstallHints(*qt_);
    // Every window of its own, message boxes and dialogs included, carries the program's icon when
    // it has one.
    if (windows == TWindows::OwnWindows && QFile::exists(kProgramIcon))
        QApplication::setWindowIcon(QIcon(kProgramIcon));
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
    for (size_t i = 1; i < title.size(); ++i) title[i] = platform::AsciiLower(title[i]);
    return title;
}

std::string TApplication::MessageOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
    return error.what();
}

std::string TApplication::DisplayText(const std::string& message)
{
    // Only a text whose last byte sorts after the full stop gets one: a letter, a digit or a slash
    // does ("JPEG error #42."), a quote, a bracket or a full stop does not ("Failed to set data
    // for 'Path'", "List index out of bounds (0)").
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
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
    if (TScreen::InsideHostWindow()) {
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
        if (mainForm_) {
            QWidget* window = mainForm_->Widget();
            auto* shown = window->findChild<QLabel*>(QStringLiteral("vclNotice"), Qt::FindDirectChildrenOnly);
            Notice* notice = shown ? static_cast<Notice*>(shown) : new Notice(window);
            notice->Show(QString::fromStdString(text));
        }
        return;
    }
    if (OnException) {
        OnException(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(text),
        QMessageBox::Ok, DialogParent());
    ExecDialog(box);
}

QWidget* TApplication::DialogParent() const
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (mainForm_ && mainForm_->Widget()->isVisible()) return mainForm_->Widget();
    return nullptr;
}

} // namespace vcl
