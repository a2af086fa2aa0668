#pragma once
// One running copy of the dummy browser program under a browser's image name,
// for the tasks that watch browsers come and go; ended with the object.
#include <windows.h>

#include <string>

namespace WebscrubTests
{
class DummyBrowser
{
  public:
    // Copied to folder\exeName (folder ends in a backslash) and started there.
    DummyBrowser(const std::wstring& folder, const std::wstring& exeName);
    ~DummyBrowser() { Kill(); }
    DummyBrowser(const DummyBrowser&) = delete;
    DummyBrowser& operator=(const DummyBrowser&) = delete;

    [[nodiscard]] bool Started() const { return m_process.hProcess != nullptr; }
    // Ends the program and waits until it has ended.
    void Kill();

  private:
    PROCESS_INFORMATION m_process{};
};
} // namespace WebscrubTests
