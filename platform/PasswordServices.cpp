/*
 * Reaches optional password services by loading a module, looking up one entry point, calling it
 * and unloading again, all within a single call. Verification first asks GetVersionExA for the
 * platform and goes on to the module only when that is not the NT family.
 */
#include "platform/PasswordServices.h"

#include "platform/Modules.h"

namespace {

// The services' own signatures: 32-bit results, the window as the parent handle.
using PwdChangePasswordProc = uint32_t (*)(const char* provider, uint64_t parent, uint32_t, uint32_t);
using VerifyScreenSavePwdProc = int32_t (*)(uint64_t parent);

} // namespace

namespace platform {

void ChangeScreenSaverPassword(uint64_t window)
{
    ModuleHandle library = LoadLibraryA("MPR.DLL");
    if (!library) return;
    auto change = reinterpret_cast<PwdChangePasswordProc>(GetProcAddress(library, "PwdChangePasswordA"));
    if (!change) {
        FreeLibrary(library);
        return;
    }
    change("SCRSAVE", window, 0, 0);
    FreeLibrary(library);
}

bool VerifyScreenSaverPassword(uint64_t window)
{
    OSVERSIONINFOA version;
    // Must be set before the call: GetVersionExA refuses any other size and leaves the record
    // unfilled.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return true;
    ModuleHandle library = LoadLibraryA("PASSWORD.CPL");
    if (!library) return true;
    auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(GetProcAddress(library, "VerifyScreenSavePwd"));
    if (!verify) {
        FreeLibrary(library);
        return true;
    }
    // The result is kept before unloading, since the function pointer is invalid once the module
    // is gone.
    const int32_t result = verify(window);
    FreeLibrary(library);
    return result != 0;
}

} // namespace platform
