#pragma once
#include "vcl/Controls.h"

class QToolButton;

namespace vcl {

// A button that never takes the keyboard focus; its caption's "&" marks the accelerator.
class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    const TPublished& Published() const override;

private:
    QToolButton* button_;
};

} // namespace vcl
