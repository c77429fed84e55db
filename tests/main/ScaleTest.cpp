// The built-in artwork at the screen's scale. This program runs twice
// (tests/main/CMakeLists.txt): on a screen of one pixel to a unit and on one of two, both 1024 x 768
// units large.
#include <cmath>
#include <filesystem>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "splash/Splash.h"
#include "tests/main/MainFormFixture.h"
#include "tests/main/PictureComparison.h"

namespace {

namespace fs = std::filesystem;

// Pixels to a unit on this program's screen.
int Scale()
{
    return static_cast<int>(std::lround(QGuiApplication::primaryScreen()->devicePixelRatio()));
}

// A file of the built-in artwork as Qt's own readers see it; NAME@2x for a scale of 2.
QImage Artwork(const std::string& stem, const std::string& extension, int scale)
{
    QFile file(QString::fromStdString(":/artwork/" + stem + (scale == 2 ? "@2x" : "") + extension));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QImage::fromData(file.readAll()).convertToFormat(QImage::Format_ARGB32);
}

// What a control shows, in the screen's pixels.
QImage Shown(vcl::TControl& control)
{
    return control.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The first pixel at which shown differs from the opaque pixels of expected, or a size mismatch.
testing::AssertionResult ShowsOpaquePixelsOf(const QImage& shown, const QImage& expected)
{
    if (expected.isNull()) return testing::AssertionFailure() << "no artwork to compare with";
    if (shown.size() != expected.size())
        return testing::AssertionFailure() << "shown " << shown.width() << "x" << shown.height() << ", artwork "
                                           << expected.width() << "x" << expected.height();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            if (qAlpha(want) != 0 && shown.pixel(x, y) != want)
                return testing::AssertionFailure() << "at " << x << "," << y << " shown " << std::hex
                                                   << shown.pixel(x, y) << " instead of " << want;
        }
    return testing::AssertionSuccess();
}

class ScaleTest : public MainFormTest {
protected:
    void TearDown() override
    {
        delete SplashScreen;
        SplashScreen = nullptr;
        MainFormTest::TearDown();
    }
};

struct ArtworkCase {
    const char* control;
    const char* stem;
    const char* extension;
};

// Each picture of the bar and the splash shows the artwork made for the screen's scale, pixel for
// pixel, in its designed place; on a scaled screen that is not the plain picture enlarged.
TEST_F(ScaleTest, TheLogoAndTitlesShowTheArtworkOfTheScreensScale)
{
    Create({PathSetting(Pictures({{"a.bmp", 10, 10}})), R"("AutoPlay"="0")"});
    vcl::Application->CreateForm(SplashScreen);
    MainForm->Splash = SplashScreen;
    const int scale = Scale();
    const ArtworkCase cases[] = {
        {"Image2", "logo", ".ico"},
        {"Image1", "title-glowra", ".jpg"},
        {"Image2", "title-screen-saver", ".jpg"},
        {"Image3", "title-by", ".jpg"},
        {"Image4", "title-quillmarsh", ".jpg"},
    };
    for (const ArtworkCase& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + " at " + std::to_string(scale) + "x");
        vcl::TForm* form = c.stem == std::string("logo") ? static_cast<vcl::TForm*>(MainForm) : SplashScreen;
        auto* image = dynamic_cast<vcl::TImage*>(form->FindComponent(c.control));
        ASSERT_NE(image, nullptr);
        const QImage plain = Artwork(c.stem, c.extension, 1);
        EXPECT_EQ(image->Width(), plain.width()) << "the designed size changed";
        EXPECT_EQ(image->Height(), plain.height()) << "the designed size changed";

        const QImage shown = Shown(*image);
        EXPECT_TRUE(ShowsOpaquePixelsOf(shown, Artwork(c.stem, c.extension, scale)));
        if (scale == 2 && shown.size() == plain.size() * 2) {
            for (const Qt::TransformationMode mode : {Qt::FastTransformation, Qt::SmoothTransformation})
                EXPECT_GT(testing_support::ShareApart(shown, testing_support::Enlarged(plain, mode)), 0.01)
                    << "the plain picture enlarged, mode " << mode;
        }
    }
}

// A picture given to the logo at run time replaces the artwork at every scale: its copy for scaled
// screens goes with it.
TEST_F(ScaleTest, APictureGivenToTheLogoTakesThePlaceOfBothCopies)
{
    Create({PathSetting(Pictures({{"a.bmp", 10, 10}}))});
    const fs::path replacement =
        testing_support::WritePicture(sandbox.Folder("elsewhere") / "green.bmp", 32, 32, 0x00C000);
    MainForm->Image2->Picture().LoadFromFile(replacement.string());
    const QImage shown = Shown(*MainForm->Image2);
    ASSERT_EQ(shown.size(), QSize(32, 32) * Scale());
    for (const QPoint p : {QPoint(0, 0), QPoint(shown.width() / 2, shown.height() / 2), QPoint(shown.width() - 1, 0)})
        EXPECT_EQ(shown.pixel(p), qRgb(0, 0xC0, 0)) << p.x() << "," << p.y();
}

} // namespace
