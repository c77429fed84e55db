#pragma once
// The holder of the preview's two frames: a form that is created hidden and never shown.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TPreviewForm : public vcl::TForm {
public:
    explicit TPreviewForm(vcl::TComponent* owner);

    vcl::TImage* Image1 = nullptr;  // frame 0, the red lettering
    vcl::TImage* Image2 = nullptr;  // frame 1, the blue lettering
};

extern TPreviewForm* PreviewForm;
