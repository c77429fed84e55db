// Stand-ins for the system's password services, built under their exact file names. Each logs
// its loading, its calls and its unloading to the file named by GLOWRA_TEST_MODULE_LOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void Log(const char* format, unsigned long long value = 0)
{
    const char* path = std::getenv("GLOWRA_TEST_MODULE_LOG");
    if (!path) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, format, value);
        std::fputc('\n', log);
        std::fclose(log);
    }
}

__attribute__((constructor)) void Loaded()
{
    Log("load " MODULE_NAME);
}

__attribute__((destructor)) void Unloaded()
{
    Log("unload " MODULE_NAME);
}

} // namespace

extern "C" {

#ifdef WITH_CHANGE
uint32_t PwdChangePasswordA(const char* provider, uint64_t parent, uint32_t a, uint32_t b)
{
    Log(provider && std::string_view(provider) == "SCRSAVE" && a == 0 && b == 0 ? "change SCRSAVE %llu"
                                                                                : "change with wrong arguments %llu",
        parent);
    return 0;
}
#endif

#ifdef VERIFY_ANSWER
int32_t VerifyScreenSavePwd(uint64_t parent)
{
    Log("verify %llu", parent);
    return VERIFY_ANSWER;
}
#endif

} // extern "C"
