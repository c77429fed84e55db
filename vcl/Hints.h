#pragma once
class QApplication;

namespace vcl {

// Hints show after the pointer rests 500 ms over a control and hide after 2500 ms; a control
// without a hint of its own shows that of its nearest parent that has one.
constexpr int kHintPause = 500;
constexpr int kHintHidePause = 2500;

void InstallHints(QApplication& application);

} // namespace vcl
