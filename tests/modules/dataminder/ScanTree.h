#pragma once
// Fixture trees for the scanner: files of exact sizes (sparse, so a tree of
// large files costs no disk) in a sandbox of the prefix's real drive C, and a
// window that counts what the scanner posts to it.
#include "modules/dataminder/engine/FileManager.h"

#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace DataminderTest
{
// The planted folder of the linked decoy; the sandboxes lie beside it.
constexpr wchar_t kFixtureRoot[] = L"C:\\dataminder-fixture\\";

// Makes path (and its folders) a file of exactly bytes bytes; false on failure.
bool SizedFile(const std::wstring& path, uint64_t bytes);
// Adds attributes (hidden, system) to an existing entry; false on failure.
bool AddAttributes(const std::wstring& path, DWORD attributes);

// Scanner seams with one partition at root, a used size that makes the percent
// figures plain, and the given excluded folders (none by default).
dataminder::ScannerSeams OnePartition(const std::wstring& root, std::vector<std::wstring> excluded = {});

// A hidden window of the test's thread counting the scanner's posts.
class Listener
{
  public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] HWND Window() const { return m_window; }
    // Reads what is queued for the window; the counts and last percent so far.
    void Pump();
    int progressPosts = 0;
    int donePosts = 0;
    int lastPercent = -1;

  private:
    HWND m_window = nullptr;
};

// Waits (pumping) until the scanner answers IsScanned(index) or the patience runs out.
bool WaitScanned(dataminder::CFileManager& scanner, int32_t index, Listener& listener);
// Waits until the scanner posted progress 100 (the end of any run, cancelled ones too).
bool WaitEnded(Listener& listener);
} // namespace DataminderTest
