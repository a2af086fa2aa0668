#pragma once
// Fixture trees for the scanner: files of exact sizes (sparse, so a tree of
// large files costs no disk) in a sandbox of the prefix's real drive C, and a
// listener that counts what the scanner tells it.
#include "modules/dataminder/engine/FileManager.h"

#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <source_location>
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

// Counts the scanner's reports (made on its thread) while it listens to one scanner.
class Listener final : public dataminder::IScanListener
{
  public:
    explicit Listener(dataminder::CFileManager& scanner);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void OnScanProgress(int32_t percent) override;
    void OnScanDone() override { ++done; }
    std::atomic<int> progress{0};
    std::atomic<int> done{0};
    std::atomic<int> lastPercent{-1};

  private:
    dataminder::CFileManager& m_scanner;
};

// Waits until the scanner answers IsScanned(index) or the hang guard has passed.
bool WaitScanned(dataminder::CFileManager& scanner, int32_t index,
                 const std::source_location& where = std::source_location::current());
// Waits until the scanner reported progress 100 (the end of any run, cancelled ones too).
bool WaitEnded(const Listener& listener, const std::source_location& where = std::source_location::current());
} // namespace DataminderTest
