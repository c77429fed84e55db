// The catalogue: the folder's listing (File1), its shuffled play list (List1) and the cursor.
#include <ctime>
#include <utility>

#include "main/Main.h"
#include "main/Random.h"
#include "main/ShowOptions.h"
#include "platform/Folders.h"
#include "platform/SystemPictureFolder.h"

void TMainForm::ResolveStartFolder()
{
    File1->SetSubFolders(ShowOptions.SubFolders);
    File1->SetMask(CatalogueMaskFor(File1->Mask(), ShowOptions));
    if (PicturePath.empty()) {
        File1->SetDirectory(platform::SystemPictureFolder());
    } else {
        try {
            File1->SetDirectory(PicturePath);
        } catch (...) {
            // A saved folder that has gone is replaced without a word.
            File1->SetDirectory(platform::SystemPictureFolder());
        }
    }
    PicturePath = File1->Directory();
}

void TMainForm::ShuffleList()
{
    if (File1->SubFolders()) {
        // A tree is walked once: its listing stays, and the draw waits for the whole of it.
        List1->Items().Clear();
        shuffleDue_ = File1->Listing();
        if (!shuffleDue_) DrawPlayList();
        return;
    }
    DrawPlayList();
    // The draw has used up the listing; it comes back from the folder.
    File1->Items().Clear();
    File1->Update();
}

void TMainForm::DrawPlayList()
{
    List1->Items().Clear();
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    const std::vector<std::string>& names = File1->Items().Items();
    std::vector<std::string> shuffled;
    shuffled.reserve(names.size());
    for (size_t i : DrawOrder(names.size())) shuffled.push_back(platform::JoinPath(File1->Directory(), names[i]));
    List1->Items().Assign(std::move(shuffled));
}

bool TMainForm::CatalogueWaits() const
{
    // In order the entries listed are final; a shuffle needs them all.
    return File1->Listing() && (RandomCheckBox->Checked() || SlideIndex >= File1->Items().Count());
}

void TMainForm::File1Listed(vcl::TObject*)
{
    if (!File1->Listing()) {
        if (std::exchange(shuffleDue_, false)) DrawPlayList();
        // The cursor may have run past the last entry listed before the end was known.
        if (SlideIndex >= File1->Items().Count()) SlideIndex = 0;
    }
    if (CatalogueWaits()) return;
    if (std::exchange(tickWaitsForCatalogue_, false)) {
        Timer1Timer(this);
        return;
    }
    // A cursor that ran ahead of the walk prepared nothing: its entry is listed now.
    if (!slide_.Waiting() && !slide_.Busy()) PrepareNextSlide();
}

void TMainForm::RandomCheckBoxClick(vcl::TObject*)
{
    ShuffleList();
    SlideIndex = 0;
    PrepareNextSlide();
}
