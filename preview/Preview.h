#pragma once
// The holder of the preview's two frames: a form that is created hidden and never shown.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TPreviewForm : public vcl::TForm {
public:
    explicit TPreviewForm(vcl::TComponent* owner);

    VCL_FIELD(vcl::TImage, Image1); // frame 0, the red lettering
    VCL_FIELD(vcl::TImage, Image2); // frame 1, the blue lettering
};

extern TPreviewForm* PreviewForm;
