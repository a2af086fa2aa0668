#pragma once
// Bootcompact's own log. Open(path) appends to the file of earlier runs; every
// line at or below the level gets the prefix "yyyy-mm-dd hh:mm:ss,mmm lv:NN -> "
// and goes through a 4096-byte write buffer (a piece larger than the buffer is
// written directly); Flush() empties the buffer; Close() flushes and closes.
// Until a file is open (or when it could not be), lines go to the debugger output.
#include "bootcompact/core/Locking.h"
#include "bootcompact/core/NtLayer.h"

#include <stdarg.h>

namespace bootcompact
{
constexpr int kLogLevelAtCreation = 12;
constexpr uint32_t kLogBufferBytes = 4096;

class NtLogfile
{
  public:
    explicit NtLogfile(NtLayer& layer);
    ~NtLogfile();
    NtLogfile(const NtLogfile&) = delete;
    NtLogfile& operator=(const NtLogfile&) = delete;

    NtStatus Open(const wchar_t* path);
    [[nodiscard]] bool IsOpen() const { return m_file != nullptr; }
    void SetLevel(int level) { m_level = level; }
    [[nodiscard]] int Level() const { return m_level; }
    void Line(int level, const char* format, ...);
    void LineV(int level, const char* format, va_list arguments);
    NtStatus Flush();
    void Close();

  private:
    NtStatus FormatLocked(const char* format, va_list arguments);
    NtStatus Append(const char* text, uint32_t bytes);
    NtStatus FlushLocked();

    NtLayer& m_layer;
    LockSlot m_lock{};
    Handle m_file = nullptr;
    int m_level = kLogLevelAtCreation;
    char* m_write = nullptr;
    uint32_t m_filled = 0;
    char* m_format = nullptr;
    uint32_t m_formatBytes = 0;
};
} // namespace bootcompact
