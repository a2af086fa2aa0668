#pragma once
// Fixtures of the system-function tests: a sandbox folder inside the prefix,
// the program folder, and a watch on the trace log.
#include <windows.h>

#include <string>
#include <vector>

namespace SystemTest
{
// C:\Altivo\ with its trailing backslash: the folder of the test program.
std::wstring ProgramFolder();

// A new, empty folder below the temporary folder, removed with its files when
// the object ends.
class SandboxFolder
{
  public:
    SandboxFolder();
    ~SandboxFolder();
    SandboxFolder(const SandboxFolder&) = delete;
    SandboxFolder& operator=(const SandboxFolder&) = delete;
    // The folder with a trailing backslash, followed by name.
    std::wstring Path(const std::wstring& name = L"") const { return m_folder + name; }

  private:
    std::wstring m_folder;
};

// The trace lines written after the watch was made, by any process.
class TraceLogWatch
{
  public:
    TraceLogWatch();
    bool Contains(const std::wstring& text) const;
    std::wstring NewText() const;

  private:
    std::wstring m_path;
    LONGLONG m_startSize = 0;
};

// The running Windows as the system reports it (RtlGetVersion, not shimmed).
OSVERSIONINFOEXW RunningVersion();

// A registry value as the registry holds it, read with the view flags given.
bool ReadRawValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view, DWORD& type,
                  std::vector<BYTE>& data);

// The file's contents as wide text; empty when it cannot be read.
std::wstring ReadWideFile(const std::wstring& path);

// Waits up to timeoutMs for a file to exist with some content.
bool WaitForFile(const std::wstring& path, DWORD timeoutMs);

// Asks the condition every 5 ms until it holds, for up to 20 s: long enough for
// a loaded machine, so a test never fails on timing alone. Its last answer.
template <typename Condition> bool WaitFor(Condition condition)
{
    constexpr int kPatienceMilliseconds = 20'000;
    constexpr int kPollMilliseconds = 5;
    for (int waited = 0; waited < kPatienceMilliseconds; waited += kPollMilliseconds)
    {
        if (condition())
            return true;
        Sleep(kPollMilliseconds);
    }
    return condition();
}
} // namespace SystemTest
