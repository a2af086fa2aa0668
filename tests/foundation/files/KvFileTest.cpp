// The file object's status codes against real files of a sandbox, and the
// critical-section wrappers.
#include "foundation/files/KvFile.h"
#include "foundation/files/KvLocks.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using KvOSAL::KvFile;
using KvOSAL::KvPath;
namespace Status = KvOSAL::KvFileStatus;

namespace
{
// Reads the time by path, independently of KvFile. A failed query gives 0, which can never equal
// kOldTime, so a missing file cannot pass for a dated one.
ULONGLONG LastWrite(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// 2001-02-03, a time no test run can give a file by itself.
constexpr ULONGLONG kOldTime = 126255168000000000ULL;
} // namespace

TEST(KvFile, StatusCodesOfOpenCloseAndSeek)
{
    TestSupport::SandboxFolder sandbox;
    KvFile file(KvPath(sandbox.Path(L"data.bin").c_str()));
    // Before Open, closing and seeking answer with a code of their own, which lets a caller tell a
    // file that is not open from a system call that failed.
    EXPECT_EQ(file.Close(), Status::kNotOpen);
    EXPECT_EQ(file.SeekToBegin(), Status::kNotOpen);
    EXPECT_EQ(file.SeekToEnd(), Status::kNotOpen);
    EXPECT_EQ(file.Seek(1, FILE_BEGIN), Status::kNotOpen);
    EXPECT_EQ(file.Write("x", 1), Status::kFailed) << "no open flag check, the system call fails";

    ASSERT_EQ(file.Open(), Status::kSuccess);
    EXPECT_TRUE(file.IsOpen());
    // The path is fixed while the file is open; the same call is accepted again after Close,
    // further down.
    EXPECT_FALSE(file.SetPath(KvPath(L"C:\\elsewhere.bin")));
    DWORD written = 0;
    EXPECT_EQ(file.Write("abcdef", 6, &written), Status::kSuccess);
    EXPECT_EQ(written, 6u);
    ULONGLONG position = 0;
    EXPECT_EQ(file.GetPosition(position), Status::kSuccess);
    EXPECT_EQ(position, 6u);
    // An absolute seek to 2 and a relative one of 1 end at 3. Ignoring the origin would give 1,
    // and ignoring the distance would give another position too.
    EXPECT_EQ(file.Seek(2, FILE_BEGIN), Status::kSuccess);
    EXPECT_EQ(file.Seek(1, FILE_CURRENT), Status::kSuccess);
    EXPECT_EQ(file.GetPosition(position), Status::kSuccess);
    EXPECT_EQ(position, 3u) << "the seek honours distance and origin";
    // Cuts the file at the current position, so the six bytes written shrink to three and the seek
    // to the end then stops at 3.
    EXPECT_EQ(file.SetEndOfFile(), Status::kSuccess);
    EXPECT_EQ(file.SeekToEnd(), Status::kSuccess);
    EXPECT_EQ(file.GetPosition(position), Status::kSuccess);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(file.SeekToBegin(), Status::kSuccess);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_EQ(file.Read(buffer, sizeof(buffer), read), Status::kFailed) << "opened for writing only";
    EXPECT_EQ(file.Close(), Status::kSuccess);
    EXPECT_EQ(file.Close(), Status::kNotOpen);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.SetPath(KvPath(sandbox.Path(L"other.bin").c_str())));

    KvFile missingFolder(KvPath(sandbox.Path(L"no-folder\\x.bin").c_str()));
    EXPECT_EQ(missingFolder.Open(), Status::kFailed) << "a missing path is not the not-found code";
    EXPECT_FALSE(missingFolder.IsOpen());
}

TEST(KvFile, TimesAreSetOnExistingFilesOnly)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"dated.txt", "x");
    KvFile closed(KvPath(path.c_str()));
    // A null pointer leaves that time alone, and a call with nothing to set still succeeds.
    EXPECT_EQ(closed.SetFileTimes(nullptr, nullptr, nullptr), Status::kSuccess);
    EXPECT_EQ(closed.SetLastWriteTime(nullptr), Status::kSuccess);
    // The object was never opened, so the call has to reach the file by itself and let go of it
    // again.
    EXPECT_EQ(closed.SetLastWriteTime(&kOldTime), Status::kSuccess);
    EXPECT_FALSE(closed.IsOpen()) << "the object stays closed";
    EXPECT_EQ(LastWrite(path), kOldTime);

    const std::wstring missing = sandbox.Path(L"missing.txt");
    KvFile nothing(KvPath(missing.c_str()));
    EXPECT_EQ(nothing.SetLastWriteTime(&kOldTime), Status::kNotFound);
    EXPECT_FALSE(Exists(missing)) << "setting a time never creates a file";

    KvFile open(KvPath(sandbox.Path(L"open.txt").c_str()));
    ASSERT_EQ(open.Open(), Status::kSuccess);
    // The same setter also works on a file that is already open; the time is read back by path
    // only after Close.
    EXPECT_EQ(open.SetFileTimes(&kOldTime, &kOldTime, &kOldTime), Status::kSuccess);
    EXPECT_EQ(open.Close(), Status::kSuccess);
    EXPECT_EQ(LastWrite(sandbox.Path(L"open.txt")), kOldTime);
}

TEST(KvLocks, GuardsEnterOnceAndLeaveWhatTheyHold)
{
    KvOSAL::KvLock lock;
    {
        // Building the guard does not enter the lock; that takes a call to Lock or TryLock.
        KvOSAL::BlockPoolLock guard(lock);
        guard.Unlock(); // without a Lock: nothing to leave
        EXPECT_FALSE(guard.IsHeld());
        guard.Lock();
        // The second Lock must not enter again. A critical section counts its entries, so two
        // entries and one Unlock would leave it held and the other thread below would be turned
        // away.
        guard.Lock();
        EXPECT_TRUE(guard.IsHeld());
        guard.Unlock();
        EXPECT_FALSE(guard.IsHeld());
        // Entered once only: another thread can take the lock now.
        bool taken = false;
        // The try has to come from another thread, since the thread that owns a critical section
        // may always enter it again. The plain bool is read only after the join, so it needs no
        // atomic.
        std::thread other([&] {
            taken = lock.TryLock();
            if (taken)
                lock.Unlock();
        });
        other.join();
        EXPECT_TRUE(taken);
        EXPECT_TRUE(guard.TryLock());
    } // the guard leaves what it holds

    // Signals in both directions: the holder sets it once it is inside the section, and the main
    // thread clears it to let the holder leave.
    std::atomic<bool> held{false};
    KvOSAL::KvCriticalSection section;
    std::thread holder([&] {
        section.Enter();
        held = true;
        while (held)
            Sleep(1);
        // A critical section must be left by the thread that entered it, so the holder does this
        // itself.
        section.Leave();
    });
    while (!held)
        Sleep(1);
    {
        KvOSAL::BlockPoolLock guard(section);
        EXPECT_FALSE(guard.TryLock()) << "another thread holds the section";
        EXPECT_FALSE(guard.IsHeld());
        held = false;
        // The join makes certain that the section has been left; without it the next TryLock could
        // come too early and fail.
        holder.join();
        EXPECT_TRUE(guard.TryLock());
    }
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
    {
        // Enters and leaves within this block, with no call to Lock or Unlock.
        KvOSAL::KvLockGuard scoped(lock);
    }
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}
