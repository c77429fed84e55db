/*
 * Hands the saver's password work to two system libraries, each loaded by name, asked for one
 * function and released within the same call. Changing ends silently when the library or function
 * is absent, while verifying then answers true; otherwise any nonzero result of the service counts
 * as true.
 */
#include "launch/PasswordServices.h"

#include "platform/Modules.h"

namespace {

// The services' own signatures: 32-bit results, the window as the parent handle.
using PwdChangePasswordProc = uint32_t (*)(const char* provider, uint64_t parent, uint32_t, uint32_t);
using VerifyScreenSavePwdProc = int32_t (*)(uint64_t parent);

} // namespace

void ChangeScreenSaverPassword(uint64_t window)
{
    platform::ModuleHandle library = platform::LoadLibraryA("MPR.DLL");
    if (!library) return;
    auto change = reinterpret_cast<PwdChangePasswordProc>(platform::GetProcAddress(library, "PwdChangePasswordA"));
    if (!change) {
        platform::FreeLibrary(library);
        return;
    }
    change("SCRSAVE", window, 0, 0);
    platform::FreeLibrary(library);
}

bool VerifyScreenSaverPassword(uint64_t window)
{
    platform::OSVERSIONINFOA version;
    // GetVersionExA reads this size to tell which structure it was given, so it must be set before
    // the call.
    version.dwOSVersionInfoSize = sizeof version;
    platform::GetVersionExA(&version);
    if (version.dwPlatformId == platform::VER_PLATFORM_WIN32_NT) return true;
    platform::ModuleHandle library = platform::LoadLibraryA("PASSWORD.CPL");
    if (!library) return true;
    auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(platform::GetProcAddress(library, "VerifyScreenSavePwd"));
    if (!verify) {
        platform::FreeLibrary(library);
        return true;
    }
    const int32_t result = verify(window);
    // Released only after the call, since the function's address is good only while the library
    // stays loaded.
    platform::FreeLibrary(library);
    return result != 0;
}
