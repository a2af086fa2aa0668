#pragma once
// Shared pieces of the registry scan's tests: planted Uninstall keys in
// sandbox keys standing for the machine's two views and the user hive, and
// system folders in a sandbox folder.
#include "modules/common/software/ProgramFolders.h"
#include "modules/common/software/SoftwareProductRecord.h"
#include "modules/common/software/UninstallKeys.h"

#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <map>
#include <string>
#include <vector>

namespace ScanTest
{
enum class Place
{
    Machine32,
    Machine64,
    User,
};

class PlantedUninstallKeys
{
  public:
    PlantedUninstallKeys();
    [[nodiscard]] const software::UninstallKeyMap& Map() const { return m_map; }
    void Set(Place place, const std::wstring& name, const wchar_t* value, const std::wstring& text) const;
    void SetDword(Place place, const std::wstring& name, const wchar_t* value, DWORD number) const;
    // A key with its DisplayName and further text values.
    void Program(Place place, const std::wstring& name, const std::wstring& displayName,
                 const std::map<std::wstring, std::wstring>& values = {}) const;
    // "HKCU\..." of a user key, as another process opens it.
    [[nodiscard]] std::wstring UserKeyPath(const std::wstring& name) const;

  private:
    [[nodiscard]] const TestSupport::RegistrySandbox& Sandbox(Place place) const;

    TestSupport::RegistrySandbox m_machine;
    TestSupport::RegistrySandbox m_user;
    software::UninstallKeyMap m_map;
};

// Program files, AppData, common AppData and temp as folders of one sandbox; the Windows folders the system's.
software::ReferenceFolders SandboxReferenceFolders(const TestSupport::SandboxFolder& root);

const software::SoftwareProductRecord* FindByKeyName(const std::vector<software::SoftwareProductRecord>& records,
                                                     const std::wstring& keyName);
// Every occurrence of folder replaced by mark.
std::wstring Masked(std::wstring text, const std::wstring& folder, const std::wstring& mark);
// Local yyyy-mm-dd of seconds since 1970; "0" for 0.
std::wstring Day(int64_t seconds);
} // namespace ScanTest
