// glowra_test_pointer: the end-to-end tests' pointer on Wayland, through the compositor's virtual
// pointer protocol, so that what a test does reaches the program under test as a user's mouse would.
//
// Usage: glowra_test_pointer [--delay MS] [--extent WIDTH HEIGHT] COMMAND...
//   move DX DY [COUNT]   relative motion, COUNT times (1 unless given), --delay apart
//   moveto X Y           absolute motion in layout coordinates over --extent (the layout's size)
//   click [BUTTON]       1 left (the default), 2 middle, 3 right, as xdotool numbers them
//   doubleclick [BUTTON] two clicks --delay apart
//   hold                 keeps the pointer until the process is ended
// Commands run in order; each one is through the compositor before the next begins. Exit code 0
// when all were sent, 1 when the compositor offers no virtual pointer, 2 on a bad command line.
//
// A seat offers the pointer capability only while some pointer device exists, and a client that
// sees it appear has to ask for its pointer before events reach it: `hold` keeps one device for the
// whole session, so that a short-lived pointer of this program never takes the capability away.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

static struct zwlr_virtual_pointer_manager_v1* manager;

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Event times in milliseconds, as the compositor passes them on: a client tells a double click
// from two clicks by them.
static uint32_t NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static void SleepMs(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, NULL);
}

static int Usage(const char* why)
{
    fprintf(stderr, "glowra_test_pointer: %s\n", why);
    return 2;
}

// Reads argv[*at] as a number; false when there is none or it is not one.
static int ReadNumber(int argc, char** argv, int* at, long* value)
{
    if (*at >= argc) return 0;
    char* end = NULL;
    const long number = strtol(argv[*at], &end, 10);
    if (end == argv[*at] || *end != '\0') return 0;
    *value = number;
    ++*at;
    return 1;
}

static uint32_t ButtonCode(long button)
{
    switch (button) {
    case 1: return BTN_LEFT;
    case 2: return BTN_MIDDLE;
    case 3: return BTN_RIGHT;
    default: return 0;
    }
}

static void Click(struct wl_display* display, struct zwlr_virtual_pointer_v1* pointer, uint32_t code)
{
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), code, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), code, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
}

int main(int argc, char** argv)
{
    long delayMs = 20;
    long extentWidth = 0;
    long extentHeight = 0;
    int at = 1;
    while (at < argc && strncmp(argv[at], "--", 2) == 0) {
        const char* option = argv[at++];
        if (strcmp(option, "--delay") == 0) {
            if (!ReadNumber(argc, argv, &at, &delayMs) || delayMs < 0) return Usage("--delay needs milliseconds");
        } else if (strcmp(option, "--extent") == 0) {
            if (!ReadNumber(argc, argv, &at, &extentWidth) || !ReadNumber(argc, argv, &at, &extentHeight)
                || extentWidth <= 0 || extentHeight <= 0)
                return Usage("--extent needs a width and a height");
        } else {
            return Usage("unknown option");
        }
    }
    if (at >= argc) return Usage("no command");

    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "glowra_test_pointer: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    wl_display_roundtrip(display);
    if (!manager) {
        fprintf(stderr, "glowra_test_pointer: the compositor offers no %s\n",
            zwlr_virtual_pointer_manager_v1_interface.name);
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
    wl_display_roundtrip(display);

    int status = 0;
    while (at < argc && status == 0) {
        const char* command = argv[at++];
        if (strcmp(command, "move") == 0) {
            long dx = 0, dy = 0, count = 1;
            if (!ReadNumber(argc, argv, &at, &dx) || !ReadNumber(argc, argv, &at, &dy)) {
                status = Usage("move needs DX DY");
                break;
            }
            ReadNumber(argc, argv, &at, &count);
            for (long i = 0; i < count; ++i) {
                if (i > 0) SleepMs(delayMs);
                zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
                zwlr_virtual_pointer_v1_frame(pointer);
                wl_display_roundtrip(display);
            }
        } else if (strcmp(command, "moveto") == 0) {
            long x = 0, y = 0;
            if (!ReadNumber(argc, argv, &at, &x) || !ReadNumber(argc, argv, &at, &y)) {
                status = Usage("moveto needs X Y");
                break;
            }
            if (extentWidth <= 0 || x < 0 || y < 0 || x >= extentWidth || y >= extentHeight) {
                status = Usage("moveto needs --extent and a place inside it");
                break;
            }
            zwlr_virtual_pointer_v1_motion_absolute(
                pointer, NowMs(), (uint32_t)x, (uint32_t)y, (uint32_t)extentWidth, (uint32_t)extentHeight);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
        } else if (strcmp(command, "click") == 0 || strcmp(command, "doubleclick") == 0) {
            long button = 1;
            ReadNumber(argc, argv, &at, &button);
            const uint32_t code = ButtonCode(button);
            if (code == 0) {
                status = Usage("a button is 1, 2 or 3");
                break;
            }
            Click(display, pointer, code);
            if (command[0] == 'd') {
                SleepMs(delayMs);
                Click(display, pointer, code);
            }
        } else if (strcmp(command, "hold") == 0) {
            while (wl_display_dispatch(display) != -1) {}
        } else {
            status = Usage("unknown command");
        }
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
