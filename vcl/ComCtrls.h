#pragma once
// The up-down arrows and the status bar.
#include "vcl/Controls.h"

class QToolButton;

namespace vcl {

struct DfmValue;
class TEdit;

class TUpDown : public TWinControl {
public:
    explicit TUpDown(TComponent* owner);
    int Position() const { return position_; }
    // Keeps position, within Min and Max, as the point the arrows step from and, when that point
    // changes, writes position into the associated edit's text: an edit shows a value outside the
    // range as it is. A position that leaves the point where it was writes nothing.
    void SetPosition(int position);
    int Min() const { return min_; }
    int Max() const { return max_; }
    TEdit* Associate() const { return associate_; }
    // Hides the control's own click: the up-down's says which arrow was pressed.
    // cppcheck-suppress duplInheritedMember
    TUDClickEvent OnClick;

    // One step of the user's: by one towards an arrow, never past a limit (no wrapping); a step
    // that moves writes the edit and then reports OnClick.
    void Step(TUDBtnType button);

    const TPublished& Published() const override;
    void Loaded() override;

private:
    void WriteAssociate(int value);
    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0, max_ = 100, position_ = 0;
    bool wrap_ = false;
    std::string associateName_;
    TEdit* associate_ = nullptr;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    const std::string& PanelText(int index) const;
    void SetPanelText(int index, const std::string& text);
    const TPublished& Published() const override;
    void Paint(QPainter& painter) const;

private:
    // A description's panels, each an item of a width and a text.
    void SetPanels(const DfmValue& value);
    struct Panel {
        int width = 50;
        std::string text;
    };
    std::vector<Panel> panels_;
};

} // namespace vcl
