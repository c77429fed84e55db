#pragma once
// A list of the files of one folder that match a mask, kept in sorted order; with SubFolders, of
// the folders below it too, each by its path relative to the folder.
#include <functional>
#include <memory>

#include "vcl/Classes.h"
#include "vcl/StdCtrls.h"

class QSocketNotifier;

namespace platform {
class TFolderTreeWalk;
}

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
    // orders them. Takes effect at the next SetDirectory or Update, which then list the folder's
    // own files at once and walk the folders below it on a thread of their own: the listing grows
    // from the event loop, in its final order, until the walk ends. A new SetDirectory, Update or
    // SetDrive, or the list's end, abandons the walk under way without waiting for it.
    bool SubFolders() const { return subFolders_; }
    void SetSubFolders(bool on);
    // A walk is under way: the entries listed are final, and more may come after them.
    bool Listing() const { return walk_ != nullptr; }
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

    // Told from the event loop when a walk has added entries, and once more when it has ended.
    TNotifyEvent OnListed;

    ~TFileListBox() override;
    const TPublished& Published() const override;
    void Loaded() override;

private:
    struct TWalk;

    bool ListFolder(
        const std::string& folder, std::vector<std::string>& names, platform::TFolderTreeWalk& walk, int& error) const;
    // Walks what the listing's Open left below the folder, in place of any walk under way.
    void StartWalk(platform::TFolderTreeWalk&& walk);
    void AbandonWalk();
    void TakeListed();

    std::shared_ptr<TWalk> walk_;
    std::unique_ptr<QSocketNotifier> walkNews_;

    std::string directory_;
    bool drive_ = false; // directory_ is a CD drive's device
    bool subFolders_ = false;
    bool listedSubFolders_ = false; // what the listing of directory_ was read with
    std::string listedMask_;
    std::string mask_ = "*.*";
};

// For tests: runs on a walk's thread before each folder's files are handed over, so that a test
// can hold a walk half-way as a slow disc would. Each walk takes the gate set when it starts.
void SetTreeWalkGateForTesting(std::function<void()> gate);

} // namespace vcl
