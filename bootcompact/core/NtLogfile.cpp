/*
 * Formats log lines under one lock and gathers them in a write buffer, which reaches the file when
 * the next piece does not fit, on Flush or on Close. Open allocates both buffers and opens the
 * file; a line then passes from LineV through FormatLocked into m_format and through Append into
 * m_write. While m_file is null, a line skips the lock and both buffers. FormatLocked, Append and
 * FlushLocked expect the caller to hold the lock.
 */
#include "bootcompact/core/NtLogfile.h"

#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/core/Text.h"

namespace bootcompact
{
namespace
{
constexpr int kOpenAttempts = 100;
constexpr uint32_t kOpenPauseMs = 10;
constexpr uint32_t kPrefixBytes = 64;
constexpr uint32_t kDebugLineBytes = 2048;
constexpr char kOldBuffer[] = "old buffer";
} // namespace

NtLogfile::NtLogfile(NtLayer& layer) : m_layer(layer)
{
    (void)CreateLockWithRetries(m_layer, &m_lock);
}

NtLogfile::~NtLogfile()
{
    // Close takes the lock itself, so it has to finish before the lock is deleted.
    Close();
    if (m_lock.created)
        m_layer.LockDelete(&m_lock);
    m_lock.created = false;
}

NtStatus NtLogfile::Open(const wchar_t* path)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return hold.Status();
    if (m_file)
        return kSuccess;
    m_write = static_cast<char*>(m_layer.Alloc(kLogBufferBytes));
    m_format = static_cast<char*>(m_layer.Alloc(kLogBufferBytes));
    if (!m_write || !m_format)
        return kNoMemory;
    m_formatBytes = kLogBufferBytes;
    NtStatus status = kUnsuccessful;
    // Each failed attempt is followed by a pause, so 100 attempts of 10 ms give up after about a
    // second.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        status = m_layer.FileOpen(path, true, false, &m_file);
        if (!Failed(status))
            break;
        m_file = nullptr;
        m_layer.Delay(kOpenPauseMs);
    }
    if (Failed(status))
        return status;
    // Lines are appended to the log of earlier runs.
    return m_layer.FileSeek(m_file, -1);
}

void NtLogfile::Line(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LineV(level, format, arguments);
    va_end(arguments);
}

// Each pass formats from a fresh copy, since formatting uses up a va_list. The buffer grows by
// 4096 bytes a step, from 4096 to 8192 and so on, and the whole text is formatted again after each
// step.
NtStatus NtLogfile::FormatLocked(const char* format, va_list arguments)
{
    for (;;)
    {
        va_list copy;
        va_copy(copy, arguments);
        const bool fitted = FormatNarrowV(m_format, m_formatBytes, format, copy);
        va_end(copy);
        if (fitted)
            return kSuccess;
        // Should the buffer not grow, the line says so instead of half a text.
        TextCopyNarrow(m_format, m_formatBytes, kOldBuffer);
        if (m_formatBytes + kLogBufferBytes > kGrowthLimitBytes)
            return kQuotaExceeded;
        char* grown = static_cast<char*>(m_layer.Alloc(m_formatBytes + kLogBufferBytes));
        if (!grown)
            return kNoMemory;
        m_layer.Free(m_format);
        m_format = grown;
        m_formatBytes += kLogBufferBytes;
    }
}

void NtLogfile::LineV(int level, const char* format, va_list arguments)
{
    if (level > m_level)
        return;
    if (!m_file)
    {
        char line[kDebugLineBytes];
        va_list copy;
        va_copy(copy, arguments);
        // One byte is held back for the newline: at most 2046 characters fit, leaving index 2046
        // for the newline and 2047 for the terminator.
        FormatNarrowV(line, sizeof(line) - 1, format, copy);
        va_end(copy);
        const uint32_t length = TextLength(line);
        line[length] = '\n';
        line[length + 1] = 0;
        m_layer.DebugPrint(line);
        return;
    }
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return;
    (void)FormatLocked(format, arguments);
    TimeFields time{};
    m_layer.LocalTime(&time);
    char prefix[kPrefixBytes];
    FormatNarrow(prefix, sizeof(prefix), "%04d-%02d-%02d %02d:%02d:%02d,%03d lv:%02d -> ", time.year, time.month,
                 time.day, time.hour, time.minute, time.second, time.millisecond, level);
    (void)Append(prefix, TextLength(prefix));
    (void)Append(m_format, TextLength(m_format));
    (void)Append("\n", 1);
}

NtStatus NtLogfile::Append(const char* text, uint32_t bytes)
{
    // Earlier pieces are written out first, which keeps the file in order: with 4090 bytes
    // waiting, 10 more cause a flush and then start the buffer anew. A piece over 4096 bytes also
    // passes here, so the direct write below finds the buffer empty.
    if (m_filled + bytes > kLogBufferBytes)
    {
        const NtStatus status = FlushLocked();
        if (Failed(status))
            return status;
    }
    if (bytes > kLogBufferBytes)
    {
        uint32_t written = 0;
        return m_layer.FileWrite(m_file, text, bytes, &written);
    }
    CopyBytes(m_write + m_filled, text, bytes);
    m_filled += bytes;
    return kSuccess;
}

NtStatus NtLogfile::FlushLocked()
{
    if (!m_file)
        return kInvalidHandle;
    NtStatus status = kSuccess;
    if (m_filled > 0)
    {
        uint32_t written = 0;
        status = m_layer.FileWrite(m_file, m_write, m_filled, &written);
        // The count returns to zero even after a failed write, so the same bytes are not written a
        // second time.
        m_filled = 0;
    }
    (void)m_layer.FileFlush(m_file);
    (void)m_layer.FileSeek(m_file, -1);
    return status;
}

NtStatus NtLogfile::Flush()
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return hold.Status();
    return FlushLocked();
}

void NtLogfile::Close()
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return;
    if (m_file)
    {
        (void)FlushLocked();
        m_layer.FileClose(m_file);
        m_file = nullptr;
    }
    if (m_write)
        m_layer.Free(m_write);
    if (m_format)
        m_layer.Free(m_format);
    m_write = nullptr;
    m_format = nullptr;
    m_formatBytes = 0;
}
} // namespace bootcompact
