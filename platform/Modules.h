#pragma once
// Loadable modules and the system's version, under the names the password services use.
#include <cstdint>

namespace platform {

using ModuleHandle = void*;

// dlopen of the name as given (searched along LD_LIBRARY_PATH and the system's folders); null when
// it cannot be loaded.
ModuleHandle LoadLibraryA(const char* name);
// The entry point of that name, or null.
void* GetProcAddress(ModuleHandle module, const char* name);
bool FreeLibrary(ModuleHandle module);

constexpr uint32_t VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    uint32_t dwOSVersionInfoSize = 0;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
    char szCSDVersion[128] = {};
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record when its size field is right. Linux answers as the NT family.
bool GetVersionExA(OSVERSIONINFOA* info);

// Tests reach the other family's paths through this: the platform id that GetVersionExA reports
// from now on (VER_PLATFORM_WIN32_NT restores the real answer).
void SetPlatformIdForTesting(uint32_t platformId);

} // namespace platform
