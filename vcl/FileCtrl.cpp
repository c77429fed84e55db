#include "vcl/FileCtrl.h"

#include <cstring>

#include <unistd.h>

#include "platform/CdAudio.h"
#include "platform/Folders.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

[[noreturn]] void FolderError(const std::string& path, int error)
{
    throw EInOutError("Cannot open folder " + path + ": " + std::strerror(error));
}

[[noreturn]] void DriveError(char letter, int error)
{
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    throw EInOutError(std::string("Cannot read drive ") + upper + ": " + std::strerror(error));
}

} // namespace

TFileListBox::TFileListBox(TComponent* owner) : TCustomListBox(owner)
{
    int error = 0;
    // Until pointed elsewhere the list shows the folder the program was started in.
    if (!platform::ResolveFolder(".", directory_, error)) directory_.clear();
}

void TFileListBox::SetDirectory(const std::string& path)
{
    if (path.empty()) return;
    std::string resolved;
    int error = 0;
    if (!platform::ResolveFolder(path, resolved, error)) FolderError(path, error);
    if (resolved == directory_ && listedSubFolders_ == subFolders_ && listedMask_ == mask_) return;
    // The folder and its listing change together: a folder that cannot be listed is not taken.
    std::vector<std::string> names;
    if (!ListFolder(resolved, names, error)) FolderError(path, error);
    directory_ = resolved;
    drive_ = false;
    listedSubFolders_ = subFolders_;
    listedMask_ = mask_;
    Items().Assign(std::move(names));
}

void TFileListBox::SetSubFolders(bool on)
{
    subFolders_ = on;
}

void TFileListBox::SetMask(const std::string& mask)
{
    mask_ = mask;
}

bool TFileListBox::ListFolder(const std::string& folder, std::vector<std::string>& names, int& error) const
{
    return subFolders_ ? platform::ListFolderTree(folder, mask_, names, error)
                       : platform::ListFolder(folder, mask_, names, error);
}

void TFileListBox::SetDrive(char letter)
{
    const std::string device = platform::CdDriveDevice(letter);
    if (drive_ && !device.empty() && device == directory_) return;
    int error = 0;
    std::vector<std::string> names;
    if (!platform::ListDrive(device, mask_, names, error)) DriveError(letter, error);
    directory_ = device;
    drive_ = true;
    Items().Assign(std::move(names));
}

void TFileListBox::Update()
{
    int error = 0;
    std::vector<std::string> names;
    std::string entered;
    // A folder that can no longer be entered is gone for the list, even when it could be read.
    const bool listed =
        drive_ ? platform::ListDrive(directory_, mask_, names, error)
               : platform::ResolveFolder(directory_, entered, error) && ListFolder(directory_, names, error);
    if (!listed) FolderError(directory_, error);
    if (!drive_) {
        listedSubFolders_ = subFolders_;
        listedMask_ = mask_;
    }
    Items().Assign(std::move(names));
}

void TFileListBox::Loaded()
{
    if (directory_.empty()) return;
    try {
        Update();
    } catch (const EInOutError&) {
        // A starting folder that cannot be listed leaves the list empty until it is pointed elsewhere.
    }
}

const TPublished& TFileListBox::Published() const
{
    static const TPublished table = TPublished::Of<TFileListBox>(TCustomListBox::Published(),
        {
            {"Mask", [](TFileListBox& c, const DfmValue& v) { c.mask_ = v.Str(); }},
            {"FileType",
                [](TFileListBox&, const DfmValue& v) {
                    if (v.kind != DfmValue::Kind::Set || v.set != std::vector<std::string>{"ftNormal"})
                        throw Exception("Form description: only plain files can be listed");
                }},
        },
        {});
    return table;
}

} // namespace vcl
