#pragma once
// A watch on the trace log the test program's own code writes to.
#include <windows.h>

#include <string>

namespace TestSupport
{
// The trace lines written after the watch was made, by any process.
class TraceLogWatch
{
  public:
    TraceLogWatch();
    bool Contains(const std::wstring& text) const;
    std::wstring NewText() const;
    // Only the lines this process wrote: what a test asserts absent must not
    // be found in the lines of a test running beside it.
    bool OwnLinesContain(const std::wstring& text) const;
    // How many of this process's lines hold text.
    size_t OwnLinesWith(const std::wstring& text) const;

  private:
    std::wstring m_path;
    LONGLONG m_startSize = 0;
};
} // namespace TestSupport
