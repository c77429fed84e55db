// The audio CD of the control bar's player.
#include "main/Main.h"

void TMainForm::StartAudioCd()
{
    bool found = false;
    for (const char drive : {'d', 'e', 'f', 'g'}) {
        try {
            FileList->SetDrive(drive);
            found = FileList->Items().Count() > 0;
        } catch (...) {
            // An empty, missing or unreadable drive holds no audio CD; the next one may.
        }
        if (found) break;
    }
    if (!found) return;
    try {
        Player->SetFileName(FileList->Directory());
        Player->SetShareable(true);
        Player->Open();
        if (AutoPlay->Checked()) Player->Play();
    } catch (...) {
        // A drive that will not open leaves the show without music, and without a word about it.
    }
}

void TMainForm::AutoPlayClick(vcl::TObject*)
{
    StartAudioCd();
}
