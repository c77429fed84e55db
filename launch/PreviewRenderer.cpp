#include "launch/PreviewRenderer.h"

#include <array>

#include <QImage>
#include <QPainter>

#include "preview/Preview.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/IntText.h"

int PreviewTick = 0;
int PreviewFrame = 0;

namespace {

// Each pass sleeps this long, and so does each look at a host that is not yet visible.
constexpr unsigned kPassMilliseconds = 10;
// Frame 1 is drawn while kBlueAfter < PreviewTick < kRoundEnd; past kRoundEnd the count starts
// again. At 10 ms a pass each colour stays about a second.
constexpr int kBlueAfter = 100;
constexpr int kRoundEnd = 200;

// The picture's pixels as a canvas draws it: at its own size, each pixel as it is.
platform::TRgbImage PixelsOf(const vcl::TPicture& picture)
{
    const int width = picture.Width();
    const int height = picture.Height();
    if (!picture.Graphic() || width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        picture.Graphic()->Draw(painter, QRect(0, 0, width, height));
    }
    platform::TRgbImage pixels{width, height, {}};
    pixels.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) pixels.Pixels.push_back(line[x] & 0xFFFFFFu);
    }
    return pixels;
}

// False when the window is gone, or never was.
bool WaitUntilVisible(vcl::TApplication& application, platform::TPreviewHost& host, std::uint32_t window)
{
    while (true) {
        switch (host.State(window)) {
        case platform::THostState::Visible: return true;
        case platform::THostState::Gone: return false;
        case platform::THostState::Hidden: break;
        }
        application.ProcessMessages();
        host.Sleep(kPassMilliseconds);
    }
}

} // namespace

void RunPreview(vcl::TApplication& application, const std::string& handleArgument, const THostOpener& openHost)
{
    application.CreateForm(PreviewForm);
    const std::unique_ptr<platform::TPreviewHost> host = openHost();
    const auto window = static_cast<std::uint32_t>(vcl::StrToInt(handleArgument));
    const std::array<platform::TRgbImage, 2> frames{
        PixelsOf(PreviewForm->Image1->Picture()), PixelsOf(PreviewForm->Image2->Picture())};

    if (!WaitUntilVisible(application, *host, window)) return;
    if (!host->Bind(window, frames)) return;
    // No messages are handled from here on: the drawing owns the thread until the host is hidden.
    while (host->State(window) == platform::THostState::Visible) {
        PreviewFrame = PreviewTick > kBlueAfter && PreviewTick < kRoundEnd ? 1 : 0;
        if (PreviewTick > kRoundEnd) PreviewTick = 0;
        host->Draw(static_cast<size_t>(PreviewFrame), 0, 0);
        host->Sleep(kPassMilliseconds);
        ++PreviewTick;
    }
}
