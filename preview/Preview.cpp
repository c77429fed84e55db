/*
 * Builds the form that holds both frames from a description compiled into Qt's resources.
 */
#include "preview/Preview.h"

TPreviewForm* PreviewForm = nullptr;

TPreviewForm::TPreviewForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    LoadDescription(":/forms/Preview.dfm");
}
