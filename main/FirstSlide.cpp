#include "main/FirstSlide.h"

#include <ctime>
#include <iterator>
#include <vector>

#include <QFile>

#include "main/Main.h"
#include "main/Random.h"
#include "main/ShowOptions.h"
#include "platform/Folders.h"
#include "platform/SystemPictureFolder.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/PictureWorker.h"

namespace {

// File1's mask, as the window's description gives it; empty when it gives none.
std::string CatalogueMask()
{
    QFile file(kMainDescription);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const vcl::DfmObject form = vcl::ParseFormDescription(file.readAll().toStdString());
    for (const vcl::DfmObject& control : form.children) {
        if (control.name != "File1") continue;
        for (const auto& [name, value] : control.properties)
            if (name == "Mask") return value.Str();
    }
    return {};
}

} // namespace

std::optional<std::string> FirstSlideFile(
    const std::string& storedPath, bool randomize, uint32_t seed, const TShowOptions& options)
{
    try {
        const bool subFolders = options.SubFolders;
        const std::string mask = CatalogueMaskFor(CatalogueMask(), options);
        std::string folder;
        std::vector<std::string> names;
        int error = 0;
        platform::TFolderTreeWalk walk;
        const auto list = [&](const std::string& path) {
            return !path.empty() && platform::ResolveFolder(path, folder, error)
                   && (subFolders ? walk.Open(folder, mask, names, error)
                                  : platform::ListFolder(folder, mask, names, error));
        };
        if (!list(storedPath) && !list(platform::SystemPictureFolder())) return std::nullopt;
        // In order the first file listed is the first slide: the walk goes no further than that.
        if (subFolders && (randomize || names.empty())) {
            walk.WalkBelow([&](std::vector<std::string>&& files) {
                names.insert(names.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
                return randomize;
            });
        }
        if (names.empty()) return std::nullopt;
        return platform::JoinPath(folder, names[randomize ? FirstDrawn(seed, names.size()) : 0]);
    } catch (const vcl::Exception&) {
        // A description that cannot be read: the window's creation fails on it, and says so.
        return std::nullopt;
    }
}

void LoadFirstSlideAhead()
{
    try {
        const std::string path = StoredPath();
        const bool randomize = StoredFlag("Randomize");
        const bool fillScreen = StoredFlag("FillScreen");
        // The window's shuffle, moments later, seeds from the same clock.
        const auto seed = static_cast<uint32_t>(std::time(nullptr));
        const TShowOptions options = ShowOptions;
        // A shuffle of a tree is drawn when the window's walk ends, seconds later on a large one:
        // a second walk here would only compete with it for a draw that would not match.
        if (options.SubFolders && randomize) return;
        vcl::LoadPictureAhead([=] { return FirstSlideFile(path, randomize, seed, options); },
            SlidePlacementOn(QSize(vcl::Screen.PixelWidth(), vcl::Screen.PixelHeight()), fillScreen));
    } catch (const vcl::Exception&) {
        // A store the window cannot read either: its creation reports that.
    }
}
