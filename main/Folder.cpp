// Choosing the show's folder through the picture dialog.
#include "main/Main.h"

// Not built yet: the folder button opens no dialog.
void TMainForm::btnFileClick(vcl::TObject*) {}
