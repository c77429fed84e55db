// Ending the saver on the user's return.
#include "main/Main.h"

// Not built yet: keys, double clicks and mouse movement do not end the saver; a close request from
// the window system does.
void TMainForm::DismissIfAllowed() {}

void TMainForm::FormKeyDown(vcl::TObject*, vcl::Word&, vcl::TShiftState) {}

void TMainForm::FormDblClick(vcl::TObject*) {}
