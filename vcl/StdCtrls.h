#pragma once
// Labels, check boxes, edits and list boxes.
#include "vcl/Controls.h"
#include "vcl/Strings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;

namespace vcl {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const TPublished& Published() const override;
    void ChangeScale(int m, int d) override;

protected:
    // A new font gives the caption a new size.
    void FontChanged() override { AdjustBounds(); }

private:
    void AdjustBounds();
    QLabel* label_;
    std::string caption_;
    bool autoSize_ = true;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const { return checked_; }
    // A new state runs the click handler, as a user's click does; the same state runs nothing.
    void SetChecked(bool checked);
    const TPublished& Published() const override;

private:
    QCheckBox* box_;
    bool checked_ = false;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    const std::string& Text() const { return text_; }
    // A different text raises OnChange; the same text raises nothing.
    void SetText(const std::string& text);
    TNotifyEvent OnChange;
    // Keys that a companion control (an associated up-down) takes before the edit.
    std::function<bool(QKeyEvent*)> KeyHook;

    const TPublished& Published() const override;
    void WidgetKeyPress(QKeyEvent* event) override;

private:
    QLineEdit* edit_;
    std::string text_;
};

class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* owner);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    const TPublished& Published() const override;

private:
    TStrings items_;
};

class TListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
};

} // namespace vcl
