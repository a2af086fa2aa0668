#pragma once
// What the leftover guard's tests share: folders and files of the prefix a
// test makes and removes again, decoys whose bytes must come through, and
// vetting a table of folders as a leftover search lists and deletes them.
#include "modules/appremover/engine/LeftoverFolders.h"

#include <map>
#include <string>
#include <vector>

namespace LeftoverTest
{
[[nodiscard]] bool IsFolder(const std::wstring& path);
// The path's 8.3 form, the path itself where it has none.
[[nodiscard]] std::wstring ShortForm(const std::wstring& path);

// Folders and files of the machine a test needs and the prefix may lack:
// made for the test, and only those it made are removed again (folders when
// still empty).
class MadeFolders
{
  public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders();
    std::wstring Ensure(const std::wstring& folder);
    // A new file (never one that is there already); its path.
    std::wstring File(const std::wstring& path, const std::string& bytes);

  private:
    void Make(const std::wstring& folder);
    std::vector<std::wstring> m_made;
    std::vector<std::wstring> m_files;
};

// Files that must come through whatever the guard lets through: their bytes.
class Decoys
{
  public:
    std::wstring Keep(const std::wstring& file);
    void ExpectUntouched() const;

  private:
    std::map<std::wstring, std::string> m_bytes;
};

struct VetCase
{
    std::wstring folder;
    appremover::LeftoverRefusal refusal;
    // Found in the refusal's heldBy, the trace's naming of what keeps the folder (empty: not checked).
    std::wstring heldBy = {};
};

// Vets every case as listing would, and removes what the guard lets through as Delete would.
void VetAndDelete(const appremover::LeftoverGuard& guard, const std::vector<VetCase>& cases);
} // namespace LeftoverTest
