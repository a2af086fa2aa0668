#pragma once
// What the Netboost tests share: the fixture IntOptSettings.dat written into a
// sandbox folder with its keys pointed at two registry sandboxes (HKCU and
// HKLM) and its commands at the process probe, and a dump of every value below
// a sandbox, to show that a run leaves the registry byte for byte as it was.
// While settings are planted, each command has the time a busy machine needs
// to start the probe and let it end by itself.
#include "modules/netboost/engine/CmdSetting.h"
#include "modules/netboost/engine/SettingDefinitions.h"

#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"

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

// The commands' time limit for the object's life.
class CommandTimeLimit
{
  public:
    explicit CommandTimeLimit(DWORD milliseconds) { netboost::SetCommandTimeLimit(milliseconds); }
    ~CommandTimeLimit() { netboost::SetCommandTimeLimit(0); }
    CommandTimeLimit(const CommandTimeLimit&) = delete;
    CommandTimeLimit& operator=(const CommandTimeLimit&) = delete;
};

class PlantedSettings
{
  public:
    PlantedSettings();

    // IntOptSettings.dat as planted: {HKCU}, {HKLM}, {PROBE} and {RECORD} replaced.
    const std::wstring& SettingsPath() const { return m_settingsPath; }
    netboost::SettingDefinitions Read(int windowsBit = 8) const;
    // The setting of that id in the definitions, or null.
    static netboost::CInternetSetting* Find(netboost::SettingDefinitions& definitions, const wchar_t* id);

    CommandTimeLimit commandRoom{static_cast<DWORD>(TestSupport::kHangGuard.count())};
    TestSupport::SandboxFolder folder;
    TestSupport::RegistrySandbox user{HKEY_CURRENT_USER};
    TestSupport::RegistrySandbox machine{HKEY_LOCAL_MACHINE};

  private:
    std::wstring m_settingsPath;
};
} // namespace NetboostTest
