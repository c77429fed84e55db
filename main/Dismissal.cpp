// Ending the saver on the user's return: a key, a double click on the bare window, or sustained
// mouse movement while the bar is hidden, each once the password check allows it.
#include "main/Main.h"
#include "platform/PasswordServices.h"

void TMainForm::DismissIfAllowed()
{
    if (platform::VerifyScreenSaverPassword(Handle())) Close();
}

void TMainForm::FormKeyDown(vcl::TObject*, vcl::Word&, vcl::TShiftState)
{
    DismissIfAllowed();
}

void TMainForm::FormDblClick(vcl::TObject*)
{
    DismissIfAllowed();
}
