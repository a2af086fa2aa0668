#pragma once
// What the Netboost tests share: the fixture IntOptSettings.dat written into a
// sandbox folder with its keys pointed at two registry sandboxes (HKCU and
// HKLM) and its commands at the process probe, and a dump of every value below
// a sandbox, to show that a run leaves the registry byte for byte as it was.
#include "modules/netboost/engine/SettingDefinitions.h"

#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <map>
#include <string>
#include <vector>

namespace NetboostTest
{
struct RawValue
{
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue& other) const { return type == other.type && bytes == other.bytes; }
};

// Key path below the sandbox and value name -> raw value.
using RegistryDump = std::map<std::wstring, RawValue>;
RegistryDump DumpValues(const TestSupport::RegistrySandbox& sandbox);
RawValue ReadRaw(const TestSupport::RegistrySandbox& sandbox, const std::wstring& key, const wchar_t* name);

// The fixture file's bytes (fixtures\netboost below the test program).
std::string ReadFixture(const wchar_t* name);

class PlantedSettings
{
  public:
    PlantedSettings();

    // IntOptSettings.dat as planted: {HKCU}, {HKLM}, {PROBE} and {RECORD} replaced.
    const std::wstring& SettingsPath() const { return m_settingsPath; }
    netboost::SettingDefinitions Read(int windowsBit = 8) const;
    // The setting of that id in the definitions, or null.
    static netboost::CInternetSetting* Find(netboost::SettingDefinitions& definitions, const wchar_t* id);

    TestSupport::SandboxFolder folder;
    TestSupport::RegistrySandbox user{HKEY_CURRENT_USER};
    TestSupport::RegistrySandbox machine{HKEY_LOCAL_MACHINE};

  private:
    std::wstring m_settingsPath;
};
} // namespace NetboostTest
