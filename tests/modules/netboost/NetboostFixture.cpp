/*
 * Plants the settings fixture for one test and reads raw registry values back for comparison. The
 * constructor of PlantedSettings puts the sandbox paths, the probe command and the record folder
 * into the fixture text and writes the result to the folder. Read parses that file anew on each
 * call. DumpValues walks a sandbox recursively through DumpKey into a map, and two such maps are
 * equal when the same names hold the same types and bytes.
 */
#include "tests/modules/netboost/NetboostFixture.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include "platform/Handles.h"

namespace NetboostTest
{
namespace
{
// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void DumpKey(HKEY root, const std::wstring& path, const std::wstring& relative, RegistryDump& dump)
{
    UniqueKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Receive()) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[256];
        // Each call overwrites length and size with what it returned, so both start at the
        // buffer's capacity again in each round.
        DWORD length = 256;
        DWORD type = 0;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueW(key.Get(), i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        // Differs in the subkey Tcp gets the map key \Tcp|Differs; a value of the sandbox key
        // itself starts with the bar.
        dump[relative + L"|" + name] = RawValue{type, std::vector<BYTE>(data, data + size)};
    }
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DumpKey(root, path + L"\\" + name, relative + L"\\" + name, dump);
    }
}
} // namespace

RegistryDump DumpValues(const TestSupport::RegistrySandbox& sandbox)
{
    RegistryDump dump;
    DumpKey(sandbox.Root(), sandbox.Path(), L"", dump);
    return dump;
}

RawValue ReadRaw(const TestSupport::RegistrySandbox& sandbox, const std::wstring& key, const wchar_t* name)
{
    // As stored: RegGetValueW would add a terminator to a string stored without one.
    RawValue value;
    UniqueKey opened;
    BYTE data[4096];
    DWORD size = sizeof data;
    // If either call fails, the bytes stay empty.
    if (RegOpenKeyExW(sandbox.Root(), sandbox.Below(key).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, opened.Receive()) ==
            ERROR_SUCCESS &&
        RegQueryValueExW(opened.Get(), name, nullptr, &value.type, data, &size) == ERROR_SUCCESS)
        value.bytes.assign(data, data + size);
    return value;
}

std::string ReadFixture(const wchar_t* name)
{
    return TestSupport::ReadWholeFile(TestSupport::ProgramFolder() + L"fixtures\\netboost\\" + name);
}

PlantedSettings::PlantedSettings()
{
    std::string text = ReadFixture(L"IntOptSettings.xml");
    ReplaceAll(text, "{HKCU}", Utf8(user.Path()));
    ReplaceAll(text, "{HKLM}", Utf8(machine.Path()));
    ReplaceAll(text, "{PROBE}", "\"" + Utf8(TestSupport::ProgramFolder()) + "proc_probe.exe\"");
    ReplaceAll(text, "{RECORD}", Utf8(folder.Path()));
    m_settingsPath = folder.Create(L"IntOptSettings.dat", text);
}

netboost::SettingDefinitions PlantedSettings::Read(int windowsBit) const
{
    return netboost::ReadSettingDefinitions(m_settingsPath.c_str(), windowsBit);
}

// The pointer leads into definitions, which must outlive it.
netboost::CInternetSetting* PlantedSettings::Find(netboost::SettingDefinitions& definitions, const wchar_t* id)
{
    for (auto& group : definitions.groups)
        for (auto& cluster : group.clusters)
            for (auto& setting : cluster.settings)
                if (setting->GetId().Compare(id) == 0)
                    return setting.get();
    return nullptr;
}
} // namespace NetboostTest
