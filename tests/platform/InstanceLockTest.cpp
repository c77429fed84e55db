/*
 * Checks that a named lock has one holder across processes and which folder its file, the name
 * plus ".lock", is kept in. LockHolder forks a child that takes the lock, reports over one pipe
 * and then waits on a second one, so a test can look at the lock while another process surely
 * holds it. Most lock tests point XDG_RUNTIME_DIR at a temporary folder of their own. The later
 * tests cover when that variable is refused and what the private folder used in its place must
 * look like.
 */
#include "platform/InstanceLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

namespace platform {
namespace {

using test::ScopedEnv;
using test::TempFolder;

// A lock taken in this process stays taken until it ends, so every test uses a name of its own.
std::string FreshName()
{
    // The process id keeps two runs of the program apart and the counter the names within one run,
    // as in "GlowraTest-1234-0" and "GlowraTest-1234-1".
    static std::atomic<int> counter;
    return "GlowraTest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// A child process that takes the lock, reports what it got and holds the lock until released.
class LockHolder {
public:
    // Returns only once the child has reported, so result() is final from then on and a lock that
    // was acquired is still held. When a pipe cannot be made or no report comes, the result stays
    // Failed.
    explicit LockHolder(const std::string& name)
    {
        int report[2], release[2];
        if (pipe(report) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            // The child must drop its own copy of the writing end. While any copy is open the read
            // below never sees the end of the pipe, and the child would wait for itself.
            close(release[1]);
            const char result = static_cast<char>(TakeInstanceLock(name));
            (void)!write(report[1], &result, 1);
            char byte;
            (void)!read(release[0], &byte, 1); // returns when the parent closes its end
            // _exit skips the exit handlers and destructors that the child copied from the test
            // program; the end of the process is what gives up the lock.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before it reports makes the read return
        // 0 and not wait for ever.
        close(report[1]);
        close(release[0]);
        release_ = release[1];
        char byte;
        if (read(report[0], &byte, 1) == 1) result_ = static_cast<LockResult>(byte);
        close(report[0]);
    }
    ~LockHolder() { Release(); }

    LockResult result() const { return result_; }

    void Release()
    {
        if (pid_ <= 0) return;
        // This closes the last writing end, which wakes the child. A child forked in the meantime
        // has inherited a copy, so it has to be gone first, as TryInChild sees to.
        close(release_);
        // Waiting makes sure that the lock is free once Release returns. The -1 set afterwards
        // turns a second call, such as the destructor's, into nothing.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    LockResult result_ = LockResult::Failed;
};

// What a fresh process gets for the lock, without holding it afterwards.
LockResult TryInChild(const std::string& name)
{
    // Destroyed on return, after the result has been copied out, so the child has ended and let go
    // of the lock when the caller goes on.
    LockHolder child(name);
    return child.result();
}

TEST(InstanceLock, OneHolderAcrossProcesses)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string name = FreshName();
    {
        LockHolder holder(name);
        ASSERT_EQ(holder.result(), LockResult::Acquired);
        EXPECT_TRUE(std::filesystem::exists(runtime / (name + ".lock")));
        // This refused attempt must leave nothing behind, since the same call has to succeed
        // further down, once the holder has ended.
        EXPECT_EQ(TakeInstanceLock(name), LockResult::AlreadyLocked);
        EXPECT_EQ(TryInChild(name), LockResult::AlreadyLocked);
    }
    // The holder ended, which released the lock; now this process holds it for good.
    EXPECT_EQ(TakeInstanceLock(name), LockResult::Acquired);
    EXPECT_EQ(TryInChild(name), LockResult::AlreadyLocked);
    // Asking again in the process that already holds the lock is refused too; it is not counted as
    // a second success.
    EXPECT_EQ(TakeInstanceLock(name), LockResult::AlreadyLocked);
}

TEST(InstanceLock, LeftoverLockFileOfAnEndedProcessIsNoLock)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string name = FreshName();
    test::WriteFile(runtime / (name + ".lock"), "");
    EXPECT_EQ(TryInChild(name), LockResult::Acquired);
}

TEST(InstanceLock, FailsWhenTheLockFileCannotBeOpened)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string name = FreshName();
    // A folder by the lock's name cannot be opened for writing. Below, the link leads nowhere:
    // following it could create "elsewhere", so Failed shows that a link is not followed.
    ASSERT_EQ(mkdir((runtime / (name + ".lock")).c_str(), 0700), 0);
    EXPECT_EQ(TakeInstanceLock(name), LockResult::Failed);
    ASSERT_EQ(symlink("elsewhere", (runtime / "linked.lock").c_str()), 0);
    EXPECT_EQ(TakeInstanceLock("linked"), LockResult::Failed);
}

TEST(InstanceLock, NotARegularFileIsNoLockAndDoesNotBlock)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string name = FreshName();
    const std::string path = runtime / (name + ".lock");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening one end of a FIFO normally waits for the other end. In a thread of its own the call
    // can be timed, and a hang becomes a failure with a message.
    auto taken = std::async(std::launch::async, [&] { return TakeInstanceLock(name); });
    if (taken.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // A writer lets the blocked open return, so that the test can end.
        close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "taking the lock waits on the FIFO";
    }
    EXPECT_EQ(taken.get(), LockResult::Failed);
}

TEST(InstanceLock, RuntimeDirOnlyWhenAbsoluteAFolderAndOurOwnAlone)
{
    TempFolder runtime;
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
    test::WriteFile(runtime / "file", "");
    // Used whenever the variable is refused, for user id 1000 as "/tmp/glowra-1000". It is the
    // real folder of the user who runs the test and lies outside the temporary one.
    const std::string privateFolder = "/tmp/glowra-" + std::to_string(geteuid());
    const std::string missing = runtime / "missing", file = runtime / "file";
    const std::string groupWritable = runtime / "group", worldWritable = runtime / "world", sticky = runtime / "sticky";
    const std::string readable = runtime / "readable", others = runtime / "others";
    for (const auto& [folder, mode] :
        {std::pair{groupWritable, 0770}, {worldWritable, 0777}, {sticky, 01777}, {readable, 0755}, {others, 0700}}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // mkdir takes the umask's bits away, chmod does not. With umask 022 the 0777 folder would
        // come out as 0755 and be accepted, and its row would fail.
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    // A value counts only if it is an absolute path to an existing folder that neither the group
    // nor others may write to. The sticky bit does not help: 01777 is refused like 0777.
    const struct {
        const char* value;
        std::string expected;
    } rows[] = {
        {runtime.Path().c_str(), runtime.Path()},
        {readable.c_str(), readable}, // others may look in, not put anything there
        {nullptr, privateFolder},
        {"", privateFolder},
        {"relative/run", privateFolder},
        {missing.c_str(), privateFolder},
        {file.c_str(), privateFolder},
        {groupWritable.c_str(), privateFolder},
        {worldWritable.c_str(), privateFolder},
        {sticky.c_str(), privateFolder},
    };
    for (const auto& row : rows) {
        ScopedEnv env("XDG_RUNTIME_DIR", row.value);
        EXPECT_EQ(InstanceLockFolder(), row.expected) << (row.value ? row.value : "(unset)");
    }
    // Only root can give a folder away; as anyone else, a folder of root's stands for another's.
    const std::string otherUsers = test::RunningAsRoot() ? others : std::string("/");
    if (test::RunningAsRoot()) {
        ASSERT_EQ(chown(others.c_str(), test::kNobody, test::kNobody), 0);
    }
    {
        ScopedEnv env("XDG_RUNTIME_DIR", otherUsers.c_str());
        EXPECT_EQ(InstanceLockFolder(), privateFolder) << otherUsers << " belongs to another user";
    }
    // By now the fallback has been chosen several times, so the folder must exist. lstat does not
    // follow links, so a link in its place would show its own mode and fail here.
    struct stat st {};
    ASSERT_EQ(lstat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(InstanceLock, PrivateFolderMustBeOurOwn)
{
    TempFolder temp;
    mkdir((temp / "open").c_str(), 0755);
    // Set again without the umask: under 077 mkdir would have made it 0700, which is accepted.
    chmod((temp / "open").c_str(), 0755);
    mkdir((temp / "own").c_str(), 0700);
    symlink("own", (temp / "link").c_str());
    test::WriteFile(temp / "file", "");
    mkdir((temp / "others").c_str(), 0700);
    // Only root can give a folder away.
    const bool ownedByOther =
        test::RunningAsRoot() && chown((temp / "others").c_str(), test::kNobody, test::kNobody) == 0;

    // Only the last folder of a path is created, so a missing parent is a refusal. The link is
    // refused although it leads to "own", which is accepted by its real name.
    const struct {
        const char* name;
        bool accepted;
    } rows[] = {
        {"missing", true}, // created
        {"own", true},
        {"open", false},
        {"link", false},
        {"file", false},
        {"missing-parent/folder", false},
    };
    for (const auto& row : rows) EXPECT_EQ(EnsurePrivateFolder(temp / row.name), row.accepted) << row.name;
    if (ownedByOther) {
        EXPECT_FALSE(EnsurePrivateFolder(temp / "others"));
    }

    struct stat st {};
    ASSERT_EQ(lstat((temp / "missing").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat((temp / "open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "a folder that is refused is left as it was";
}

TEST(InstanceLock, StrictUmaskStillGivesAUsableFolder)
{
    TempFolder temp;
    // With this umask a new folder gets no permission bits, whatever mode mkdir asks for, so the
    // function has to set them itself. The temporary folder is made before it, and the old umask,
    // which holds for the whole process, is put back before the check.
    const mode_t old = umask(0777);
    const bool accepted = EnsurePrivateFolder(temp / "lock");
    umask(old);
    EXPECT_TRUE(accepted);
}

} // namespace
} // namespace platform
