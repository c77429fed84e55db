#include "vcl/picture/metafile/Sandbox.h"

#include "vcl/picture/Decoders.h"
#include "vcl/picture/metafile/Protocol.h"

#include <fontconfig/fontconfig.h>
#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vcl::picture::metafile {
namespace {

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

void LimitResources(const TSandboxLimits& limits)
{
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, limits.processorSeconds);
    // Nothing is written to a file, and a file that grew would say so with SIGXFSZ.
    Limit(RLIMIT_FSIZE, 0);
    // AddressSanitizer reserves terabytes of shadow memory up front.
#if !defined(__SANITIZE_ADDRESS__)
    Limit(RLIMIT_AS, static_cast<rlim_t>(limits.addressSpace));
#else
    (void)limits.addressSpace;
#endif
}

// Landlock, by the kernel's version of it: the rights this code knows, those the kernel handles.
// (The system's headers may be older than the kernel.)
namespace landlock {

constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;

struct TRuleset {
    std::uint64_t fs = 0;
    std::uint64_t net = 0;
    std::uint64_t scoped = 0;
};

#pragma pack(push, 1)
struct TPathBeneath {
    std::uint64_t allowed = 0;
    std::int32_t parent = -1;
};
#pragma pack(pop)

constexpr int kRulePathBeneath = 1;
constexpr unsigned kVersion = 1U << 0;

int Version()
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersion);
    return version < 0 ? 0 : static_cast<int>(version);
}

TRuleset Handled(int version)
{
    TRuleset handled;
    handled.fs = (1ULL << 13) - 1; // execute .. make symlink
    if (version >= 2) handled.fs |= 1ULL << 13; // refer
    if (version >= 3) handled.fs |= 1ULL << 14; // truncate
    if (version >= 5) handled.fs |= 1ULL << 15; // ioctl on devices
    if (version >= 4) handled.net = (1ULL << 0) | (1ULL << 1); // bind and connect over TCP
    if (version >= 6) handled.scoped = (1ULL << 0) | (1ULL << 1); // abstract sockets and signals outside
    return handled;
}

void AllowReading(int ruleset, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        // A file takes file rights only.
        const TPathBeneath rule{S_ISDIR(status.st_mode) ? kReadFile | kReadDir : kReadFile, fd};
        ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
    }
    ::close(fd);
}

std::string Environment(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : otherwise;
}

// Where drawing reads: the libraries (and the modules they load), fonts with fontconfig's own
// configuration and caches (asked of fontconfig, which knows the user's), libwmf's font map, the
// locale's and the MIME database's data. Nothing else of the user's files.
std::vector<std::string> ReadablePlaces()
{
    std::vector<std::string> places{"/usr/lib", "/usr/lib64", "/usr/local/lib", "/lib", "/lib64", "/etc/ld.so.cache",
        "/etc/fonts", "/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/fontconfig", "/var/cache/fontconfig",
        "/var/lib/ghostscript/fonts", "/usr/share/ghostscript", "/usr/share/locale", "/usr/share/mime",
        "/usr/local/share/mime"};
    const std::string home = Environment("HOME", "");
    if (!home.empty()) places.push_back(Environment("XDG_DATA_HOME", home + "/.local/share") + "/mime");
    const auto add = [&places](FcStrList* list) {
        if (list == nullptr) return;
        while (FcChar8* place = FcStrListNext(list)) places.emplace_back(reinterpret_cast<const char*>(place));
        FcStrListDone(list);
    };
    add(FcConfigGetFontDirs(nullptr));
    add(FcConfigGetConfigDirs(nullptr));
    add(FcConfigGetCacheDirs(nullptr));
    add(FcConfigGetConfigFiles(nullptr));
    return places;
}

// Best effort: a kernel without Landlock leaves the file system to the system call filter, which
// still lets nothing be opened for writing.
void RestrictFileSystem()
{
    const int version = Version();
    if (version < 1) return;
    const TRuleset handled = Handled(version);
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
    if (ruleset < 0) return;
    for (const std::string& place : ReadablePlaces()) AllowReading(ruleset, place);
    ::syscall(SYS_landlock_restrict_self, ruleset, 0);
    ::close(ruleset);
}

} // namespace landlock

// The system calls drawing was seen to need (fontconfig, FreeType, cairo, librsvg and its threads,
// libwmf, gdk-pixbuf's loaders, the C library), and those of an orderly or abnormal end.
constexpr int kAllowed[] = {
    SCMP_SYS(read),
    SCMP_SYS(pread64),
    SCMP_SYS(readv),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(close),
    SCMP_SYS(lseek),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(stat),
    SCMP_SYS(lstat),
    SCMP_SYS(fstatfs),
    SCMP_SYS(statfs),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(getdents64),
    SCMP_SYS(getcwd),
    SCMP_SYS(fadvise64),
    SCMP_SYS(fcntl),
    SCMP_SYS(dup),
    SCMP_SYS(pipe2),
    SCMP_SYS(eventfd2),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(mincore),
    SCMP_SYS(futex),
    SCMP_SYS(futex_waitv),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(get_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(sched_getparam),
    SCMP_SYS(sched_getscheduler),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    SCMP_SYS(getrandom),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(getresuid),
    SCMP_SYS(getresgid),
    SCMP_SYS(getrlimit),
    SCMP_SYS(getrusage),
    SCMP_SYS(uname),
    SCMP_SYS(sysinfo),
    SCMP_SYS(membarrier),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

bool FilterSystemCalls()
{
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) return false;
    bool ok = true;
    const auto rule = [&](std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> arguments) {
        ok = ok
             && seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(arguments.size()),
                    arguments.size() == 0 ? nullptr : std::data(arguments))
                    == 0;
    };
    for (const int call : kAllowed) rule(SCMP_ACT_ALLOW, call, {});
    // Files are opened for reading only (Landlock also says where); opened for anything else, the
    // process ends.
    constexpr scmp_datum_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);
    rule(SCMP_ACT_ALLOW, SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)});
    rule(SCMP_ACT_ALLOW, SCMP_SYS(open), {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0)});
    // Threads, but no process: clone3's flags lie behind a pointer the filter cannot follow, and
    // the C library falls back to clone when it is missing.
    rule(SCMP_ACT_ALLOW, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});
    // Naming threads, and a signal to itself (abort).
    rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)});
    rule(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))});
    // The request, received once.
    rule(SCMP_ACT_ALLOW, SCMP_SYS(recvmsg), {SCMP_A0(SCMP_CMP_EQ, kRequestFd)});
    // Whether a descriptor is a terminal (none is).
    rule(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), {SCMP_A1(SCMP_CMP_EQ, TCGETS)});
    // Whether standard error is the journal's socket, which GLib asks before it writes a library's
    // warning: it is not (it is /dev/null), and a warning is no reason to end.
    rule(SCMP_ACT_ERRNO(ENOTSOCK), SCMP_SYS(getpeername), {});
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

bool EnterSandbox(const TSandboxLimits& limits)
{
    // The caller started this process with only these; the close also covers a caller that
    // could not say so (any descriptor it leaked would be a way out).
    ::syscall(SYS_close_range, kWordsFd + 1, ~0U, 0);
    // The parent's end is this process's end, even when a library would not let it go.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    LimitResources(limits);
    // Fontconfig's caches are refreshed here if fonts changed since: nothing from the file has
    // been read yet, and afterwards fontconfig only reads.
    FcInit();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    landlock::RestrictFileSystem();
    return FilterSystemCalls();
}

} // namespace vcl::picture::metafile

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer's check at exit stops the threads from a process of its own, which the filter
// kills: a player built with AddressSanitizer ends without it.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif
