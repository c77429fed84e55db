// Every caption of the control bar shows whole, measured in the face the bar actually draws with.
#include <QCheckBox>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

namespace {

// The width of box left uncovered: a control created later lies on top of the earlier ones.
int UncoveredWidth(const vcl::TControl& box)
{
    const auto& siblings = box.Parent()->Controls();
    int width = box.Width();
    bool later = false;
    for (const vcl::TControl* other : siblings) {
        if (other == &box) {
            later = true;
            continue;
        }
        const bool overlapsRows = other->Top() < box.Top() + box.Height() && box.Top() < other->Top() + other->Height();
        if (later && overlapsRows && other->Left() > box.Left() && other->Left() < box.Left() + width)
            width = other->Left() - box.Left();
    }
    return width;
}

TEST_F(MainFormTest, EveryCaptionOfTheBarShowsWhole)
{
    std::unique_ptr<TMainForm> form(new TMainForm(vcl::Application));
    SCOPED_TRACE("drawn in " + QFontInfo(form->Panel1->Widget()->font()).family().toStdString());
    for (const vcl::TCheckBox* box : {form->RandomCheckBox, form->Frames, form->AutoPlay, form->FillScreen}) {
        const auto* widget = qobject_cast<const QCheckBox*>(box->Widget());
        ASSERT_NE(widget, nullptr);
        QStyleOptionButton option;
        option.initFrom(widget);
        option.text = widget->text();
        option.rect = QRect(0, 0, UncoveredWidth(*box), box->Height());
        const QRect contents = widget->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(widget->text()), contents.width())
            << widget->text().toStdString() << " in " << option.rect.width() << " pixels";
    }
    const QWidget* file = form->btnFile->Widget();
    const int frame = file->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    EXPECT_LE(file->fontMetrics().horizontalAdvance("File"), form->btnFile->Width() - 2 * frame);
    // The countdown sizes itself to its caption and stays clear of the first box.
    EXPECT_LE(form->Label2->Left() + form->Label2->Width(), form->RandomCheckBox->Left());
}

} // namespace
