/*
 * Joins a control to its Qt widget: state set on the control is passed to the widget, and the
 * widget's mouse events come back as the control's events. AttachWidget has to run before setters
 * that use the widget directly, such as SetParent and SetEnabled. A change to an aligned control
 * makes its parent run AlignControls, which hands out the parent's area through SetBounds. bounds_
 * holds scaled units or, with inScreenPixels_, device pixels; ApplyGeometry, PrepareToPaint and
 * ControlPoint convert between them.
 */
#include "vcl/Controls.h"

#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "vcl/Exceptions.h"
#include "vcl/Fonts.h"
#include "vcl/FormDescription.h"
#include "vcl/Pointer.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

// The widget property in which AttachWidget stores the control and FromWidget finds it again.
constexpr const char* kControlProperty = "vclControl";

// The controls that the last two left presses reached: the window system pairs presses into a
// double click by place and time alone, the framework only when both reached one control.
TControl* latestPress = nullptr;
TControl* pressBefore = nullptr;
// The event time of latestPress, by which WidgetMouseDoubleClick knows whether the second press
// was already delivered.
quint64 latestPressTime = 0;

// Shift held with the left button gives 1 + 8 = 9. On a release Qt no longer counts the released
// button among the buttons, so a plain left release gives 0.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

// Returns false and leaves out untouched for other buttons, such as the side buttons; the callers
// then drop the event.
bool ButtonOf(Qt::MouseButton button, TMouseButton& out)
{
    switch (button) {
    case Qt::LeftButton: out = TMouseButton::mbLeft; return true;
    case Qt::RightButton: out = TMouseButton::mbRight; return true;
    case Qt::MiddleButton: out = TMouseButton::mbMiddle; return true;
    default: return false;
    }
}

TAlign AlignFromName(const std::string& name)
{
    if (name == "alNone") return TAlign::alNone;
    if (name == "alTop") return TAlign::alTop;
    if (name == "alBottom") return TAlign::alBottom;
    if (name == "alLeft") return TAlign::alLeft;
    if (name == "alRight") return TAlign::alRight;
    if (name == "alClient") return TAlign::alClient;
    throw Exception("Form description: unknown alignment " + name);
}

QString FamilyFor(const std::string& name)
{
    if (name == kDesignedFace) return DesignedFaceFamily();
    return QString::fromStdString(name);
}

} // namespace

// System colours are read from the application's palette at the time of the call, so a colour
// fetched earlier does not follow a later palette change.
QColor ColorFromName(const std::string& name)
{
    const QPalette palette = QApplication::palette();
    if (name == "clBlack") return Qt::black;
    if (name == "clWhite") return Qt::white;
    if (name == "clBtnFace") return palette.color(QPalette::Button);
    if (name == "clWindow") return palette.color(QPalette::Base);
    if (name == "clWindowText" || name == "clBtnText") return palette.color(QPalette::WindowText);
    if (name == "clBtnHighlight") return palette.color(QPalette::Light);
    if (name == "clBtnShadow") return palette.color(QPalette::Dark);
    throw Exception("Form description: unknown colour " + name);
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl()
{
    // The owned controls go first, while the widgets they sit in still exist.
    DestroyComponents();
    // A later control could get this one's address and be mistaken for the control that was
    // pressed.
    if (latestPress == this) latestPress = nullptr;
    if (pressBefore == this) pressBefore = nullptr;
    if (parent_) parent_->RemoveControl(this);
    delete widget_.data();
}

// Gives null for a null widget and for one without the property; parents of the widget are not
// searched.
TControl* TControl::FromWidget(const QWidget* widget)
{
    if (!widget) return nullptr;
    return static_cast<TControl*>(widget->property(kControlProperty).value<void*>());
}

void TControl::AttachWidget(QWidget* widget)
{
    widget_ = widget;
    // Stored as a TControl pointer because FromWidget casts the void pointer straight back to that
    // type.
    widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget_->setMouseTracking(true);
    widget_->setAttribute(Qt::WA_AlwaysShowToolTips);
    bounds_ = QRect(0, 0, widget_->width(), widget_->height());
    ApplyCursor();
}

// The old parent lets go before the new one takes over, so the control is never in two lists of
// children.
void TControl::SetParent(TWinControl* parent)
{
    if (parent_ == parent) return;
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_) {
        widget_->setParent(parent_->Widget());
        parent_->InsertControl(this);
        // Qt moves a widget to (0, 0) and hides it when its parent changes, so its place and
        // visibility have to be applied again.
        ApplyGeometry();
        widget_->setVisible(visible_);
        RequestRealign();
    }
}

// A maximum of 0 means no limit. The minimum is applied last and wins: with a maximum of 100 and a
// minimum of 120, a width of 150 becomes 100 and then 120. Negative sizes end as 0.
void TControl::SetBounds(int left, int top, int width, int height)
{
    if (constraints_.MaxWidth > 0 && width > constraints_.MaxWidth) width = constraints_.MaxWidth;
    if (constraints_.MaxHeight > 0 && height > constraints_.MaxHeight) height = constraints_.MaxHeight;
    if (width < constraints_.MinWidth) width = constraints_.MinWidth;
    if (height < constraints_.MinHeight) height = constraints_.MinHeight;
    const QRect bounds(left, top, std::max(width, 0), std::max(height, 0));
    if (bounds == bounds_) return;
    bounds_ = bounds;
    ApplyGeometry();
    // The space left for the siblings depends on this size. When the parent itself is placing the
    // control, its aligning_ flag turns the request away.
    if (align_ != TAlign::alNone) RequestRealign();
}

void TControl::ApplyGeometry()
{
    if (!widget_) return;
    if (!inScreenPixels_) {
        widget_->setGeometry(bounds_);
        return;
    }
    // The widget takes the scaled units that hold the control's pixels; what lies beyond them is
    // left unpainted.
    const qreal ratio = widget_->devicePixelRatioF();
    // At ratio 1.5, pixels 10 to 110 run from 6.67 to 73.33 units, so the widget takes 6 to 74, a
    // width of 68.
    const int left = static_cast<int>(std::floor(bounds_.x() / ratio));
    const int top = static_cast<int>(std::floor(bounds_.y() / ratio));
    const int right = static_cast<int>(std::ceil((bounds_.x() + bounds_.width()) / ratio));
    const int bottom = static_cast<int>(std::ceil((bounds_.y() + bounds_.height()) / ratio));
    widget_->setGeometry(left, top, right - left, bottom - top);
}

// The numbers in bounds_ stay as they are; only their unit changes.
void TControl::SetInScreenPixels(bool value)
{
    if (inScreenPixels_ == value) return;
    inScreenPixels_ = value;
    ApplyGeometry();
    if (align_ != TAlign::alNone) RequestRealign();
}

// Makes one painter unit one device pixel and moves the origin to the control's corner. At ratio
// 1.5 a control at pixel 10 has its widget at unit 6, which is pixel 9, so the origin moves by 1.
// The scale has to come first, since the translation is counted in pixels.
void TControl::PrepareToPaint(QPainter& painter) const
{
    if (!inScreenPixels_) return;
    const qreal ratio = widget_->devicePixelRatioF();
    const QPoint origin = widget_->pos();
    painter.scale(1 / ratio, 1 / ratio);
    painter.translate(bounds_.x() - origin.x() * ratio, bounds_.y() - origin.y() * ratio);
}

// The reverse of PrepareToPaint. With the same numbers, widget x 1 gives floor(7 * 1.5) - 10 = 0,
// and widget x 0 gives 9 - 10 = -1, in the unpainted margin outside the control.
QPoint TControl::ControlPoint(const QPointF& widgetPoint) const
{
    if (!inScreenPixels_) return widgetPoint.toPoint();
    const qreal ratio = widget_->devicePixelRatioF();
    const QPointF origin = widget_->pos();
    return QPoint(static_cast<int>(std::floor((widgetPoint.x() + origin.x()) * ratio)) - bounds_.x(),
        static_cast<int>(std::floor((widgetPoint.y() + origin.y()) * ratio)) - bounds_.y());
}

void TControl::SetVisible(bool visible)
{
    if (visible_ == visible) return;
    visible_ = visible;
    // Has to come before the hiding, because Qt passes the focus of a hidden widget on to another
    // one by itself.
    if (parent_ && !visible) ReturnFocusToWindow();
    // Without a parent only the flag is kept, as Qt would show the widget as a window of its own;
    // SetParent applies the flag later.
    if (parent_) widget_->setVisible(visible);
    if (align_ != TAlign::alNone) RequestRealign();
}

void TControl::ReturnFocusToWindow()
{
    // A control that goes out of sight with the focus hands it to its window, whose handlers then
    // hear the keys, not to another control.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == widget_ || widget_->isAncestorOf(focus))) widget_->window()->setFocus(Qt::OtherFocusReason);
}

// Goes by the flags of the control and its parents, not by whether Qt has the window on the
// screen.
bool TControl::Showing() const
{
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::SetAlign(TAlign align)
{
    if (align_ == align) return;
    align_ = align;
    RequestRealign();
}

void TControl::RequestRealign()
{
    if (parent_) parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    widget_->setEnabled(enabled);
}

void TControl::SetCursor(TCursor cursor)
{
    if (cursor_ == cursor) return;
    cursor_ = cursor;
    ApplyCursor();
}

void TControl::ApplyCursor()
{
    if (!widget_) return;
    switch (cursor_) {
    case crNone: widget_->setCursor(HiddenPointer()); break;
    case crArrow: widget_->setCursor(Qt::ArrowCursor); break;
    default:
        // A windowed control shows the arrow whatever its parent shows; another one has its own
        // cursor removed and so takes on that of the widget it sits in.
        if (IsWindowed()) widget_->setCursor(Qt::ArrowCursor);
        else widget_->unsetCursor();
    }
}

// The parent may follow its own parent in turn, so the answer comes from the first control up the
// chain with a setting of its own, or from the topmost one.
bool TControl::ShowHint() const
{
    if (parentShowHint_ && parent_) return parent_->ShowHint();
    return showHint_;
}

void TControl::SetShowHint(bool value)
{
    showHint_ = value;
    // A value of its own ends the following of the parent; the ParentShowHint property can turn it
    // on again.
    parentShowHint_ = false;
}

// The nearest hint up the chain counts, the control's own first; the result is empty when none has
// one.
std::string TControl::EffectiveHint() const
{
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->hint_.empty()) return c->hint_;
    return {};
}

// Applies the limit to the present size at once. Lifting it later does not bring the old size
// back: 200 cut to 100 stays 100.
void TControl::SetMaxHeight(int value)
{
    constraints_.MaxHeight = value;
    SetBounds(Left(), Top(), Width(), Height());
}

void TControl::SetMaxWidth(int value)
{
    constraints_.MaxWidth = value;
    SetBounds(Left(), Top(), Width(), Height());
}

void TControl::SetFont(const QFont& font)
{
    widget_->setFont(font);
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

// QWidget's default double-click handler calls mousePressEvent with the same event, so a double
// click can arrive here before WidgetMouseDoubleClick gets it.
void TControl::WidgetMousePress(QMouseEvent* event)
{
    // A double click comes as its own event, not as another press.
    if (event->type() == QEvent::MouseButtonDblClick) return;
    Press(event);
}

void TControl::Press(QMouseEvent* event)
{
    TMouseButton button;
    if (!ButtonOf(event->button(), button)) return;
    // Only left presses enter the pairing history and prepare a click; the other buttons just
    // raise OnMouseDown.
    if (button == TMouseButton::mbLeft) {
        pressed_ = true;
        afterDouble_ = false;
        pressBefore = latestPress;
        latestPress = this;
        latestPressTime = event->timestamp();
    }
    if (OnMouseDown) {
        const QPoint p = ControlPoint(event->position());
        OnMouseDown(this, button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    }
}

// Decides whether both presses of a pair reached this control. After a press on control A and a
// quick one on B, B gets the double click: if B's press has not been seen, latestPress is still A
// and the event is handled as a press; if it has, pressBefore is A and nothing is left to do.
void TControl::WidgetMouseDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Qt may or may not hand over the second press of the pair before the double click.
    const bool secondPressSeen = latestPress == this && latestPressTime == event->timestamp();
    const TControl* first = secondPressSeen ? pressBefore : latestPress;
    if (first != this) {
        // The pair began on another control: the second press is a plain press, whose release clicks.
        if (!secondPressSeen) Press(event);
        return;
    }
    // With the history cleared, a third quick press starts a new pair instead of completing
    // another double click.
    pressBefore = latestPress = nullptr;
    pressed_ = false;
    // Keeps the release that follows from clicking, so a double click gives one OnClick, from the
    // first release, and one OnDblClick.
    afterDouble_ = true;
    if (OnDblClick) OnDblClick(this);
}

void TControl::WidgetMouseRelease(QMouseEvent* event)
{
    TMouseButton button;
    if (!ButtonOf(event->button(), button)) return;
    const QPoint p = ControlPoint(event->position());
    if (button == TMouseButton::mbLeft) {
        // A click needs a press that began here and a release inside the client area; dragging off
        // the control before letting go cancels it.
        const bool click = pressed_ && !afterDouble_ && ClientRect().contains(p);
        // Cleared before Click, so a handler that runs a message loop of its own finds the press
        // finished. OnMouseUp comes after the click.
        pressed_ = false;
        afterDouble_ = false;
        if (click && clickOnRelease_) Click();
    }
    if (OnMouseUp) OnMouseUp(this, button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

// AttachWidget turns mouse tracking on, so moves arrive with no button down too.
void TControl::WidgetMouseMove(QMouseEvent* event)
{
    if (!OnMouseMove) return;
    const QPoint p = ControlPoint(event->position());
    OnMouseMove(this, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TControl::WidgetKeyPress(QKeyEvent*) {}

const TPublished& TControl::Published() const
{
    static const TPublished table = TPublished::Of<TControl>(TComponent::Published(),
        {
            {"Left", [](TControl& c, const DfmValue& v) { c.SetLeft(v.Int()); }},
            {"Top", [](TControl& c, const DfmValue& v) { c.SetTop(v.Int()); }},
            {"Width", [](TControl& c, const DfmValue& v) { c.SetWidth(v.Int()); }},
            {"Height", [](TControl& c, const DfmValue& v) { c.SetHeight(v.Int()); }},
            {"Visible", [](TControl& c, const DfmValue& v) { c.SetVisible(v.Bool()); }},
            {"Enabled", [](TControl& c, const DfmValue& v) { c.SetEnabled(v.Bool()); }},
            {"Align", [](TControl& c, const DfmValue& v) { c.SetAlign(AlignFromName(v.Identifier())); }},
            {"Cursor", [](TControl& c, const DfmValue& v) { c.SetCursor(v.Int()); }},
            {"Hint", [](TControl& c, const DfmValue& v) { c.SetHint(v.Str()); }},
            {"ShowHint", [](TControl& c, const DfmValue& v) { c.SetShowHint(v.Bool()); }},
            {"ParentShowHint", [](TControl& c, const DfmValue& v) { c.parentShowHint_ = v.Bool(); }},
            {"Constraints.MaxHeight", [](TControl& c, const DfmValue& v) { c.SetMaxHeight(v.Int()); }},
            {"Constraints.MaxWidth", [](TControl& c, const DfmValue& v) { c.SetMaxWidth(v.Int()); }},
            {"ParentFont",
                [](TControl& c, const DfmValue& v) {
                    // A default QFont sets nothing itself, so the widget takes its font from its
                    // parent again.
                    if (v.Bool()) c.widget_->setFont(QFont());
                    c.FontChanged();
                }},
            {"Font.Name",
                [](TControl& c, const DfmValue& v) {
                    QFont font = c.widget_->font();
                    // Starts from the widget's present font, so the name and the height can be set
                    // in either order without undoing each other.
                    font.setFamily(FamilyFor(v.Str()));
                    c.SetFont(InDesignedSize(font));
                    c.FontChanged();
                }},
            {"Font.Height",
                [](TControl& c, const DfmValue& v) {
                    // A negative height is the character height in pixels, as the form was designed.
                    QFont font = c.widget_->font();
                    font.setPixelSize(std::abs(v.Int()));
                    c.SetFont(InDesignedSize(font));
                    c.FontChanged();
                }},
            {"Font.Color",
                [](TControl& c, const DfmValue& v) {
                    QPalette palette = c.widget_->palette();
                    // Qt draws labels with WindowText and the contents of edits with Text, so both
                    // roles get the colour.
                    palette.setColor(QPalette::WindowText, ColorFromName(v.Identifier()));
                    palette.setColor(QPalette::Text, ColorFromName(v.Identifier()));
                    c.widget_->setPalette(palette);
                    c.FontChanged();
                }},
            // The default character set and no style are all the descriptions use.
            {"Font.Charset", [](TControl& c, const DfmValue&) { c.FontChanged(); }},
            {"Font.Style", [](TControl& c, const DfmValue&) { c.FontChanged(); }},
        },
        {
            {"OnClick", &TControl::OnClick},
            {"OnDblClick", &TControl::OnDblClick},
            {"OnMouseDown", &TControl::OnMouseDown},
            {"OnMouseUp", &TControl::OnMouseUp},
            {"OnMouseMove", &TControl::OnMouseMove},
        });
    return table;
}

void TControl::ChangeScale(int m, int d)
{
    // Edges are scaled, not sizes, so controls that touch as designed still touch.
    const int left = MulDiv(Left(), m, d);
    const int top = MulDiv(Top(), m, d);
    // Scaled by 4/3 and rounded to the nearest, a control from 5 to 10 runs from 7 to 13, and a
    // neighbour that starts at 10 starts at 13. Scaling the width of 5 to 7 would reach 14 and
    // overlap it.
    SetBounds(left, top, MulDiv(Left() + Width(), m, d) - left, MulDiv(Top() + Height(), m, d) - top);
}

TWinControl::~TWinControl()
{
    // Owned controls go while the list of children still exists; children owned elsewhere forget
    // their parent before it is gone.
    DestroyComponents();
    for (TControl* control : controls_) control->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl* control)
{
    // Among children with the same alignment, the one inserted first gets the outermost place.
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control)
{
    std::erase(controls_, control);
}

// Each placed child takes its strip off the remaining area. In 300 by 200, a top child 30 high and
// a bottom child 20 high leave a client child 300 by 150 at y 30. Hidden children take no space.
void TWinControl::AlignControls()
{
    if (!Widget()) return;
    QRect rest = Widget()->rect();
    // A child in screen pixels is given its area in them and measured back in scaled units.
    const qreal ratio = Widget()->devicePixelRatioF();
    const auto give = [ratio](TControl* c, const QRect& area) {
        if (!c->InScreenPixels()) {
            c->SetBounds(area.x(), area.y(), area.width(), area.height());
            return;
        }
        // Both edges are rounded, not the size: at ratio 1.5 an area that ends at 101 and one that
        // starts there both meet at pixel 152.
        const int left = qRound(area.x() * ratio);
        const int top = qRound(area.y() * ratio);
        c->SetBounds(left, top, qRound((area.x() + area.width()) * ratio) - left,
            qRound((area.y() + area.height()) * ratio) - top);
    };
    const auto extent = [](const TControl* c) {
        return c->InScreenPixels() ? c->Widget()->size() : c->BoundsRect().size();
    };
    auto place = [&](TAlign align) {
        for (TControl* c : controls_) {
            if (c->Align() != align || !c->Visible()) continue;
            const QSize size = extent(c);
            switch (align) {
            case TAlign::alTop:
                give(c, QRect(rest.left(), rest.top(), rest.width(), size.height()));
                // Measured again after placing, because constraints or the rounding out to whole
                // units may have changed the height.
                rest.setTop(rest.top() + extent(c).height());
                break;
            case TAlign::alBottom:
                // QRect's bottom is the last row inside, hence the 1: with rows 0 to 199 left, a
                // child 20 high goes to y 180 and the rest ends at 179.
                give(c, QRect(rest.left(), rest.bottom() + 1 - size.height(), rest.width(), size.height()));
                rest.setBottom(rest.bottom() - extent(c).height());
                break;
            case TAlign::alLeft:
                give(c, QRect(rest.left(), rest.top(), size.width(), rest.height()));
                rest.setLeft(rest.left() + extent(c).width());
                break;
            case TAlign::alRight:
                give(c, QRect(rest.right() + 1 - size.width(), rest.top(), size.width(), rest.height()));
                rest.setRight(rest.right() - extent(c).width());
                break;
            // The rest is not reduced here, so several client children would share the same area.
            case TAlign::alClient: give(c, rest); break;
            case TAlign::alNone: break;
            }
        }
    };
    // Placing an aligned child asks for a new alignment; one pass does it all.
    if (aligning_) return;
    aligning_ = true;
    // The order decides the corners: top and bottom children get the full width, left and right
    // ones the height between them, and client children what remains.
    for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) place(a);
    aligning_ = false;
}

void TWinControl::ChangeScale(int m, int d)
{
    TControl::ChangeScale(m, d);
    for (TControl* c : controls_) c->ChangeScale(m, d);
}

const TPublished& TWinControl::Published() const
{
    static const TPublished table = TPublished::Of<TWinControl>(TControl::Published(),
        {
            {"TabOrder", [](TWinControl& c, const DfmValue& v) { c.tabOrder_ = v.Int(); }},
            {"TabStop",
                [](TWinControl& c, const DfmValue& v) {
                    // StrongFocus takes the focus by Tab and by click; NoFocus refuses both,
                    // though SetFocus still works.
                    c.Widget()->setFocusPolicy(v.Bool() ? Qt::StrongFocus : Qt::NoFocus);
                }},
        },
        {});
    return table;
}

// Also true while a widget inside this one has the focus, a child control's included.
bool TWinControl::Focused() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == Widget() || Widget()->isAncestorOf(focus));
}

void TWinControl::SetFocus()
{
    Widget()->setFocus(Qt::OtherFocusReason);
}

} // namespace vcl
