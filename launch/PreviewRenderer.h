#pragma once
// The preview: the product name, red and blue by turns, drawn into a window of another program
// for as long as that window is shown.
#include <functional>
#include <memory>
#include <string>

#include "platform/X11Host.h"
#include "vcl/Application.h"

namespace vcl {
class TApplication;
}

// The passes drawn, as the animation counts them, and the frame of the pass (0 or 1). They live
// as long as the process and are not reset when the preview starts.
extern int PreviewTick;
extern int PreviewFrame;

using THostOpener = std::function<std::unique_ptr<platform::TPreviewHost>()>;

// Creates PreviewForm (hidden), reads handleArgument as the host window's id, waits until that
// window is visible and then draws a frame at its top-left corner every pass until it is not.
// A window that is gone, or never was, ends the preview quietly. Raises EConvertError, before
// anything is drawn, when the argument is no whole number.
void RunPreview(vcl::TApplication& application, const std::string& handleArgument,
    const THostOpener& openHost = platform::OpenX11Host);
