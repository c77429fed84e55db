// Dispatch by extension and the failures that come before any decoding.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace glowra::test {
namespace {

TEST(PictureLoader, UnknownExtensionsAreRefusedBeforeTheFileIsOpened) {
    // None of these files exist: the extension alone decides, so no "Cannot open file".
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/nonexistent/arrow.cur", "cur"},
        {"/nonexistent/ARROW.CUR", "CUR"},
        {"/nonexistent/readme", ""},
        {"/nonexistent/trailing.", ""},
        {"/nonexistent/album.jpg/readme", ""},   // the dot of a folder is not the file's
        {"/nonexistent/photo.jpg.gz", "gz"},
        {"/nonexistent/picture.png", "png"},
        {"/nonexistent/drawing.emz", "emz"},
        {"relative.gif", "gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THROW(vcl::LoadGraphicFromFile(c.path), vcl::EInvalidGraphic);
        EXPECT_EQ(LoadMessage(c.path), std::string("Unknown picture file extension (.") + c.extension + ")");
    }
}

TEST(PictureLoader, KnownExtensionsInAnyCaseReachTheirDecoder) {
    TTempFolder folder;
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(QColor(Qt::red));
    const TBytes jpeg = EncodeJpeg(red);
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.JpEg"}) {
        SCOPED_TRACE(name);
        const auto graphic = vcl::LoadGraphicFromFile(folder.Write(name, jpeg));
        EXPECT_EQ(graphic->Width(), 4);
        EXPECT_EQ(graphic->Height(), 2);
    }
    // Garbage under each known extension reaches that extension's decoder and its message.
    const TBytes garbage(64, 0x20);
    EXPECT_EQ(LoadMessage(folder.Write("e.BMP", garbage)), "Bitmap image is not valid");
    EXPECT_EQ(LoadMessage(folder.Write("f.Ico", garbage)), "Icon image is not valid");
    EXPECT_EQ(LoadMessage(folder.Write("h.EMF", garbage)), "Metafile is not valid");
    EXPECT_EQ(LoadMessage(folder.Write("i.Wmf", garbage)), "Metafile is not valid");
    EXPECT_THROW(vcl::LoadGraphicFromFile(folder.Write("g.JPEG", garbage)), vcl::EJPEG);
}

TEST(PictureLoader, FilesThatCannotBeOpenedGiveThePathAsGiven) {
    TTempFolder folder;
    // Only regular files are pictures: a folder, a device and a pipe (which must not block the
    // slide show waiting for a writer) cannot be opened as one.
    std::filesystem::create_directory(folder.Path("folder.bmp"));
    std::filesystem::create_symlink("/dev/null", folder.Path("device.bmp"));
    ASSERT_EQ(::mkfifo(folder.Path("pipe.jpg").c_str(), 0600), 0);
    for (const std::string& path : {folder.Path("missing.jpg"), std::string("missing-relative.ico"),
                                   folder.Path("folder.bmp"), folder.Path("device.bmp"), folder.Path("pipe.jpg")}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(vcl::LoadGraphicFromFile(path), vcl::EFOpenError);
        EXPECT_EQ(LoadMessage(path), "Cannot open file " + path);
    }
}

TEST(PictureLoader, UnreadableFileCannotBeOpened) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads files without permission";
    TTempFolder folder;
    const std::string path = folder.Write("locked.bmp", TBytes(100, 0));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(LoadMessage(path), "Cannot open file " + path);
}

} // namespace
} // namespace glowra::test
