#include "vcl/FileCtrl.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/CdAudio.h"
#include "platform/Folders.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Guard.h"
#include "vcl/Published.h"

namespace vcl {

// What a walk's thread shares with the list. The thread holds it too, so a walk abandoned while
// it reads a folder touches nothing that has gone.
struct TFileListBox::TWalk {
    std::mutex mutex;
    std::vector<std::string> listed; // handed over by the walk, not yet in the list
    bool ended = false;
    std::atomic<bool> abandoned{false};
    std::function<void()> gate;
    platform::TFolderTreeWalk tree; // what the listing's Open left below the folder
    // Written by the walk when it hands entries over to an empty hand or ends: the list wakes on it.
    const int news = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    TWalk() = default;
    TWalk(const TWalk&) = delete;
    TWalk& operator=(const TWalk&) = delete;
    ~TWalk()
    {
        if (news >= 0) ::close(news);
    }

    void Tell() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(news, &one, sizeof one);
    }

    void Run()
    {
        tree.WalkBelow([this](std::vector<std::string>&& files) {
            if (gate) gate();
            if (abandoned.load(std::memory_order_relaxed)) return false;
            bool first = false;
            {
                const std::lock_guard lock(mutex);
                first = listed.empty();
                listed.insert(
                    listed.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
            }
            if (first) Tell();
            return true;
        });
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        Tell();
    }
};

namespace {

std::function<void()>& TreeWalkGate()
{
    static std::function<void()> gate;
    return gate;
}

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

TFileListBox::~TFileListBox()
{
    AbandonWalk();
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
    platform::TFolderTreeWalk walk;
    if (!ListFolder(resolved, names, walk, error)) FolderError(path, error);
    directory_ = resolved;
    drive_ = false;
    listedSubFolders_ = subFolders_;
    listedMask_ = mask_;
    Items().Assign(std::move(names));
    StartWalk(std::move(walk));
}

void TFileListBox::SetSubFolders(bool on)
{
    subFolders_ = on;
}

void TFileListBox::SetMask(const std::string& mask)
{
    mask_ = mask;
}

bool TFileListBox::ListFolder(
    const std::string& folder, std::vector<std::string>& names, platform::TFolderTreeWalk& walk, int& error) const
{
    return subFolders_ ? walk.Open(folder, mask_, names, error) : platform::ListFolder(folder, mask_, names, error);
}

void TFileListBox::StartWalk(platform::TFolderTreeWalk&& walk)
{
    AbandonWalk();
    if (!subFolders_) return;
    auto shared = std::make_shared<TWalk>();
    shared->gate = TreeWalkGate();
    shared->tree = std::move(walk);
    if (shared->news >= 0 && QCoreApplication::instance()) {
        try {
            std::thread([shared] { shared->Run(); }).detach();
            walk_ = std::move(shared);
            walkNews_ = std::make_unique<QSocketNotifier>(walk_->news, QSocketNotifier::Read);
            QObject::connect(walkNews_.get(), &QSocketNotifier::activated, [this] { Guard([this] { TakeListed(); }); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had (the user's process limit reached): the walk is done here.
        }
    }
    shared->Run();
    Items().AddStrings(std::move(shared->listed));
}

void TFileListBox::AbandonWalk()
{
    if (!walk_) return;
    walk_->abandoned.store(true, std::memory_order_relaxed);
    walkNews_.reset();
    walk_.reset();
}

void TFileListBox::TakeListed()
{
    if (!walk_) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(walk_->news, &count, sizeof count);
    std::vector<std::string> listed;
    bool ended = false;
    {
        const std::lock_guard lock(walk_->mutex);
        listed.swap(walk_->listed);
        ended = walk_->ended;
    }
    if (ended) AbandonWalk();
    Items().AddStrings(std::move(listed));
    if (OnListed) OnListed(this);
}

void TFileListBox::SetDrive(char letter)
{
    const std::string device = platform::CdDriveDevice(letter);
    if (drive_ && !device.empty() && device == directory_) return;
    int error = 0;
    std::vector<std::string> names;
    if (!platform::ListDrive(device, mask_, names, error)) DriveError(letter, error);
    AbandonWalk();
    directory_ = device;
    drive_ = true;
    Items().Assign(std::move(names));
}

void TFileListBox::Update()
{
    int error = 0;
    std::vector<std::string> names;
    std::string entered;
    platform::TFolderTreeWalk walk;
    // A folder that can no longer be entered is gone for the list, even when it could be read.
    const bool listed =
        drive_ ? platform::ListDrive(directory_, mask_, names, error)
               : platform::ResolveFolder(directory_, entered, error) && ListFolder(directory_, names, walk, error);
    if (!listed) FolderError(directory_, error);
    if (!drive_) {
        listedSubFolders_ = subFolders_;
        listedMask_ = mask_;
    }
    Items().Assign(std::move(names));
    if (drive_) AbandonWalk();
    else StartWalk(std::move(walk));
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

void SetTreeWalkGateForTesting(std::function<void()> gate)
{
    TreeWalkGate() = std::move(gate);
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
        {
            {"OnListed", &TFileListBox::OnListed},
        });
    return table;
}

} // namespace vcl
