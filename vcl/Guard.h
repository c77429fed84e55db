#pragma once
// Exceptions never cross Qt's event loop: every place where Qt calls into the layer runs its work
// through Guard, which hands whatever escaped to the application's exception display.
#include <exception>

namespace vcl {

enum class TShowWhen {
    Now,
    // For work that runs while Qt paints: a box opened in the middle of a paint would paint within
    // it, so the display waits until the event loop is back.
    AfterPaint,
};

// error is null when what escaped was not an exception of ours or of the library: an unknown error.
void ShowGuardedException(const std::exception* error, TShowWhen when = TShowWhen::Now);

template <class Work>
void Guard(Work&& work, TShowWhen when = TShowWhen::Now)
{
    try {
        work();
    } catch (const std::exception& error) {
        ShowGuardedException(&error, when);
    } catch (...) {
        ShowGuardedException(nullptr, when);
    }
}

} // namespace vcl
