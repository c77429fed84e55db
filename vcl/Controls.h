#pragma once
// Controls: the visible components. Each control owns one Qt widget and routes the widget's input
// to its own events as the framework delivers it: an event that a control does not handle goes
// nowhere, it never travels on to the parent as Qt would pass it.
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "vcl/Classes.h"

class QMouseEvent;
class QPainter;
class QKeyEvent;

namespace vcl {

class TWinControl;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2;

struct TSizeConstraints {
    int MaxHeight = 0, MaxWidth = 0, MinHeight = 0, MinWidth = 0; // 0: no limit
};

// Colour names of form descriptions (clBlack, clBtnFace, ...).
QColor ColorFromName(const std::string& name);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    QWidget* Widget() const { return widget_.data(); }
    // The control that owns widget, or null.
    static TControl* FromWidget(const QWidget* widget);

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return bounds_.x(); }
    int Top() const { return bounds_.y(); }
    int Width() const { return bounds_.width(); }
    int Height() const { return bounds_.height(); }
    QRect BoundsRect() const { return bounds_; }
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    virtual void SetBounds(int left, int top, int width, int height);
    // The control's area in its own units, (0, 0) at its top left.
    QRect ClientRect() const { return QRect(0, 0, Width(), Height()); }

    // Place and size in the screen's own pixels rather than in the form's scaled units: for what
    // must cover exactly its own number of pixels on a scaled screen, such as a picture at its
    // own size or a frame of one-pixel lines.
    bool InScreenPixels() const { return inScreenPixels_; }
    void SetInScreenPixels(bool value);
    // Makes painter draw in the control's units, one unit a screen pixel for a control in screen
    // pixels.
    void PrepareToPaint(QPainter& painter) const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to the form.
    bool Showing() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    // Whether the control shows hints, its own flag or, with ParentShowHint, its parent's.
    bool ShowHint() const;
    void SetShowHint(bool value);
    // The hint that the control shows: its own, else that of its nearest parent that has one.
    std::string EffectiveHint() const;

    TSizeConstraints& Constraints() { return constraints_; }
    void SetMaxHeight(int value);
    void SetMaxWidth(int value);

    void SetFont(const QFont& font);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The control's click action: runs OnClick. A form replaces it for clicks on its surface.
    virtual void Click();

    const TPublished& Published() const override;
    // Scales places and sizes by m / d, as a form does when the font's text height differs from
    // the one the form was designed with.
    virtual void ChangeScale(int m, int d);

    // Input from the widget, already in the framework's terms.
    void WidgetMousePress(QMouseEvent* event);
    void WidgetMouseRelease(QMouseEvent* event);
    void WidgetMouseDoubleClick(QMouseEvent* event);
    void WidgetMouseMove(QMouseEvent* event);
    virtual void WidgetKeyPress(QKeyEvent* event);
    virtual void WidgetResized() {}

protected:
    void AttachWidget(QWidget* widget);
    // Windowed controls show the arrow for crDefault; graphic controls show their parent's pointer.
    virtual bool IsWindowed() const { return false; }
    // Controls that are buttons click through their own widget, not through press and release.
    bool clickOnRelease_ = true;
    void ApplyCursor();
    // For windows: the place and visibility the window system gave the widget.
    void StoreBounds(const QRect& bounds) { bounds_ = bounds; }
    void StoreVisible(bool visible) { visible_ = visible; }
    // Runs after each font line of a description, the ignored ones too: for a control whose size
    // follows its text.
    virtual void FontChanged() {}

private:
    void ReturnFocusToWindow();
    friend class TWinControl;

    void ApplyGeometry();
    void RequestRealign();
    // A press as the framework hears it, also the second press of a pair that is no double click.
    void Press(QMouseEvent* event);

    // A point of the widget in the control's units.
    QPoint ControlPoint(const QPointF& widgetPoint) const;

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    QRect bounds_;
    bool inScreenPixels_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    TAlign align_ = TAlign::alNone;
    TCursor cursor_ = crDefault;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TSizeConstraints constraints_;
    bool pressed_ = false; // left button went down over this control
    bool afterDouble_ = false; // the release that ends a double click gives no second click
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    const std::vector<TControl*>& Controls() const { return controls_; }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Places the aligned children: top, bottom, left and right edges first, the client area last.
    void AlignControls();
    void ChangeScale(int m, int d) override;
    void WidgetResized() override { AlignControls(); }

    int TabOrder() const { return tabOrder_; }
    const TPublished& Published() const override;
    // Whether this control or one inside it holds the keyboard focus.
    bool Focused() const;
    void SetFocus();

protected:
    bool IsWindowed() const override { return true; }

private:
    std::vector<TControl*> controls_;
    int tabOrder_ = -1;
    bool aligning_ = false;
};

} // namespace vcl
