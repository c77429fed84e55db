// The built-in artwork and the folder dialog at the screen's scale. This program runs twice
// (tests/main/CMakeLists.txt): on a screen of one pixel to a unit and on one of two, both 1024 x 768
// units large.
#include <cmath>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include "splash/Splash.h"
#include "tests/main/MainFormFixture.h"
#include "tests/main/PictureComparison.h"

namespace {

namespace fs = std::filesystem;

// Pixels to a unit on this program's screen.
int Scale()
{
    return static_cast<int>(std::lround(QApplication::primaryScreen()->devicePixelRatio()));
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

// The folder dialog as the File button opens it on a folder of each kind of picture: the Size and
// Type columns are as wide as their longest text and the header's, in view as far as the screen
// allows, the side bar as wide as its entries (the sandbox's home has a longer name than
// "Computer"), and the dialog, grown for them, still on the screen.
TEST_F(ScaleTest, TheFolderDialogsColumnsAndSideBarFitTheirText)
{
    const fs::path folder = sandbox.Folder("pictures");
    for (const auto& sample : fs::directory_iterator(fs::path(GLOWRA_RESOURCES_DIR) / "pictures"))
        fs::copy_file(sample.path(), folder / sample.path().filename());
    const int files = static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    Create({PathSetting(folder), R"("AutoPlay"="0")"});

    bool checked = false;
    auto inspect = std::make_shared<std::function<void()>>();
    *inspect = [&, inspect] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) {
            QTimer::singleShot(10, *inspect);
            return;
        }
        *inspect = nullptr;
        checked = true;
        // Closed however the checks end, so that a failed one never leaves the test waiting.
        const std::unique_ptr<QFileDialog, void (*)(QFileDialog*)> closing(dialog, [](QFileDialog* d) { d->reject(); });
        auto* list = dialog->findChild<QTreeView*>("treeView");
        auto* sidebar = dialog->findChild<QListView*>("sidebar");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(sidebar, nullptr);
        QHeaderView* header = list->header();
        const QAbstractItemModel* model = list->model();
        const QModelIndex root = list->rootIndex();
        const int textMargin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int headerMargin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);

        // What each column must hold, by the widgets' own font metrics.
        const auto needed = [&](int section) {
            int width = header->fontMetrics().horizontalAdvance(model->headerData(section, Qt::Horizontal).toString())
                        + headerMargin;
            for (int row = 0; row < model->rowCount(root); ++row)
                width = std::max(
                    width, list->fontMetrics().horizontalAdvance(model->index(row, section, root).data().toString())
                               + textMargin);
            return width;
        };
        const auto columnsFit = [&] {
            for (const int section : {1, 2})
                if (header->sectionSize(section) < needed(section)) return false;
            return true;
        };
        // The folder's listing arrives from a thread of the model's, and is fitted once it has.
        ASSERT_TRUE(testing_support::PumpUntil([&] { return model->rowCount(root) == files; }))
            << model->rowCount(root) << " of " << files << " files listed";
        testing_support::PumpUntil(columnsFit, std::chrono::seconds(2));
        for (const int section : {1, 2}) {
            const std::string name = model->headerData(section, Qt::Horizontal).toString().toStdString();
            SCOPED_TRACE(name);
            EXPECT_GE(header->sectionSize(section), needed(section)) << "the column cuts its text off";
            const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
            const bool atScreenWidth =
                dialog->frameGeometry().width() >= dialog->screen()->availableGeometry().width() - 1;
            EXPECT_TRUE(right <= list->viewport()->width() || atScreenWidth)
                << "out of view at " << right << " of " << list->viewport()->width() << " in a dialog of "
                << dialog->width() << " on a screen of " << dialog->screen()->availableGeometry().width();
        }

        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
            << "the dialog at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << ", "
            << dialog->frameGeometry().width() << " wide, leaves the screen";

        const QAbstractItemModel* places = sidebar->model();
        ASSERT_GE(places->rowCount(), 2);
        for (int row = 0; row < places->rowCount(); ++row) {
            const QModelIndex place = places->index(row, 0);
            const QString text = place.data().toString();
            SCOPED_TRACE(text.toStdString());
            const int width = sidebar->visualRect(place).left() + sidebar->iconSize().width()
                              + sidebar->fontMetrics().horizontalAdvance(text) + textMargin;
            EXPECT_LE(width, sidebar->viewport()->width()) << "the side bar cuts the entry off";
        }
    };
    QTimer::singleShot(10, *inspect);
    MainForm->btnFileClick(MainForm->btnFile);
    EXPECT_TRUE(checked);
}

} // namespace
