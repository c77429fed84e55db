// Writes small pictures of each of the more formats into a folder: the fuzz targets' seeds.
//     glowra_format_samples FOLDER
#include "tests/picture/MoreFormatFixtures.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <exception>
#include <string>

// Paints one two-colour picture and one plain green one, then writes them in six formats as still,
// turned and animated samples, thirteen files in all. The exit code is 2 for a wrong argument
// count, 1 when writing throws and 0 otherwise. The first exception ends the run, leaving the
// files already written in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glowra_format_samples FOLDER\n");
        return 2;
    }
    using vcl::picture::TFormat;
    const std::string folder = argv[1];
    QImage picture(40, 24, QImage::Format_RGB32);
    picture.fill(0xFF3060A0u);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the picture is encoded.
    QPainter(&picture).fillRect(0, 0, 20, 12, QColor(0xE0, 0x40, 0x20));
    QImage other(40, 24, QImage::Format_RGB32);
    other.fill(0xFF10E010u);
    try {
        for (const TFormat format :
            {TFormat::Png, TFormat::Gif, TFormat::Tiff, TFormat::WebP, TFormat::Heic, TFormat::Avif}) {
            const std::string name = folder + "/sample";
            const std::string extension = std::string(".") + glowra::test::ExtensionOf(format);
            glowra::test::WriteMoreFormat(name + extension, format, picture);
            if (format != TFormat::Gif) glowra::test::WriteMoreFormat(name + "-turned" + extension, format, picture, 6);
            if (format == TFormat::Gif || format == TFormat::WebP)
                glowra::test::WriteAnimation(name + "-moving" + extension, format, picture, other);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glowra_format_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
