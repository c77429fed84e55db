// A program that owns a preview host, as a settings dialog would: a grey top-level window holding a
// teal preview area. Prints "host <top-level id> <area id>" and then keeps both until it is ended.
//
//   glowra_preview_host [--area WxH] [--depth 24|32] [--hidden]
//
// --depth 32 gives the area a visual with alpha; --hidden leaves the top-level unmapped, so that the
// area is not visible until someone maps it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDialogLeft = 40;
constexpr int kDialogTop = 40;
constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 280;
constexpr int kAreaLeft = 24;
constexpr int kAreaTop = 32;

unsigned long Channel(unsigned long mask, unsigned value)
{
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return scaled << std::countr_zero(mask);
}

// The pixel of an opaque colour in visual: bits no colour uses are the alpha, set in full.
unsigned long PixelOf(const Visual* visual, int depth, unsigned red, unsigned green, unsigned blue)
{
    const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    const unsigned long all = depth >= 64 ? ~0ul : (1ul << depth) - 1;
    return Channel(visual->red_mask, red) | Channel(visual->green_mask, green) | Channel(visual->blue_mask, blue)
           | (all & ~colours);
}

int Fail(const char* why)
{
    std::fprintf(stderr, "glowra_preview_host: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int areaWidth = 200;
    int areaHeight = 160;
    int depth = 0;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--area" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &areaWidth, &areaHeight) != 2) return Fail("--area wants WxH");
        } else if (argument == "--depth" && i + 1 < argc) {
            depth = std::atoi(argv[++i]);
        } else if (argument == "--hidden") {
            hidden = true;
        } else {
            return Fail("usage: glowra_preview_host [--area WxH] [--depth 24|32] [--hidden]");
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail("cannot open the display");
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);

    Visual* dialogVisual = DefaultVisual(display, screen);
    const int dialogDepth = DefaultDepth(display, screen);
    XSetWindowAttributes dialogAttributes{};
    dialogAttributes.background_pixel = PixelOf(dialogVisual, dialogDepth, 192, 192, 192);
    const Window dialog = XCreateWindow(display, root, kDialogLeft, kDialogTop, kDialogWidth, kDialogHeight, 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &dialogAttributes);
    XStoreName(display, dialog, "Preview host");

    Visual* areaVisual = dialogVisual;
    int areaDepth = dialogDepth;
    XSetWindowAttributes areaAttributes{};
    unsigned long mask = CWBackPixel;
    if (depth != 0 && depth != dialogDepth) {
        XVisualInfo info;
        if (!XMatchVisualInfo(display, screen, depth, TrueColor, &info))
            return Fail("no true-colour visual of that depth");
        areaVisual = info.visual;
        areaDepth = depth;
        // A window of another depth than its parent needs its own colour map and border pixel.
        areaAttributes.colormap = XCreateColormap(display, root, areaVisual, AllocNone);
        areaAttributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    areaAttributes.background_pixel = PixelOf(areaVisual, areaDepth, 0, 128, 128);
    const Window area = XCreateWindow(display, dialog, kAreaLeft, kAreaTop, static_cast<unsigned>(areaWidth),
        static_cast<unsigned>(areaHeight), 0, areaDepth, InputOutput, areaVisual, mask, &areaAttributes);
    XMapWindow(display, area);
    if (!hidden) XMapWindow(display, dialog);
    XSync(display, False);

    std::printf("host %lu %lu\n", dialog, area);
    std::fflush(stdout);
    // The server paints both backgrounds itself; the windows only have to outlive this process's
    // connection, which its end closes.
    while (true) pause();
}
