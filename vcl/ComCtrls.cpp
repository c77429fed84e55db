/*
 * Implements a pair of arrows that step a number shown in an edit, and a status bar that draws its
 * own panels. A step comes from an arrow button or, once Loaded has hooked them, from the edit's
 * up and down keys; both go through Step, which moves position_, writes the edit and raises
 * OnClick. SetPosition serves the program and the form description and raises no event. The bar's
 * panels come from the description, and a changed text only asks for a repaint, in which the
 * widget calls back into Paint.
 */
#include "vcl/ComCtrls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "vcl/ControlWidget.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Published.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

class StatusBarWidget : public ControlWidget<QWidget> {
public:
    explicit StatusBarWidget(TStatusBar* bar) : ControlWidget<QWidget>(bar), bar_(bar) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Guard([&] { bar_->Paint(painter); }, TShowWhen::AfterPaint);
    }

private:
    TStatusBar* bar_;
};

} // namespace

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new ControlWidget<QWidget>(this);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(widget);
    down_ = new QToolButton(widget);
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
        // With their size hints ignored, the arrows share the height equally and can shrink to
        // that of a low edit.
        arrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        arrow->setMouseTracking(true);
        layout->addWidget(arrow);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    clickOnRelease_ = false;
    AttachWidget(widget);
    QObject::connect(up_, &QToolButton::clicked, widget, [this] { Guard([&] { Step(TUDBtnType::btNext); }); });
    QObject::connect(down_, &QToolButton::clicked, widget, [this] { Guard([&] { Step(TUDBtnType::btPrev); }); });
}

// With limits 0 and 100 and the position at 50, setting 150 moves the position to 100 and writes
// "150"; setting 150 again writes nothing. The limits are sorted first because std::clamp needs
// low before high, and a description that sets Min to 200 before Max passes through a moment with
// 200 and 100.
void TUpDown::SetPosition(int position)
{
    // The edit hears of a new position only: setting the one it has writes nothing.
    const int kept = std::clamp(position, std::min(min_, max_), std::max(min_, max_));
    if (kept == position_) return;
    position_ = kept;
    WriteAssociate(position);
}

void TUpDown::WriteAssociate(int value)
{
    if (associate_) associate_->SetText(std::to_string(value));
}

// At 100 with limits 0 and 100, a step up gives 101: without wrapping it ends here, with no write
// and no OnClick, and with wrapping the position becomes 0.
void TUpDown::Step(TUDBtnType button)
{
    int next = position_ + (button == TUDBtnType::btNext ? 1 : -1);
    if (next > max_ || next < min_) {
        if (!wrap_) return;
        next = next > max_ ? min_ : max_;
    }
    position_ = next;
    WriteAssociate(position_);
    if (OnClick) OnClick(this, button);
}

// Until this runs associate_ is null, so a Position in the description sets the stepping point and
// leaves the edit's own text alone. The edit is looked up among the components of the same owner,
// and a name that is not an edit there throws.
void TUpDown::Loaded()
{
    if (associateName_.empty()) return;
    associate_ = dynamic_cast<TEdit*>(Owner()->FindComponent(associateName_));
    if (!associate_) throw Exception("Form description: " + associateName_ + " cannot be associated");
    // The arrows sit at the edit's right edge, as tall as the edit, and the edit's arrow keys step them.
    SetBounds(associate_->Left() + associate_->Width(), associate_->Top(), Width(), associate_->Height());
    // The hook returns true for the two keys it turns into steps and false for the others.
    associate_->KeyHook = [this](QKeyEvent* event) {
        if (event->key() == Qt::Key_Up) Step(TUDBtnType::btNext);
        else if (event->key() == Qt::Key_Down) Step(TUDBtnType::btPrev);
        else return false;
        return true;
    };
}

const TPublished& TUpDown::Published() const
{
    // Position is clamped to the limits known when it is set: 150 set before a Max of 200 becomes
    // 100, the default limit.
    static const TPublished table = TPublished::Of<TUpDown>(TWinControl::Published(),
        {
            {"Min", [](TUpDown& c, const DfmValue& v) { c.min_ = v.Int(); }},
            {"Max", [](TUpDown& c, const DfmValue& v) { c.max_ = v.Int(); }},
            {"Position", [](TUpDown& c, const DfmValue& v) { c.SetPosition(v.Int()); }},
            {"Wrap", [](TUpDown& c, const DfmValue& v) { c.wrap_ = v.Bool(); }},
            {"Associate", [](TUpDown& c, const DfmValue& v) { c.associateName_ = v.Identifier(); }},
        },
        {
            // The up-down's own click, which says the arrow, in place of the control's.
            {"OnClick", &TUpDown::OnClick},
        });
    return table;
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new StatusBarWidget(this);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColorFromName("clBtnFace"));
    widget->setPalette(palette);
    // Paint draws only edges and texts, so the background has to be filled from the palette before
    // it runs.
    widget->setAutoFillBackground(true);
    AttachWidget(widget);
    SetAlign(TAlign::alBottom);
}

// A bad index throws std::out_of_range from at(); a negative one becomes a huge size_t and fails
// the same way.
const std::string& TStatusBar::PanelText(int index) const
{
    return panels_.at(static_cast<size_t>(index)).text;
}

void TStatusBar::SetPanelText(int index, const std::string& text)
{
    if (index < 0 || index >= PanelCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    panels_[static_cast<size_t>(index)].text = text;
    // Only schedules a paint; Qt merges several updates made in one go.
    Widget()->update();
}

void TStatusBar::Paint(QPainter& painter) const
{
    const QColor light = ColorFromName("clBtnHighlight");
    const QColor dark = ColorFromName("clBtnShadow");
    const int height = Widget()->height();
    int left = 0;
    painter.setPen(Widget()->palette().color(QPalette::WindowText));
    for (const Panel& panel : panels_) {
        // Two pixels stay free between panels: a first panel 50 wide covers x 0 to 47, and the
        // next one starts at 50. Dark left and top edges with light right and bottom ones make it
        // look sunken.
        const QRect r(left, 2, panel.width - 2, height - 2);
        painter.setPen(dark);
        painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.setPen(light);
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        painter.setPen(Widget()->palette().color(QPalette::WindowText));
        painter.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            QString::fromStdString(panel.text));
        left += panel.width;
    }
}

const TPublished& TStatusBar::Published() const
{
    static const TPublished table = TPublished::Of<TStatusBar>(TWinControl::Published(),
        {
            {"SimplePanel",
                [](TStatusBar&, const DfmValue& v) {
                    // Only True is refused; a description that says False loads normally.
                    if (v.Bool()) throw Exception("Form description: simple status bars are not supported");
                }},
            {"Panels", [](TStatusBar& c, const DfmValue& v) { c.SetPanels(v); }},
        },
        {});
    return table;
}

// Replaces the whole list. An item without a Width keeps the default of 50, and one without a Text
// stays empty.
void TStatusBar::SetPanels(const DfmValue& value)
{
    if (value.kind != DfmValue::Kind::Items) throw Exception("Form description: Panels needs items");
    panels_.clear();
    for (const auto& item : value.items) {
        Panel panel;
        for (const auto& [key, v] : item) {
            if (key == "Width") panel.width = v.Int();
            else if (key == "Text") panel.text = v.Str();
            else throw Exception("Form description: a status panel has no property " + key);
        }
        panels_.push_back(panel);
    }
}

} // namespace vcl
