#pragma once
// A list of the files of one folder that match a mask, kept in sorted order; with SubFolders, of
// the folders below it too, each by its path relative to the folder.
#include "vcl/StdCtrls.h"

namespace vcl {

class TFileListBox : public TCustomListBox {
public:
    explicit TFileListBox(TComponent* owner);

    // The folder in the system's own form: absolute, no trailing separator except at the root.
    const std::string& Directory() const { return directory_; }
    // Points the list at a folder: the empty path changes nothing; a folder that cannot be entered
    // raises EInOutError and keeps the list as it was; the folder in use already is not read again,
    // unless SubFolders or the mask changed since it was read.
    void SetDirectory(const std::string& path);
    // Whether the listing takes the folders below the folder too, as platform::ListFolderTree
    // orders them. Takes effect at the next SetDirectory or Update.
    bool SubFolders() const { return subFolders_; }
    void SetSubFolders(bool on);
    // Shows the disc in drive letter (d to g, either case): its directory is the drive's device
    // and its listing the disc's tracks as the mask picks them. The drive shown already is not read
    // again; a drive that cannot be read raises EInOutError and keeps the list as it was.
    void SetDrive(char letter);
    const std::string& Mask() const { return mask_; }
    // The ";"-separated patterns the listing takes. Takes effect at the next SetDirectory or Update.
    void SetMask(const std::string& mask);
    // Reads the listing anew. When the folder cannot be read any more it raises and the listing
    // stays as it was.
    void Update();

    const TPublished& Published() const override;
    void Loaded() override;

private:
    bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& error) const;

    std::string directory_;
    bool drive_ = false; // directory_ is a CD drive's device
    bool subFolders_ = false;
    bool listedSubFolders_ = false; // what the listing of directory_ was read with
    std::string listedMask_;
    std::string mask_ = "*.*";
};

} // namespace vcl
