#include "preview/Preview.h"

TPreviewForm* PreviewForm = nullptr;

TPreviewForm::TPreviewForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    Field("Image1", Image1);
    Field("Image2", Image2);
    LoadDescription(":/forms/Preview.dfm");
}
