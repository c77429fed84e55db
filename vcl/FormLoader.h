#pragma once
// Builds a form from its parsed description: each object a control of its class, each line a
// property or an event of it (the classes' tables say which), then the form's fields bound to
// their controls and every handler checked to be named by an event.
#include "vcl/FormDescription.h"

namespace vcl {

class TForm;

void LoadForm(TForm& form, const DfmObject& description);

} // namespace vcl
