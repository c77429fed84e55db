// glowra-artwork [--check] [--look FOLDER] RESOURCES: makes every picture that Glowra carries and
// writes it under RESOURCES (the resources/ folder of the source tree): the splash's title
// pictures, the logo and program icons and the preview frames in artwork/, the sample pictures in
// pictures/. The title pictures and the logo come twice, the NAME@2x copy drawn anew at twice the
// size for scaled screens. With --check it writes nothing and reports each file that differs from what it would
// write (exit status 1). With --look it also saves each raster picture as PNG into FOLDER, at its
// own size and enlarged, for a person to judge.
//
// Everything is computed from fixed numbers, the script typeface of fonts-urw-base35 and Qt's
// and libjpeg's drawing and coding; with the same versions of those the output is the same byte for
// byte.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "tools/artwork/Encoders.h"
#include "tools/artwork/Icons.h"
#include "tools/artwork/Lettering.h"
#include "tools/artwork/Metafiles.h"
#include "tools/artwork/Scenes.h"

namespace {

using namespace artwork;

constexpr const char* kScriptFont = "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf";
constexpr int kTitleQuality = 92;
constexpr int kPhotoQuality = 88;

struct TFile {
    std::string path; // under the resources folder
    Bytes bytes;
    int enlarge = 0; // for --look: 0 when Qt cannot show it
};

std::vector<TFile> MakeAll()
{
    LoadScriptFont(kScriptFont);
    std::vector<TFile> files = {
        {"artwork/title-glowra.jpg", EncodeJpeg(TitlePicture("Glowra", 242, 70), kTitleQuality), 4},
        {"artwork/title-screen-saver.jpg", EncodeJpeg(TitlePicture("Screen Saver", 340, 52), kTitleQuality), 4},
        {"artwork/title-by.jpg", EncodeJpeg(TitlePicture("by", 55, 41), kTitleQuality), 4},
        {"artwork/title-quillmarsh.jpg", EncodeJpeg(TitlePicture("Quillmarsh", 461, 59), kTitleQuality), 4},
        {"artwork/title-glowra@2x.jpg", EncodeJpeg(TitlePicture("Glowra", 242, 70, 2), kTitleQuality), 2},
        {"artwork/title-screen-saver@2x.jpg", EncodeJpeg(TitlePicture("Screen Saver", 340, 52, 2), kTitleQuality), 2},
        {"artwork/title-by@2x.jpg", EncodeJpeg(TitlePicture("by", 55, 41, 2), kTitleQuality), 2},
        {"artwork/title-quillmarsh@2x.jpg", EncodeJpeg(TitlePicture("Quillmarsh", 461, 59, 2), kTitleQuality), 2},
        {"artwork/logo.ico", EncodeIcon4(LogoIcon()), 10},
        {"artwork/logo@2x.ico", EncodeIcon4(LogoIcon(2)), 5},
        {"artwork/glowra.ico", EncodeIcon4(EyeIcon()), 10},
        {"artwork/glowra.png", EncodePng(ToImage(EyeIcon())), 10},
        {"artwork/preview-frame-0.bmp", EncodeBitmap8(PreviewFrame(qRgb(255, 90, 82))), 4},
        {"artwork/preview-frame-1.bmp", EncodeBitmap8(PreviewFrame(qRgb(90, 90, 255))), 4},
        {"pictures/Lakeside.jpg", EncodeJpeg(LakeScene(), kPhotoQuality), 2},
        {"pictures/Balloons.bmp", EncodeBitmap24(BalloonScene()), 2},
        {"pictures/Sunflower.ico", EncodeIcon32(SunflowerIcon()), 10},
        {"pictures/Kite.emf", KiteMetafile(), 0},
        {"pictures/Sailboat.wmf", SailboatMetafile(), 0},
    };
    return files;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

void Look(const TFile& file, const std::filesystem::path& folder)
{
    const QImage picture = QImage::fromData(file.bytes.data(), static_cast<int>(file.bytes.size()));
    if (picture.isNull()) return;
    std::filesystem::create_directories(folder);
    const std::string stem = std::filesystem::path(file.path).filename().string();
    picture.save(QString::fromStdString((folder / (stem + ".png")).string()));
    picture.scaled(picture.size() * file.enlarge, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString((folder / (stem + ".x" + std::to_string(file.enlarge) + ".png")).string()));
}

int Usage()
{
    std::fprintf(stderr, "usage: glowra-artwork [--check] [--look FOLDER] RESOURCES\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    std::string look;
    std::string resources;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--check") check = true;
        else if (argument == "--look" && i + 1 < argc) look = argv[++i];
        else if (resources.empty() && !argument.starts_with("-")) resources = argument;
        else return Usage();
    }
    if (resources.empty()) return Usage();

    // Fonts need a GUI application, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::vector<TFile> files;
    try {
        files = MakeAll();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glowra-artwork: %s\n", error.what());
        return 1;
    }

    int status = 0;
    for (const TFile& file : files) {
        const std::filesystem::path path = std::filesystem::path(resources) / file.path;
        if (check) {
            if (ReadFile(path) != file.bytes) {
                std::printf("differs: %s\n", path.c_str());
                status = 1;
            }
        } else if (!WriteFile(path, file.bytes)) {
            std::fprintf(stderr, "glowra-artwork: cannot write %s\n", path.c_str());
            status = 1;
        }
        if (!look.empty() && file.enlarge > 0) Look(file, look);
    }
    return status;
}
