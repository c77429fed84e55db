/*
 * Maps Windows-style module and version calls onto dlopen, dlsym, dlclose and uname. The version
 * numbers come from the kernel release, while the platform id comes from a variable shared by the
 * whole process.
 */
#include "platform/Modules.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <sys/utsname.h>

namespace platform {

namespace {
uint32_t reportedPlatformId = VER_PLATFORM_WIN32_NT;
}

ModuleHandle LoadLibraryA(const char* name)
{
    // RTLD_NOW makes a module with an unresolved function fail here rather than at its first use.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(ModuleHandle module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

bool FreeLibrary(ModuleHandle module)
{
    return module && dlclose(module) == 0;
}

bool GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
    utsname system{};
    if (uname(&system) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        // A release such as "6.1.0-13" gives 6, 1 and 0; parts that do not scan stay 0.
        std::sscanf(system.release, "%u.%u.%u", &major, &minor, &build);
        info->dwMajorVersion = major;
        info->dwMinorVersion = minor;
        info->dwBuildNumber = build;
    }
    info->dwPlatformId = reportedPlatformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return true;
}

void SetPlatformIdForTesting(uint32_t platformId)
{
    reportedPlatformId = platformId;
}

} // namespace platform
