// The buffered log and text file writer.
#include "modules/common/regtools/MyLogfile.h"

#include "platform/DataFolderDoor.h"

#include "modules/common/regtools/TextRoutines.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace regtools
{
namespace
{
constexpr int kLockTries = 2000; // about two seconds with 1 ms pauses
constexpr int kOpenTries = 200;  // 10 ms apart
constexpr int kSizeTries = 100;  // 10 ms apart
constexpr DWORD kRetryPauseMs = 10;
// The format buffer starts at one step and grows by whole steps up to the limit, which is 512
// steps.
constexpr size_t kFormatBufferStep = 4096;
constexpr size_t kFormatBufferLimit = 2097152;
constexpr size_t kWipeChunkFallback = 4096;
// Stands for any size that does not fit in 32 bits; GetSize returns it as its upper bound.
constexpr DWORD kUnknownSize = 0xFFFFFFFF;
constexpr const char* kPrintFallback = "MyLogfile::FormatStringError1";
constexpr const char* kPlainFallback = "MyLogfile::FormatStringError2";
} // namespace

// The per-object lock is tried for about two seconds; an operation that does
// not get it does nothing.
class MyLogfile::Lock
{
  public:
    // Callers must test the object, since the constructor can end without the lock. The helpers
    // Append, WriteToFile, WriteBuffer, OpenFile, CloseFile and ReadFileSize take no lock
    // themselves and rely on the public method that calls them to hold it.
    explicit Lock(MyLogfile& log)
    {
        // Before Open and after Close the critical section is not initialised and must not be
        // touched.
        if (!log.m_lockCreated)
        {
            return;
        }
        for (int attempt = 0; attempt < kLockTries; ++attempt)
        {
            if (TryEnterCriticalSection(&log.m_lock))
            {
                m_section = &log.m_lock;
                return;
            }
            Sleep(1);
        }
    }
    ~Lock()
    {
        // Leaving a critical section that was never entered would damage its state, so a failed
        // attempt releases nothing.
        if (m_section)
        {
            LeaveCriticalSection(m_section);
        }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    explicit operator bool() const { return m_section != nullptr; }

  private:
    CRITICAL_SECTION* m_section = nullptr;
};

MyLogfile::~MyLogfile()
{
    Close();
}

bool MyLogfile::Open(const char* name, DWORD writeBufferSize, DWORD flags, DWORD sizeLimit)
{
    wchar_t wide[1024] = {};
    // The size is passed in bytes here, not in characters.
    NarrowToWideBuffer(name, wide, sizeof(wide));
    return Open(wide, writeBufferSize, flags, sizeLimit);
}

bool MyLogfile::Open(const wchar_t* name, DWORD writeBufferSize, DWORD flags, DWORD sizeLimit)
{
    // Ends the previous session first: its buffered text still goes to the old name, and its lock
    // and buffers are gone before new ones are made.
    Close();
    if (!name || !*name)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"MyLogfile: no file name given");
        return false;
    }
    lstrcpynW(m_wideName, name, static_cast<int>(std::size(m_wideName)));
    m_sizeLimit = sizeLimit;
    m_maxLevel = kDefaultMaxLevel;
    m_closeAfterWrite = flags & kCloseAfterWrite;
    // A write buffer size of 0 is allowed. It still allocates one character but leaves
    // m_writeBufferSize at 0, as a failed allocation does, and Append then sends each text
    // straight to the file.
    m_writeBuffer.reset(new (std::nothrow) char[writeBufferSize ? writeBufferSize : 1]);
    m_writeBufferSize = m_writeBuffer ? writeBufferSize : 0;
    m_bufferedBytes = 0;
    // Without this buffer Print and PrintPlain return 0, while WriteText still works.
    m_formatBuffer.reset(new (std::nothrow) char[kFormatBufferStep]);
    m_formatBufferSize = m_formatBuffer ? kFormatBufferStep : 0;
    InitializeCriticalSection(&m_lock);
    // Must be set before the Lock below, which refuses to enter while it is false.
    m_lockCreated = true;

    Lock lock(*this);
    // In close-after-write mode this opening only proves that the file can be opened and sets
    // m_usable. The file is then closed until the next write.
    if (lock && OpenFile() && m_closeAfterWrite)
    {
        CloseFile();
    }
    if (!IsUsable())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"MyLogfile: cannot open %ls (%lu)", m_wideName, GetLastError());
    }
    return IsUsable();
}

void MyLogfile::Close()
{
    // Makes a second Close, or the destructor after a Close, do nothing.
    if (!m_lockCreated)
    {
        return;
    }
    // Has to come before the critical section is deleted, because it takes the lock. No other
    // thread may still be using the object at this point.
    FlushAndClose();
    DeleteCriticalSection(&m_lock);
    m_lockCreated = false;
    m_writeBuffer.reset();
    m_formatBuffer.reset();
    m_writeBufferSize = 0;
    m_formatBufferSize = 0;
    m_bufferedBytes = 0;
}

// Returns true only when the buffer really became larger, which FormatLine needs to end its loop.
// A need of 5000 bytes gives 8192.
bool MyLogfile::GrowFormatBuffer(size_t needed)
{
    // Grows in whole steps, up to the limit.
    size_t size = (needed + kFormatBufferStep - 1) / kFormatBufferStep * kFormatBufferStep;
    if (size > kFormatBufferLimit)
    {
        size = kFormatBufferLimit;
    }
    if (size <= m_formatBufferSize)
    {
        return false;
    }
    auto* grown = new (std::nothrow) char[size];
    if (!grown)
    {
        return false;
    }
    // The old text is not copied, so the caller has to format again. Allocating before replacing
    // keeps the old buffer usable when memory runs out.
    m_formatBuffer.reset(grown);
    m_formatBufferSize = size;
    return true;
}

// Leaves the text in m_formatBuffer and returns its length without the terminator. Each round
// formats from the start, and a text that does not fit enlarges the buffer and goes round again.
size_t MyLogfile::FormatLine(const SYSTEMTIME* prefixTime, int level, const char* format, va_list arguments,
                             const char* fallback)
{
    for (;;)
    {
        // Read anew in each round, since GrowFormatBuffer replaces the buffer.
        char* buffer = m_formatBuffer.get();
        const size_t size = m_formatBufferSize;
        size_t prefix = 0;
        if (prefixTime)
        {
            const int written = snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d,%03d lv:%02d -> ",
                                         prefixTime->wYear, prefixTime->wMonth, prefixTime->wDay, prefixTime->wHour,
                                         prefixTime->wMinute, prefixTime->wSecond, prefixTime->wMilliseconds, level);
            prefix = written > 0 ? static_cast<size_t>(written) : 0;
        }
        // A null or empty format keeps -1 and so takes the same path as a rejected one, ending in
        // the fallback text.
        int length = -1;
        if (format && *format)
        {
            va_list copy;
            // vsnprintf uses up the list it is given, and a second round needs the arguments
            // again.
            va_copy(copy, arguments);
            length = vsnprintf(buffer + prefix, size - prefix, format, copy);
            va_end(copy);
        }
        if (length < 0)
        {
            // A format the run time rejects is written as it stands.
            lstrcpynA(buffer + prefix, (format && *format) ? format : fallback, static_cast<int>(size - prefix));
            return strlen(buffer);
        }
        // vsnprintf reports the full length even when it had to cut the text. A prefix of 33
        // characters and a message of 5000 need 5034 bytes, so the buffer grows to 8192.
        const size_t needed = prefix + static_cast<size_t>(length) + 1;
        if (needed <= size)
        {
            return needed - 1;
        }
        if (!GrowFormatBuffer(needed))
        {
            return size - 1; // the truncated text stays
        }
    }
}

int MyLogfile::Print(int level, const char* format, ...)
{
    // Checked before the lock, so a filtered message neither waits nor formats.
    if (level > m_maxLevel)
    {
        return 0;
    }
    Lock lock(*this);
    if (!lock || !m_formatBuffer)
    {
        return 0;
    }
    SYSTEMTIME now{};
    // Taken with the lock held, so the line carries the time of its turn and not the time its
    // thread began to wait.
    m_clock(&now);
    va_list arguments;
    va_start(arguments, format);
    size_t length = FormatLine(&now, level, format, arguments, kPrintFallback);
    va_end(arguments);
    // A full buffer gives up its last character for the line feed.
    if (length + 1 >= m_formatBufferSize)
    {
        // With 4096 bytes and a cut text of 4095 characters, length becomes 4094: the line feed
        // goes to index 4094 and the terminator to 4095.
        length = m_formatBufferSize - 2;
    }
    m_formatBuffer[length++] = '\n';
    m_formatBuffer[length] = 0;
    return Append(m_formatBuffer.get(), length);
}

// Applies no level filter and adds neither time nor line feed; the caller supplies line ends.
int MyLogfile::PrintPlain(const char* format, ...)
{
    Lock lock(*this);
    if (!lock || !m_formatBuffer)
    {
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    const size_t length = FormatLine(nullptr, 0, format, arguments, kPlainFallback);
    va_end(arguments);
    return Append(m_formatBuffer.get(), length);
}

int MyLogfile::WriteText(const char* text)
{
    if (!text || !*text)
    {
        return 0;
    }
    Lock lock(*this);
    if (!lock)
    {
        return 0;
    }
    // The text bypasses formatting, so percent signs in it are kept as they are.
    return Append(text, strlen(text));
}

int MyLogfile::Append(const char* text, size_t length)
{
    // Earlier text goes out first, which keeps the order in the file. With a buffer of 100 bytes
    // and 60 in use, a text of 39 empties the buffer and is then stored; a text of 99 is too long
    // even for the empty buffer and is written directly.
    if (m_bufferedBytes + length + 1 >= m_writeBufferSize)
    {
        WriteBuffer();
    }
    if (m_bufferedBytes + length + 1 < m_writeBufferSize)
    {
        memcpy(m_writeBuffer.get() + m_bufferedBytes, text, length);
        m_bufferedBytes += length;
    }
    else if (IsOpen())
    {
        // Longer than the buffer: straight to the file.
        if (WriteToFile(text, static_cast<DWORD>(length)))
        {
            FlushFileBuffers(m_file.Get());
        }
    }
    // Text that was only buffered does not open the file, so in this mode it waits in memory until
    // the buffer fills or a flush comes.
    if (m_closeAfterWrite && IsOpen())
    {
        FlushFileBuffers(m_file.Get());
        CloseFile();
    }
    // This is the length handed over, not the number of bytes that reached the file.
    return static_cast<int>(length);
}

bool MyLogfile::WriteToFile(const char* data, DWORD length)
{
    DWORD written = 0;
    const BOOL ok = WriteFile(m_file.Get(), data, length, &written, nullptr);
    // Adds what was really written, even after a partial write. Once the total passes 32 bits, the
    // low half becomes kUnknownSize.
    const uint64_t size = ((static_cast<uint64_t>(m_fileSizeHigh) << 32) | m_fileSize) + written;
    m_fileSizeHigh = static_cast<DWORD>(size >> 32);
    m_fileSize = m_fileSizeHigh ? kUnknownSize : static_cast<DWORD>(size);
    return ok && written == length;
}

DWORD MyLogfile::WriteBuffer()
{
    // Opens the file on demand, which is how writing resumes after a close. If that fails, the
    // buffered bytes are kept for a later try.
    if (!IsOpen() && !OpenFile())
    {
        return 0;
    }
    DWORD written = 0;
    if (m_bufferedBytes)
    {
        WriteFile(m_file.Get(), m_writeBuffer.get(), static_cast<DWORD>(m_bufferedBytes), &written, nullptr);
        // Whatever did not go out stays at the front of the buffer.
        memmove(m_writeBuffer.get(), m_writeBuffer.get() + written, m_bufferedBytes - written);
        // With 100 bytes buffered and 60 written, the last 40 have moved to the front and stay
        // counted.
        m_bufferedBytes -= written;
    }
    FlushFileBuffers(m_file.Get());
    ReadFileSize();
    return written;
}

bool MyLogfile::OpenFile()
{
    for (int attempt = 0; attempt < kOpenTries; ++attempt)
    {
        // Below the shared data folder, where elevated processes write: through the door.
        UniqueFileHandle file = OpenDataFile(m_wideName, GENERIC_WRITE, 0, OPEN_ALWAYS, HeldChain::kOpen);
        if (file)
        {
            m_file = std::move(file);
            // OPEN_ALWAYS keeps existing content, so new text must start at the end.
            SetFilePointer(m_file.Get(), 0, nullptr, FILE_END);
            ReadFileSize();
            m_usable = true;
            return true;
        }
        // Only a file another holds is worth waiting for: a refused one stays refused.
        if (GetLastError() != ERROR_SHARING_VIOLATION)
        {
            break;
        }
        // Up to 200 tries make about two seconds. Callers hold the object's lock meanwhile, so
        // other threads' calls wait too.
        Sleep(kRetryPauseMs);
    }
    return false;
}

// Does not write the buffer; callers that want its text in the file call WriteBuffer first.
void MyLogfile::CloseFile()
{
    if (IsOpen())
    {
        m_file.Reset();
    }
}

void MyLogfile::ReadFileSize()
{
    DWORD high = 0;
    const DWORD low = GetFileSize(m_file.Get(), &high);
    // 0xFFFFFFFF can also be the valid low half of a large size, so the last error decides. On a
    // real failure the previous size is kept.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
    {
        return;
    }
    m_fileSizeHigh = high;
    m_fileSize = high ? kUnknownSize : low;
}

DWORD MyLogfile::Flush()
{
    Lock lock(*this);
    if (!lock)
    {
        return 0;
    }
    const DWORD written = WriteBuffer();
    if (m_closeAfterWrite)
    {
        CloseFile();
    }
    return written;
}

// Closes only the file. The object stays open for use, and a later write opens the file again
// through WriteBuffer.
bool MyLogfile::FlushAndClose()
{
    Lock lock(*this);
    if (!lock)
    {
        return false;
    }
    WriteBuffer();
    CloseFile();
    return !IsOpen();
}

void MyLogfile::Reopen()
{
    Lock lock(*this);
    if (!lock)
    {
        return;
    }
    // Buffered text is not written here; it stays in memory for the file opened next.
    CloseFile();
    OpenFile();
}

bool MyLogfile::WipeAndDelete()
{
    Lock lock(*this);
    // The existence test comes before OpenFile, which would create a missing file.
    if (!lock || GetFileAttributesW(m_wideName) == INVALID_FILE_ATTRIBUTES)
    {
        return false;
    }
    if (!IsOpen() && !OpenFile())
    {
        return false;
    }
    // Pending text is dropped, because the write buffer is about to serve as the block of zeros.
    m_bufferedBytes = 0;
    LARGE_INTEGER size{};
    GetFileSizeEx(m_file.Get(), &size);
    SetFilePointer(m_file.Get(), 0, nullptr, FILE_BEGIN);

    char fallback[kWipeChunkFallback];
    char* zeros = m_writeBufferSize ? m_writeBuffer.get() : fallback;
    const size_t chunk = m_writeBufferSize ? m_writeBufferSize : sizeof(fallback);
    memset(zeros, 0, chunk);
    for (uint64_t remaining = static_cast<uint64_t>(size.QuadPart); remaining > 0;)
    {
        // A file of 10000 bytes with a chunk of 4096 is covered by pieces of 4096, 4096 and 1808.
        const DWORD piece = static_cast<DWORD>(remaining < chunk ? remaining : chunk);
        DWORD written = 0;
        // A write that makes no progress would repeat forever, so the loop ends; the file is still
        // deleted.
        if (!WriteFile(m_file.Get(), zeros, piece, &written, nullptr) || written == 0)
        {
            break;
        }
        remaining -= written;
    }
    FlushFileBuffers(m_file.Get());
    // DeleteFileW fails while a handle without delete sharing is open, so the file is closed
    // first.
    CloseFile();
    const bool deleted = DeleteFileW(m_wideName) != FALSE;
    m_fileSize = 0;
    m_fileSizeHigh = 0;
    m_usable = false;
    return deleted;
}

DWORD MyLogfile::GetSize()
{
    Lock lock(*this);
    if (!lock)
    {
        return 0;
    }
    uint64_t size = 0;
    if (!IsOpen() && m_closeAfterWrite)
    {
        // Another program may have changed the file since the last write.
        for (int attempt = 0; attempt < kSizeTries; ++attempt)
        {
            // Access 0 asks only for metadata, so it does not collide with a program that holds
            // the file for writing.
            const UniqueFileHandle file(CreateFileW(m_wideName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file)
            {
                LARGE_INTEGER onDisk{};
                GetFileSizeEx(file.Get(), &onDisk);
                size = static_cast<uint64_t>(onDisk.QuadPart);
                break;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            {
                break; // no file: size 0, no point in waiting
            }
            Sleep(kRetryPauseMs);
        }
    }
    else
    {
        // Uses the tracked size without asking the system; for a closed file in normal mode this
        // is the last known one.
        size = (static_cast<uint64_t>(m_fileSizeHigh) << 32) | m_fileSize;
    }
    // Text still in memory counts as part of the log.
    size += m_bufferedBytes;
    return size >= kUnknownSize ? kUnknownSize : static_cast<DWORD>(size);
}

bool MyLogfile::IsUsable() const
{
    // In close-after-write mode the file is normally closed between writes, so a remembered
    // successful opening counts instead of an open handle.
    return m_closeAfterWrite ? m_usable : IsOpen();
}

} // namespace regtools
