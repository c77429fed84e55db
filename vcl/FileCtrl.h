#pragma once
// A list of the files of one folder that match a mask, kept in sorted order.
#include "vcl/StdCtrls.h"

namespace vcl {

class TFileListBox : public TCustomListBox {
public:
    explicit TFileListBox(TComponent* owner);

    // The folder in the system's own form: absolute, no trailing separator except at the root.
    const std::string& Directory() const { return directory_; }
    // Points the list at a folder: the empty path changes nothing; a folder that cannot be entered
    // raises EInOutError and keeps the list as it was; the folder in use already is not read again.
    void SetDirectory(const std::string& path);
    // Shows the disc in drive letter (d to g, either case): its directory is the drive's device
    // and its listing the disc's tracks as the mask picks them. The drive shown already is not read
    // again; a drive that cannot be read raises EInOutError and keeps the list as it was.
    void SetDrive(char letter);
    const std::string& Mask() const { return mask_; }
    // Reads the listing anew. When the folder cannot be read any more it raises and the listing
    // stays as it was.
    void Update();

    const TPublished& Published() const override;
    void Loaded() override;

private:
    std::string directory_;
    bool drive_ = false; // directory_ is a CD drive's device
    std::string mask_ = "*.*";
};

} // namespace vcl
