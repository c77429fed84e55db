// The program's icon as the desktop sees it on glowra's windows.
#include "tests/e2e/Harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace e2e {
namespace {

using IconTest = GlowraTest;

// The slide window carries the program's eye as its icon (_NET_WM_ICON: width, height, then the
// pixels as ARGB), for the desktop's task list and window switcher.
TEST_F(IconTest, TheSlideWindowCarriesTheProgramIcon)
{
    Box().WriteStore(
        {{"Path", Box().MakePictureFolder("one", {{"kite.bmp", 120, 80, {30, 200, 30}}})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra();
    const std::optional<WindowInfo> window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    Display* display = X().Connection();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window->id, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                  XA_CARDINAL, &type, &format, &count, &after, &data),
        Success);
    ASSERT_NE(data, nullptr) << "the window has no icon";
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    const std::vector<unsigned long> icon(longs, longs + count);
    XFree(data);
    bool eye = false;
    for (size_t at = 0; at + 2 <= icon.size() && !eye;) {
        const size_t width = icon[at], height = icon[at + 1], pixels = width * height;
        ASSERT_LE(at + 2 + pixels, icon.size());
        if (width == 32 && height == 32) {
            int clear = 0, iris = 0;
            for (size_t p = 0; p < pixels; ++p) {
                const unsigned long argb = icon[at + 2 + p];
                const auto alpha = argb >> 24 & 0xFF, red = argb >> 16 & 0xFF, blue = argb & 0xFF;
                clear += alpha == 0;
                iris += alpha == 0xFF && blue > red + 80;
            }
            // The eye: a masked ground around it, and the blue of its iris.
            eye = clear > 100 && iris >= 80;
        }
        at += 2 + pixels;
    }
    EXPECT_TRUE(eye) << "no 32 x 32 image of the eye among the window's icons";
}

} // namespace
} // namespace e2e
