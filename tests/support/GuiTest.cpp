/*
 * Gives window tests their error log, message pumping, mouse input and private home. Reports
 * gather in shownErrors until TakeShownErrors empties it. Both pumps run RepeatUntil with the same
 * step between looks, so they differ only in their condition. The store's path derives from the
 * home's root, which the constructor also puts into the environment.
 */
#include "tests/support/GuiTest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWindow>

#include "tests/support/Waits.h"

namespace testing_support {

namespace {
std::vector<std::string> shownErrors;
}

// Outside the unnamed namespace because the test main declares it itself and installs it as the
// application's OnException.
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

namespace {

// One step of a wait: up to 10 ms of messages, then a short sleep so that an idle wait does not
// spin.
void HandleMessagesAWhile()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    return RepeatUntil(done, deadline, HandleMessagesAWhile);
}

void Pump(std::chrono::milliseconds time)
{
    // The condition never holds, so the loop ends by time alone; a time of zero handles no
    // messages.
    RepeatUntil([] { return false; }, time, HandleMessagesAWhile);
}

void DoubleClick(QWindow* window, QPoint first, QPoint second)
{
    // QTest's own double click cannot move between its presses.
    int& time = QTest::lastMouseTimestamp;
    // Each event moves QTest's shared clock on by one, so the second press comes two milliseconds
    // after the first, well within the double-click interval.
    for (const QPoint at : {first, second}) {
        const QPointF global = window->mapToGlobal(at);
        qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, ++time);
        qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, ++time);
        QCoreApplication::processEvents();
    }
    // The next click of a test is no third one of this pair.
    time += QTest::mouseDoubleClickInterval;
}

InProcessHome::InProcessHome() : folder_("glowra-test")
{
    std::filesystem::create_directories(Root() / "config");
    // The final 1 replaces a value already set, so the newest home wins. setenv copies the text,
    // so the temporary path may go.
    setenv("HOME", Root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
}

std::filesystem::path InProcessHome::StorePath() const
{
    return Root() / "config" / "glowra" / "registry.reg";
}

void InProcessHome::WriteStore(const std::vector<std::string>& valueLines) const
{
    std::filesystem::create_directories(StorePath().parent_path());
    std::ofstream out(StorePath(), std::ios::binary);
    out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    for (const std::string& line : valueLines) out << line << "\n";
}

// A store that was never written reads as an empty string.
std::string InProcessHome::ReadStore() const
{
    std::ifstream in(StorePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path InProcessHome::Folder(const std::string& name) const
{
    std::filesystem::path folder = Root() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path WritePicture(const std::filesystem::path& path, int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    const std::string extension = path.extension().string();
    // The format is chosen by these exact spellings and passed to save by name; any other
    // extension, even .JPEG, gives a bitmap.
    const bool jpeg = extension == ".jpg" || extension == ".JPG" || extension == ".jpeg";
    image.save(QString::fromStdString(path.string()), jpeg ? "JPG" : "BMP");
    return path;
}

} // namespace testing_support
