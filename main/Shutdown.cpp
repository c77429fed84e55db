// Closing the window: save, leave the screen, stop the CD.
#include "main/Main.h"
#include "vcl/Application.h"

void TMainForm::FormClose(vcl::TObject*, vcl::TCloseAction&)
{
    try {
        SaveSettings();
    } catch (const std::exception& error) {
        // A store that cannot be written must not keep the saver on screen: report it and go on.
        vcl::Application->ShowException(error);
    }
    SetBounds(0, 0, 0, 0);
    try {
        Player->Stop();
        Player->Close();
    } catch (...) {
        // With no device open there is nothing to stop; shutting down stays silent.
    }
}
