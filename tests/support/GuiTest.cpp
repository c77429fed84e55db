#include "tests/support/GuiTest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWindow>

namespace testing_support {

namespace {
std::vector<std::string> shownErrors;
}

void RecordShownError(const std::string& text)
{
    shownErrors.push_back(text);
}

std::vector<std::string> TakeShownErrors()
{
    std::vector<std::string> taken;
    taken.swap(shownErrors);
    return taken;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Pump(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void DoubleClick(QWindow* window, QPoint first, QPoint second)
{
    // QTest's own double click cannot move between its presses.
    int& time = QTest::lastMouseTimestamp;
    for (const QPoint at : {first, second}) {
        const QPointF global = window->mapToGlobal(at);
        qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, ++time);
        qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, ++time);
        QCoreApplication::processEvents();
    }
    // The next click of a test is no third one of this pair.
    time += QTest::mouseDoubleClickInterval;
}

Sandbox::Sandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glowra-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / "config");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
}

Sandbox::~Sandbox()
{
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Sandbox::StorePath() const
{
    return root_ / "config" / "glowra" / "registry.reg";
}

void Sandbox::WriteStore(const std::vector<std::string>& valueLines) const
{
    std::filesystem::create_directories(StorePath().parent_path());
    std::ofstream out(StorePath(), std::ios::binary);
    out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    for (const std::string& line : valueLines) out << line << "\n";
}

std::string Sandbox::ReadStore() const
{
    std::ifstream in(StorePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path Sandbox::Folder(const std::string& name) const
{
    const std::filesystem::path folder = root_ / name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path WritePicture(const std::filesystem::path& path, int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    const std::string extension = path.extension().string();
    const bool jpeg = extension == ".jpg" || extension == ".JPG" || extension == ".jpeg";
    image.save(QString::fromStdString(path.string()), jpeg ? "JPG" : "BMP");
    return path;
}

} // namespace testing_support
