// libFuzzer target for the metafile player's own code, run in this process without its sandbox:
// recognition, EMF+ translation, conversion, parse and drawing, at two sizes. Every input must
// end in a picture or in the layer's exception; the sanitizers catch the rest. The player's two
// limits hold here too, so that what they contain in glowra is no finding here: its address space,
// and the time its drawing is given before the interface process kills it.
#include "vcl/Exceptions.h"
#include "vcl/picture/MetafilePlaying.h"
#include "vcl/picture/metafile/Metafile.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// The player's address-space limit, as the allocator's: an allocation the player could not make
// fails here as well (an address-space limit cannot be set beside AddressSanitizer's shadow memory).
// The libraries keep caches (fontconfig, FreeType) for the life of the process: no leak checking.
static_assert(vcl::picture::metafile::kPlayerAddressSpace >> 20 == 2081, "the options below give the player's limit");
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=2081:detect_leaks=0";
}

namespace {

using namespace std::chrono_literals;

// Thrown in this process once the drawing child has ended, finished or stopped: this process
// does not draw.
struct TDrawnApart {};

bool drawingChild = false;

// How long a drawing may wait without using the processor (a child forked from threads that held
// a lock) before it counts as stopped.
constexpr int kStalledFactor = 10;

std::chrono::nanoseconds ProcessorTime(clockid_t clock)
{
    timespec used{};
    if (::clock_gettime(clock, &used) != 0) return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Waits for the drawing child: killed once it has drawn for the player's time limit, counted in its
// processor time (a niced run on a busy machine then stops no drawing that the player finishes).
// Any other end but a clean exit is a finding.
void AwaitDrawing(pid_t child)
{
    clockid_t clock = CLOCK_MONOTONIC;
    const bool timed = ::clock_getcpuclockid(child, &clock) == 0;
    const auto stalled = std::chrono::steady_clock::now() + kStalledFactor * vcl::picture::kPlayTimeLimit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if ((timed && ProcessorTime(clock) >= vcl::picture::kPlayTimeLimit)
            || std::chrono::steady_clock::now() > stalled) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::fprintf(stderr, "the drawing ended with %s %d\n", WIFSIGNALED(status) ? "signal" : "status",
        WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    std::abort();
}

// Once the player is ready, the libraries draw, and no call of theirs can be interrupted: the
// drawing goes on in a child process, which this one stops as the interface process stops the
// player. The libraries carry no coverage, and of our own code only the placeable player's pixel
// conversion runs there: the search loses next to nothing in the child.
void DrawApart()
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        drawingChild = true;
        return;
    }
    AwaitDrawing(child);
    throw TDrawnApart{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small areas keep the runs fast: the first at the picture's own proportions, the second at
    // a size of its own.
    const auto play = [&](std::optional<QSize> fit) {
        try {
            vcl::picture::PlayMetafile(
                {data, size}, 96.0, fit,
                [](QSize, QSize played) {
                    QImage image(std::clamp(played.width(), 1, 160), std::clamp(played.height(), 1, 120),
                        QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    return image;
                },
                DrawApart);
        } catch (const TDrawnApart&) {}
        if (drawingChild) std::_Exit(0);
    };
    try {
        play(std::nullopt);
        play(QSize(97, 61));
    } catch (const vcl::EInvalidGraphic&) {
        if (drawingChild) std::_Exit(0);
    }
    return 0;
}
