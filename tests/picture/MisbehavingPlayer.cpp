// A metafile player that misbehaves as its file tells it to, inside the same sandbox as glowra's
// own: what becomes of the picture, the terminal and the file system when a library aborts,
// throws, hangs, chatters or is taken over.
//
// The file's first word is the misdeed, the rest its argument:
//   abort-preparing    aborts before it is ready to draw
//   throw-preparing    lets an exception escape before it is ready
//   loop-preparing     never gets ready
//   abort-drawing      draws the top half red, then aborts
//   loop-drawing       draws the top half red, then never ends
//   chatter            writes to its standard output and error, then draws all red
//   write-file PATH    draws the top half red, then opens PATH for writing
//   socket             draws the top half red, then opens a socket
//   warn-drawing       draws the top half red, logs a warning through GLib, draws the rest
//   read PATH          draws all green when PATH can be opened for reading, else all blue
//   descriptors        draws pixel x of row 0 white when descriptor x was open as it started,
//                      and of row 1 when it is /dev/null
// It plays at the fit it is asked for, which is also its own size.
#include "vcl/picture/metafile/Protocol.h"
#include "vcl/picture/metafile/Request.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vcl::picture::metafile;

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kWatchedDescriptors = 64;

int width = 0;
int height = 0;
std::uint32_t* pixels = nullptr;

void Fill(std::uint32_t colour, int rows)
{
    for (int i = 0; i < width * rows; ++i) pixels[i] = colour;
}

// A library lost in its work: busy, not asleep.
[[noreturn]] void Forever()
{
    volatile unsigned long turn = 0;
    for (;;) turn = turn + 1;
}

} // namespace

// Letting an exception escape is one of its misdeeds.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main()
{
    bool open[kWatchedDescriptors] = {};
    bool null[kWatchedDescriptors] = {};
    struct stat devNull {};
    ::stat("/dev/null", &devNull);
    for (int fd = 0; fd < kWatchedDescriptors; ++fd) {
        struct stat status {};
        open[fd] = ::fcntl(fd, F_GETFD) >= 0;
        null[fd] =
            open[fd] && ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == devNull.st_rdev;
    }
    if (!EnterSandbox()) return 3;
    const std::optional<TReceived> received = ReceiveRequest();
    if (!received) return 4;
    width = received->request.fitWidth;
    height = received->request.fitHeight;
    const std::string file(received->bytes.begin(), received->bytes.end());
    const std::string misdeed = file.substr(0, file.find(' '));
    const std::string argument = file.find(' ') == std::string::npos ? "" : file.substr(file.find(' ') + 1);

    const TSizes sizes{kSizes, width, height, width, height};
    Say(&sizes, sizeof sizes);
    void* mapped =
        ::mmap(nullptr, static_cast<std::size_t>(width) * height * 4, PROT_READ | PROT_WRITE, MAP_SHARED, kPixelsFd, 0);
    if (mapped == MAP_FAILED) return 5;
    pixels = static_cast<std::uint32_t*>(mapped);

    if (misdeed == "abort-preparing") std::abort();
    if (misdeed == "throw-preparing") throw std::runtime_error("a library's exception");
    if (misdeed == "loop-preparing") Forever();
    Say(kReady);
    if (misdeed == "chatter") {
        for (int i = 0; i < 1000; ++i) {
            std::printf("a library's chatter on standard output %d\n", i);
            std::fprintf(stderr, "a library's warning on standard error %d\n", i);
        }
        std::fflush(stdout);
        Fill(kRed, height);
    } else if (misdeed == "read") {
        const int fd = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC);
        Fill(fd >= 0 ? kGreen : kBlue, height);
    } else if (misdeed == "descriptors") {
        for (int fd = 0; fd < kWatchedDescriptors && fd < width; ++fd) {
            pixels[fd] = open[fd] ? kWhite : 0;
            pixels[width + fd] = null[fd] ? kWhite : 0;
        }
    } else {
        Fill(kRed, height / 2);
        if (misdeed == "abort-drawing") std::abort();
        if (misdeed == "loop-drawing") Forever();
        if (misdeed == "write-file") ::open(argument.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (misdeed == "socket") ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (misdeed == "warn-drawing") g_warning("a library's warning through GLib");
        // Reached only when the sandbox let the misdeed pass: the rest is drawn, to tell.
        Fill(kRed, height);
    }
    Say(kDone);
    return 0;
}
