#include "vcl/picture/PixelBuffers.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace vcl::picture {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
// A shown picture and the one being prepared are in use; two more cover the scaled copy of each
// and one that failed halfway. Any more would only hold memory.
constexpr std::size_t kKeptBlocks = 2;
// The slide show's pictures are at most a few screens' worth of pixels (a 4K screen's is 33 MB);
// a block larger than this was a picture at a photo's full size, which goes back to the system at
// once.
constexpr std::size_t kLargestKept = std::size_t{136} << 20;

struct TBlock {
    void* address = nullptr;
    std::size_t bytes = 0;
};

// Anonymous memory on a huge-page boundary, so that the kernel can back all of it with huge pages.
void* MapAligned(std::size_t bytes)
{
    const std::size_t spare = kHugePage;
    void* mapped = ::mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + bytes + spare - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* address = reinterpret_cast<void*>(aligned);
    ::madvise(address, bytes, MADV_HUGEPAGE);
    return address;
}

class TPool {
public:
    TBlock Take(std::size_t bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            // The smallest kept block that fits, so that a thumbnail does not take a photo's block.
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it)
                if (it->bytes >= bytes && (best == free_.end() || it->bytes < best->bytes)) best = it;
            if (best != free_.end()) {
                const TBlock block = *best;
                free_.erase(best);
                return block;
            }
        }
        // Whole pages, not whole huge pages: the kernel backs the aligned 2 MB stretches with huge
        // pages and the rest with small ones, and a screen's picture does not hold up to 2 MB more.
        const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        void* address = MapAligned(rounded);
        if (address == nullptr) {
            // Kept blocks too small for this picture may be what stands in the way.
            Drop();
            address = MapAligned(rounded);
            if (address == nullptr) return {};
        }
        return {address, rounded};
    }

    void Give(TBlock block)
    {
        if (block.bytes > kLargestKept) {
            ::munmap(block.address, block.bytes);
            return;
        }
        std::vector<TBlock> surplus;
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(block);
            // The largest are kept: the next photo fits a block its predecessor left.
            std::sort(free_.begin(), free_.end(), [](const TBlock& a, const TBlock& b) { return a.bytes > b.bytes; });
            while (free_.size() > kKeptBlocks) {
                surplus.push_back(free_.back());
                free_.pop_back();
            }
        }
        for (const TBlock& b : surplus) ::munmap(b.address, b.bytes);
    }

private:
    void Drop()
    {
        std::vector<TBlock> all;
        {
            const std::lock_guard lock(mutex_);
            all.swap(free_);
        }
        for (const TBlock& b : all) ::munmap(b.address, b.bytes);
    }

    std::mutex mutex_;
    std::vector<TBlock> free_;
};

// Never destroyed: a picture may be released by a worker thread while the process ends.
TPool& Pool()
{
    static TPool* pool = new TPool;
    return *pool;
}

void GiveBack(void* info)
{
    auto* block = static_cast<TBlock*>(info);
    Pool().Give(*block);
    delete block;
}

} // namespace

QImage NewImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0) return {};
    // Rows start on four bytes, as QImage's own do.
    const std::size_t pixelBytes = format == QImage::Format_RGB888 ? 3 : 4;
    const std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) / 4 * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (bytes < kPooledBytes) return QImage(width, height, format);
    const TBlock block = Pool().Take(bytes);
    if (!block.address) return {};
    return QImage(static_cast<uchar*>(block.address), width, height, static_cast<qsizetype>(stride), format, GiveBack,
        new TBlock(block));
}

} // namespace vcl::picture
