#pragma once
// A text file written line by line through a memory buffer: a module's own
// trace log ("yyyy-mm-dd hh:mm:ss,mmm lv:nn -> text" lines up to a maximum
// level, on the trace log's TraceLevel scale) or a plain text file such as a
// restore script.
//
// Life of a log:
//   Open(name, bufferBytes, flags, sizeLimit)   then check IsUsable()
//   Print(level, fmt, ...) / PrintPlain(fmt, ...) / WriteText(text)   from any thread
//   Flush()                                    at the end of each run
//   Close()                                    (or the destructor)
// With kCloseAfterWrite the file is open only while a write takes place, so
// other programs can read, copy or delete it in between; a deleted file is
// created again by the next write.
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include "platform/Handles.h"
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace regtools
{

class MyLogfile
{
  public:
    static constexpr DWORD kCloseAfterWrite = 0x1000000;
    static constexpr int kDefaultMaxLevel = TraceLevel::kDetail;
    static constexpr DWORD kTraceLogSizeLimit = 209715200;
    static constexpr DWORD kScriptSizeLimit = 1048576;
    // Where the line prefix takes its local time from; tests inject a clock.
    using Clock = void(WINAPI*)(SYSTEMTIME* now);

    MyLogfile() = default;
    ~MyLogfile();
    MyLogfile(const MyLogfile&) = delete;
    MyLogfile& operator=(const MyLogfile&) = delete;

    // name is a narrow text in the system code page. Opens (creating) the file
    // and, with kCloseAfterWrite in flags, closes it again. Returns IsUsable().
    bool Open(const char* name, DWORD writeBufferSize, DWORD flags, DWORD sizeLimit);
    bool Open(const wchar_t* name, DWORD writeBufferSize, DWORD flags, DWORD sizeLimit);
    // Writes what is buffered, closes the file and frees the buffers.
    void Close();

    // One line with the prefix when level <= the maximum level; the number of
    // bytes appended, 0 when dropped or the lock was not had.
    int Print(int level, const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 3, 4)));
    // printf-formatted text without prefix, level test or line feed.
    int PrintPlain(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
    // A text as it is; 0 for an empty text.
    int WriteText(const char* text);

    // Writes the buffer (and closes the file with kCloseAfterWrite); the number
    // of bytes written.
    DWORD Flush();
    // Writes the buffer and closes the file; true when the file is closed.
    bool FlushAndClose();
    // Closes the file and opens it again.
    void Reopen();
    // Overwrites the whole file with zeros, then deletes it; false when the
    // file does not exist or the lock was not had.
    bool WipeAndDelete();

    // File size plus buffered bytes; 0xFFFFFFFF when unknown or 4 GiB or more.
    [[nodiscard]] DWORD GetSize();
    [[nodiscard]] bool IsUsable() const;
    void SetMaxLevel(int level) { m_maxLevel = level; }
    [[nodiscard]] int GetMaxLevel() const { return m_maxLevel; }
    [[nodiscard]] DWORD GetSizeLimit() const { return m_sizeLimit; }
    void SetClock(Clock clock) { m_clock = clock ? clock : GetLocalTime; }

  private:
    class Lock;

    size_t FormatLine(const SYSTEMTIME* prefixTime, int level, const char* format, va_list arguments,
                      const char* fallback);
    [[nodiscard]] bool GrowFormatBuffer(size_t needed);
    int Append(const char* text, size_t length);
    DWORD WriteBuffer();
    bool OpenFile();
    void CloseFile();
    [[nodiscard]] bool IsOpen() const { return m_file.IsValid(); }
    void ReadFileSize();
    [[nodiscard]] bool WriteToFile(const char* data, DWORD length);

    DWORD m_sizeLimit = 0;
    int m_maxLevel = kDefaultMaxLevel;
    DWORD m_closeAfterWrite = 0;
    bool m_usable = false;
    UniqueFileHandle m_file;
    std::unique_ptr<char[]> m_writeBuffer;
    std::unique_ptr<char[]> m_formatBuffer;
    size_t m_formatBufferSize = 0;
    size_t m_bufferedBytes = 0;
    DWORD m_fileSizeHigh = 0;
    DWORD m_fileSize = 0;
    size_t m_writeBufferSize = 0;
    wchar_t m_wideName[1024] = {};
    CRITICAL_SECTION m_lock{};
    bool m_lockCreated = false;
    Clock m_clock = GetLocalTime;
};

} // namespace regtools
