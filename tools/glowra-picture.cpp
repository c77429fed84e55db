// glowra-picture [--all-formats] [--render DIR [--size WxH] [--background COLOR]] FILE...: loads
// each file as the slide show would (with --all-formats, as it does with that option) and prints
// its size or the message the slide show would report. With
// --render, each picture that loads is also drawn as the slide show draws it, over the black
// window (or COLOR, a name or #RRGGBB, to see dark drawings), into DIR/NAME.png (NAME being the
// file's name): at its own size, or stretched over WxH.
// Exit status 0 when every file loaded, 1 otherwise, 2 for a wrong command line.
// Decoding and drawing need no display, so neither does this tool.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/Graphic.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TOptions {
    std::string renderFolder; // empty: no drawing
    std::optional<QSize> size; // none: the picture's own size
    QColor background = Qt::black;
    std::vector<std::string> files;
};

std::optional<QSize> ParseSize(const std::string& text)
{
    int width = 0;
    int height = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<TOptions> ParseCommandLine(int argc, char* argv[])
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--render" && i + 1 < argc) {
            options.renderFolder = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            options.size = ParseSize(argv[++i]);
            if (!options.size) return std::nullopt;
        } else if (arg == "--all-formats") {
            vcl::picture::TakeMoreFormats(true);
        } else if (arg == "--background" && i + 1 < argc) {
            options.background = QColor::fromString(QString::fromLocal8Bit(argv[++i]));
            if (!options.background.isValid()) return std::nullopt;
        } else {
            options.files.push_back(arg);
        }
    }
    const bool drawingOption = options.size || options.background != QColor(Qt::black);
    if (options.files.empty() || (drawingOption && options.renderFolder.empty())) return std::nullopt;
    return options;
}

// The slide show's drawing: the picture stretched over its area on the black window.
bool Render(const vcl::TGraphic& graphic, QSize size, const QColor& background, const std::string& path)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    graphic.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<TOptions> options = ParseCommandLine(argc, argv);
    if (!options) {
        std::cerr << "usage: glowra-picture [--all-formats] [--render DIR [--size WxH] [--background COLOR]] FILE...\n";
        return 2;
    }
    int status = 0;
    for (const std::string& path : options->files) {
        try {
            // Within the slide show's time limit, and decoded for the area as a filled slide is.
            vcl::picture::TDecodeOptions decode;
            decode.budget = vcl::picture::TBudget::Within(
                vcl::picture::kDecodeTimeLimit, nullptr, vcl::picture::kDecodeTimePerPixel);
            decode.placement.fit = options->size;
            const auto graphic = vcl::LoadGraphicFromFile(path, decode);
            std::cout << path << ": " << graphic->Width() << 'x' << graphic->Height() << '\n';
            if (options->renderFolder.empty()) continue;
            const QSize size = options->size.value_or(QSize(graphic->Width(), graphic->Height()));
            const std::string name = std::filesystem::path(path).filename().string();
            if (!Render(*graphic, size, options->background, options->renderFolder + "/" + name + ".png")) {
                std::cerr << path << ": cannot write into " << options->renderFolder << '\n';
                status = 1;
            }
        } catch (const std::bad_alloc&) {
            // As the slide show reports a picture too large for memory.
            std::cout << path << ": Out of memory\n";
            status = 1;
        } catch (const vcl::Exception& e) {
            std::cout << path << ": " << e.Message() << '\n';
            status = 1;
        }
    }
    return status;
}
