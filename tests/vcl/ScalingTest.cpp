// A form's places follow its font: scaling rounds as the window system does, labels take their
// caption's size, and the designed face is found where it is installed.
#include <fstream>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "tests/support/GuiTest.h"
#include "vcl/Application.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Fonts.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

using namespace testing_support;
using namespace vcl;

namespace {

constexpr const char* kDescription = R"(object ScaleForm: TScaleForm
  ClientWidth = 300
  ClientHeight = 200
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  object Strip: TPanel
    Left = 5
    Top = 7
    Width = 11
    Height = 3
    object Near: TImage
      Left = 0
      Top = 1
      Width = 5
      Height = 1
    end
    object Far: TImage
      Left = 5
      Top = 1
      Width = 5
      Height = 1
    end
  end
  object Count: TLabel
    Left = 100
    Top = 9
    Width = 50
    Height = 40
    Caption = '30'
  end
  object Fixed: TLabel
    Left = 100
    Top = 60
    Width = 50
    Height = 40
    AutoSize = False
    Caption = '30'
  end
end
)";

class TScaleForm : public TForm {
public:
    TScaleForm(TComponent* owner, const std::string& description) : TForm(owner) { LoadDescription(description); }
    VCL_FIELD(TPanel, Strip);
    VCL_FIELD(TImage, Near);
    VCL_FIELD(TImage, Far);
    VCL_FIELD(TLabel, Count);
    VCL_FIELD(TLabel, Fixed);
};

class Scaling : public testing::Test {
protected:
    void SetUp() override
    {
        const auto path = sandbox.Root() / "Scale.dfm";
        std::ofstream(path) << kDescription;
        form = new TScaleForm(Application, path.string());
    }
    void TearDown() override { delete form; }

    InProcessHome sandbox;
    TScaleForm* form = nullptr;
};

TEST(MulDiv, RoundsToTheNearestWithHalvesAwayFromZero)
{
    const struct {
        int number, numerator, denominator, result;
    } rows[] = {
        {5, 3, 2, 8}, {7, 3, 2, 11}, {4, 2, 3, 3}, {1, 1, 3, 0}, {2, 1, 3, 1}, {0, 7, 5, 0}, {-5, 3, 2, -8},
        {5, -3, 2, -8}, {5, 3, -2, -8}, {-4, 2, 3, -3}, {-1, 1, 3, 0}, {7, 1, 0, -1}, // no denominator
        {2000000000, 3, 2, -1}, // beyond a whole number
        {2000000000, 3, 4, 1500000000}, // the product may be beyond it, the result is not
    };
    for (const auto& row : rows)
        EXPECT_EQ(MulDiv(row.number, row.numerator, row.denominator), row.result)
            << row.number << " * " << row.numerator << " / " << row.denominator;
}

// Edges are scaled and rounded, so a control that truncation would leave a pixel short is not,
// and two controls that touch as designed still touch.
TEST_F(Scaling, PlacesScaleByRoundedEdgesDownToTheChildren)
{
    form->Strip->ChangeScale(3, 2);
    EXPECT_EQ(form->Strip->BoundsRect(), QRect(8, 11, 16, 4)); // edges 5..16 and 7..10 times 1.5
    EXPECT_EQ(form->Near->BoundsRect(), QRect(0, 2, 8, 1)); // 0..5 → 0..8 (7.5 rounds up)
    EXPECT_EQ(form->Far->BoundsRect(), QRect(8, 2, 7, 1)); // 5..10 → 8..15
    form->Strip->ChangeScale(2, 3);
    EXPECT_EQ(form->Strip->BoundsRect(), QRect(5, 7, 11, 3));
    EXPECT_EQ(form->Near->Left() + form->Near->Width(), form->Far->Left());
}

TEST_F(Scaling, AnAutoSizedLabelTakesItsCaptionsWidthAndTextHeight)
{
    const QFontMetrics metrics(form->Count->Widget()->font());
    for (const std::string caption : {"30", "-1", "100"}) {
        form->Count->SetCaption(caption);
        EXPECT_EQ(form->Count->Width(), metrics.horizontalAdvance(QString::fromStdString(caption))) << caption;
        EXPECT_EQ(form->Count->Height(), metrics.height()) << caption;
        EXPECT_EQ(form->Count->Left(), 100);
        EXPECT_EQ(form->Count->Top(), 9);
    }
    // Without AutoSize the description's size holds.
    form->Fixed->SetCaption("12345678");
    EXPECT_EQ(form->Fixed->BoundsRect(), QRect(100, 60, 50, 40));
}

// With the face installed (tools/install-packages brings it) the forms draw in it, at the text
// height they were designed for, so nothing is scaled.
TEST_F(Scaling, FormsDrawInTheDesignedFaceWhereItIsInstalled)
{
    const QFont font = form->Widget()->font();
    EXPECT_EQ(DesignedFaceFamily(), kDesignedFace);
    EXPECT_EQ(QFontInfo(font).family(), kDesignedFace);
    EXPECT_EQ(QFontMetrics(font).height(), 13);
    EXPECT_EQ(QFontMetrics(font).horizontalAdvance("30"), 12);
    EXPECT_EQ(form->Count->BoundsRect(), QRect(100, 9, 12, 13));
}

TEST(DesignedFace, FilesThatAreMissingOrNoFontAreSkipped)
{
    InProcessHome sandbox;
    const auto garbage = sandbox.Root() / "garbage.ttf";
    std::ofstream(garbage) << "not a font";
    std::vector<QString> files{
        QString::fromStdString((sandbox.Root() / "missing.ttf").string()), QString::fromStdString(garbage.string())};
    const int before = static_cast<int>(QFontDatabase::families().size());
    const QString family = DesignedFaceFamilyFrom(files);
    // Nothing was added, and the family is one the machine can draw with.
    EXPECT_EQ(static_cast<int>(QFontDatabase::families().size()), before);
    EXPECT_TRUE(family == kDesignedFace || family == "Sans Serif") << family.toStdString();
    files.push_back(kDesignedFaceFiles.front());
    EXPECT_EQ(DesignedFaceFamilyFrom(files), kDesignedFace);
}

// Each size of the .fon file is a face of its own: the one asked for by its letters' height comes
// out as a font file under the name given, and nothing comes out of a height it lacks or of bytes
// that are no .fon file.
TEST(DesignedFace, AFonFilesSizeIsTakenByItsLettersHeight)
{
    QFile file(kDesignedSizesFile);
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << kDesignedSizesFile.toStdString() << " is missing (fonts-wine)";
    const QByteArray fon = file.readAll();
    struct Case {
        int height, ascent, lineHeight; // ascent and line height 0: no such size
    } cases[] = {{11, 11, 13}, {13, 13, 16}, {16, 16, 20}, {12, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const QString family = QStringLiteral("Probe %1").arg(c.height);
        const QByteArray face = FaceOfLetterHeight(fon, c.height, family);
        EXPECT_EQ(face.isEmpty(), c.ascent == 0);
        if (face.isEmpty()) continue;
        ASSERT_GE(QFontDatabase::addApplicationFontFromData(face), 0);
        QFont font(family);
        font.setPixelSize(c.height);
        EXPECT_EQ(QFontInfo(font).family(), family);
        EXPECT_EQ(QFontMetrics(font).ascent(), c.ascent);
        EXPECT_EQ(QFontMetrics(font).height(), c.lineHeight);
    }
    EXPECT_TRUE(FaceOfLetterHeight(fon.left(200), 13, "Cut").isEmpty());
    EXPECT_TRUE(FaceOfLetterHeight("not a font at all", 13, "Garbage").isEmpty());
}

} // namespace
