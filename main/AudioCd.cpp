// The audio CD of the control bar's player.
#include "main/Main.h"

// Not built yet: no drive is probed and the player stays without a device.
void TMainForm::StartAudioCd() {}

void TMainForm::AutoPlayClick(vcl::TObject*)
{
    StartAudioCd();
}
