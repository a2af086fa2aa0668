/*
 * Wraps one Win32 file handle and answers its operations with KvFileStatus values instead of
 * system error codes. The handle, the open flag and the path live in State, which the header only
 * declares. Open has to succeed before a seek, a write or a read can work, and Close or the
 * destructor gives the handle back. The three single time setters all lead to SetFileTimes, which
 * uses the held handle if there is one and otherwise opens the path itself.
 */
#include "foundation/files/KvFile.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace KvOSAL
{
struct KvFile::State
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool open = false;
    KvPath path;
};

namespace
{
DWORD StatusOf(BOOL done)
{
    return done ? KvFileStatus::kSuccess : KvFileStatus::kFailed;
}

DWORD StatusOfOpenError(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
        return KvFileStatus::kNotFound;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return KvFileStatus::kAlreadyExists;
    case ERROR_WRITE_PROTECT:
        return KvFileStatus::kReadOnly;
    default:
        return KvFileStatus::kFailed;
    }
}

// Null stays null, which SetFileTime takes as "leave this time alone". Otherwise the 64 bits are
// split: 0x100000002 gives low 2 and high 1. The result points into out, so out must outlive its
// use.
FILETIME* ToFileTime(const ULONGLONG* time, FILETIME& out)
{
    if (!time)
        return nullptr;
    out.dwLowDateTime = static_cast<DWORD>(*time);
    out.dwHighDateTime = static_cast<DWORD>(*time >> 32);
    return &out;
}

DWORD SetTimesOn(HANDLE handle, const ULONGLONG* creation, const ULONGLONG* lastAccess, const ULONGLONG* lastWrite)
{
    FILETIME c{}, a{}, w{};
    return StatusOf(SetFileTime(handle, ToFileTime(creation, c), ToFileTime(lastAccess, a), ToFileTime(lastWrite, w)));
}
} // namespace

KvFile::KvFile() : m_state(std::make_unique<State>()) {}

KvFile::KvFile(const KvPath& path) : m_state(std::make_unique<State>())
{
    m_state->path = path;
}

KvFile::~KvFile()
{
    if (m_state->open)
        (void)Close();
}

DWORD KvFile::Open()
{
    // OPEN_ALWAYS keeps the content of an existing file and starts at position 0, so Write
    // overwrites from the start unless SeekToEnd comes first. SetEndOfFile cuts the file at the
    // current position.
    const HANDLE handle = CreateFileW(m_state->path.GetPath(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        // Read at once, before the trace call can change the thread's last error.
        const DWORD error = GetLastError();
        m_state->open = false;
        CrashHandlerTraceW(TraceLevel::kWarning, L"KvFile::Open: %s not opened (%lu)", m_state->path.GetPath(), error);
        return StatusOfOpenError(error);
    }
    // The new handle is opened before the old one is closed, which works because both opens share
    // write access.
    if (m_state->open)
        (void)Close(); // a second open must not leak the first handle
    m_state->handle = handle;
    m_state->open = true;
    return KvFileStatus::kSuccess;
}

DWORD KvFile::Open(DWORD)
{
    return Open();
}

DWORD KvFile::Close()
{
    if (!m_state->open)
        return KvFileStatus::kNotOpen;
    if (m_state->handle == INVALID_HANDLE_VALUE || !CloseHandle(m_state->handle))
        return KvFileStatus::kFailed;
    m_state->handle = INVALID_HANDLE_VALUE;
    m_state->open = false;
    return KvFileStatus::kSuccess;
}

DWORD KvFile::SeekToBegin()
{
    return Seek(0, FILE_BEGIN);
}

DWORD KvFile::SeekToEnd()
{
    return Seek(0, FILE_END);
}

DWORD KvFile::Seek(LONGLONG distance, DWORD origin)
{
    if (!m_state->open)
        return KvFileStatus::kNotOpen;
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    return StatusOf(SetFilePointerEx(m_state->handle, move, nullptr, origin));
}

// Does not test the open flag, and neither do SetEndOfFile, Write and Read: on an object that was
// never opened the system call fails on INVALID_HANDLE_VALUE and the answer is kFailed, not
// kNotOpen.
DWORD KvFile::GetPosition(ULONGLONG& position) const
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(m_state->handle, zero, &at, FILE_CURRENT))
        return KvFileStatus::kFailed;
    position = static_cast<ULONGLONG>(at.QuadPart);
    return KvFileStatus::kSuccess;
}

DWORD KvFile::SetEndOfFile()
{
    return StatusOf(::SetEndOfFile(m_state->handle));
}

DWORD KvFile::Write(const void* buffer, DWORD count, DWORD* written)
{
    DWORD local = 0;
    return StatusOf(WriteFile(m_state->handle, buffer, count, written ? written : &local, nullptr));
}

DWORD KvFile::Read(void* buffer, DWORD count, DWORD& read)
{
    return StatusOf(ReadFile(m_state->handle, buffer, count, &read, nullptr));
}

DWORD KvFile::SetCreationTime(const ULONGLONG* time)
{
    return SetFileTimes(time, nullptr, nullptr);
}

DWORD KvFile::SetLastAccessTime(const ULONGLONG* time)
{
    return SetFileTimes(nullptr, time, nullptr);
}

DWORD KvFile::SetLastWriteTime(const ULONGLONG* time)
{
    return SetFileTimes(nullptr, nullptr, time);
}

DWORD KvFile::SetFileTimes(const ULONGLONG* creation, const ULONGLONG* lastAccess, const ULONGLONG* lastWrite)
{
    if (!creation && !lastAccess && !lastWrite)
        return KvFileStatus::kSuccess;
    if (m_state->handle != INVALID_HANDLE_VALUE)
        return SetTimesOn(m_state->handle, creation, lastAccess, lastWrite);

    // Only an existing file: changing a time must never leave a new empty file behind.
    const HANDLE handle = CreateFileW(m_state->path.GetPath(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // FILE_FLAG_BACKUP_SEMANTICS lets the open above work on folders too, so KvFileSystemItem can
    // set their times as well.
    if (handle == INVALID_HANDLE_VALUE)
        return StatusOfOpenError(GetLastError());
    const DWORD status = SetTimesOn(handle, creation, lastAccess, lastWrite);
    CloseHandle(handle);
    return status;
}

bool KvFile::IsOpen() const
{
    return m_state->open;
}

const KvPath& KvFile::GetPath() const
{
    return m_state->path;
}

bool KvFile::SetPath(const KvPath& path)
{
    // The stored path must keep naming the file behind the open handle.
    if (m_state->open)
        return false;
    m_state->path = path;
    return true;
}
} // namespace KvOSAL
