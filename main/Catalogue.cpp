// The catalogue: the folder's listing (File1), its shuffled play list (List1) and the cursor.
#include <ctime>
#include <vector>

#include "main/Main.h"
#include "main/Random.h"
#include "platform/Folders.h"
#include "platform/SystemPictureFolder.h"

namespace {

// Positions 0 .. n-1 of which some are taken; finds the k-th free one in O(log n), so that drawing
// without replacement costs n log n instead of n removals from the middle of a list.
class FreePositions {
public:
    explicit FreePositions(size_t n) : tree_(n + 1, 0)
    {
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & -i);
            if (parent <= n) tree_[parent] += tree_[i];
        }
        while (top_ * 2 <= n) top_ *= 2;
    }

    // Takes and returns the k-th free position (0-based).
    size_t Take(size_t k)
    {
        size_t pos = 0;
        for (size_t step = top_; step > 0; step /= 2) {
            if (pos + step < tree_.size() && tree_[pos + step] <= k) {
                pos += step;
                k -= tree_[pos];
            }
        }
        for (size_t i = pos + 1; i < tree_.size(); i += i & -i) --tree_[i];
        return pos;
    }

private:
    std::vector<size_t> tree_;
    size_t top_ = 1;
};

} // namespace

void TMainForm::ResolveStartFolder()
{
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
    List1->Items().Clear();
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    // The order is that of drawing entry (draw mod remaining) from the sorted listing and removing
    // it, until the listing is empty.
    const std::vector<std::string>& names = File1->Items().Items();
    const std::string& folder = File1->Directory();
    std::vector<std::string> order;
    order.reserve(names.size());
    FreePositions free(names.size());
    for (size_t remaining = names.size(); remaining > 0; --remaining) {
        const size_t i = static_cast<size_t>(NextRandom()) % remaining;
        order.push_back(platform::JoinPath(folder, names[free.Take(i)]));
    }
    List1->Items().Assign(std::move(order));
    // The draw has used up the listing; it comes back from the folder.
    File1->Items().Clear();
    File1->Update();
}

void TMainForm::RandomCheckBoxClick(vcl::TObject*)
{
    ShuffleList();
    SlideIndex = 0;
}
