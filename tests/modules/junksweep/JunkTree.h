#pragma once
// The junk cleaner's test ground in the prefix: a fresh tree below
// C:\junk-fixture\ (where the Linux side planted the linked decoys), named to
// the fixture data files through %JUNK_TREE%, the fixture data files
// themselves, and a guard that puts "PendingFileRenameOperations" back as it was.
#include "modules/common/system/JunkSystem.h"
#include "modules/junksweep/data/TrashRecords.h"

#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace JunkTest
{
constexpr wchar_t kFixtureRoot[] = L"C:\\junk-fixture\\";
constexpr wchar_t kLinkedDirDecoy[] = L"C:\\junk-fixture\\decoys\\linked-dir\\inner.tmp";
constexpr wchar_t kLinkedFileDecoy[] = L"C:\\junk-fixture\\decoys\\linked-file.tmp";
// A folder link to the common application data folder.
constexpr wchar_t kProgramDataLink[] = L"C:\\junk-fixture\\links\\programdata\\";

// A fixture data file built from tests/modules/junksweep/fixtures/<name>.xml.
std::wstring FixtureDataFile(const std::wstring& name);

class JunkTree
{
  public:
    JunkTree();
    ~JunkTree();
    JunkTree(const JunkTree&) = delete;
    JunkTree& operator=(const JunkTree&) = delete;

    // With a trailing backslash.
    [[nodiscard]] std::wstring Root() const { return m_folder->Path(); }
    std::wstring Add(const std::wstring& relative, size_t size, char fill = 'j') const;
    [[nodiscard]] std::wstring Path(const std::wstring& relative) const { return m_folder->Path(relative); }
    // The path with the tree's root written as "<tree>\".
    [[nodiscard]] std::wstring Shown(const std::wstring& path) const;

  private:
    std::unique_ptr<TestSupport::SandboxFolder> m_folder;
};

// Keeps the pending file operations of the prefix as they were.
class PendingOperationsGuard
{
  public:
    PendingOperationsGuard();
    ~PendingOperationsGuard();
    [[nodiscard]] static std::wstring Current();

  private:
    bool m_existed = false;
    std::wstring m_value;
};

// Installs a junk system for one test and puts the previous one back.
class SystemGuard
{
  public:
    explicit SystemGuard(JunkSystem system) : m_previous(ReplaceJunkSystem(std::move(system))) {}
    ~SystemGuard() { ReplaceJunkSystem(m_previous); }

  private:
    JunkSystem m_previous;
};

std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// The categories as text: one line per category (indented per level) and one per file.
std::string DumpCategories(const std::vector<junksweep::TrashCategory>& categories, const JunkTree& tree);
} // namespace JunkTest

namespace JunkTest
{
// A file of that size that takes no room: the prefix's disk makes it sparse.
std::wstring AddSparse(const JunkTree& tree, const std::wstring& relative, uint64_t size);
void Resize(const std::wstring& path, uint64_t size);

// A module's settings key of its own, removed at the end: the RegKey to hand to
// CJunksweepCheckModule::SetSettingsRegKey.
class SettingsKeyGuard
{
  public:
    SettingsKeyGuard();
    ~SettingsKeyGuard();
    [[nodiscard]] const std::wstring& RegKey() const { return m_regKey; }
    [[nodiscard]] std::wstring Read(const wchar_t* name) const;
    void Write(const wchar_t* name, const std::wstring& value) const;
    [[nodiscard]] int64_t ReadInt64(const wchar_t* name) const;

  private:
    std::wstring m_regKey;
    std::wstring m_path;
};
} // namespace JunkTest
