#pragma once
// Support for window tests on Qt's offscreen platform: one application object for the test
// program, the messages it would have shown, waits that keep Qt's messages flowing and a private
// home for each test.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QPoint>

#include "tests/support/TempFolder.h"

class QWindow;

namespace testing_support {

// The messages the exception display showed since the last call, in order (and forgets them).
std::vector<std::string> TakeShownErrors();

// Handles this process's Qt messages (timers, input, repaints) until done() holds or the deadline
// passes; returns done(). For what happens in this process; e2e::PollUntil watches others.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(5));
// Handles messages for the given time.
void Pump(std::chrono::milliseconds time);

// Two left clicks in quick succession at first and then at second (points of the window), given to
// the window system's own input path, which pairs them into a double click by time and place.
void DoubleClick(QWindow* window, QPoint first, QPoint second);

// A fresh HOME and XDG_CONFIG_HOME that this test process itself moves into (its environment
// points there from construction on), for the forms it runs in process; removed afterwards.
class InProcessHome {
public:
    InProcessHome();
    InProcessHome(const InProcessHome&) = delete;
    InProcessHome& operator=(const InProcessHome&) = delete;

    std::filesystem::path Root() const { return folder_.Path(); }
    std::filesystem::path StorePath() const;
    // Writes the settings store with these value lines under the Glowra key, as written.
    void WriteStore(const std::vector<std::string>& valueLines) const;
    std::string ReadStore() const;
    // A folder under the sandbox, created empty.
    std::filesystem::path Folder(const std::string& name) const;

private:
    TempFolder folder_;
};

// Writes a solid-colour picture of the given size, a JPEG when the name says so and a bitmap
// otherwise; returns its path.
std::filesystem::path WritePicture(const std::filesystem::path& path, int width, int height, unsigned rgb);

} // namespace testing_support
