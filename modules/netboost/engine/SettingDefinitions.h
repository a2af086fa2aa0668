#pragma once
// Reading IntOptSettings.dat and IntOpt_texts.dat (both plain XML beside the
// module DLL). The definitions file nests by position: root, groups, clusters,
// then per cluster its "setting", "installcheck", "runcheck" and "icon"
// children (names matched without regard to case; others ignored).
//
//   SettingDefinitions definitions = ReadSettingDefinitions(path, GetWindowsVersionBit());
//   for (GroupDefinition& group : definitions.groups) ...
#include "modules/netboost/engine/InternetSetting.h"

#include "foundation/text/KvString.h"

#include <memory>
#include <vector>

class SimpleXMLElement;

namespace netboost
{
constexpr wchar_t kSettingsFileName[] = L"IntOptSettings.dat";
constexpr wchar_t kTextsFileName[] = L"IntOpt_texts.dat";

// A program's file named by a registry string value (root 0-3 above
// HKEY_CLASSES_ROOT) or by a path that may hold environment variables.
struct ProgramLocation
{
    bool inRegistry = false;
    int rootKey = -1;
    KvString keyPath;
    KvString valueName;
    KvString path;
};

struct ClusterDefinition
{
    KvString id;
    std::vector<std::unique_ptr<CInternetSetting>> settings;
    std::vector<ProgramLocation> installChecks;
    KvString processName; // the last "processname" of "runcheck"
    std::vector<ProgramLocation> icons;
};

struct GroupDefinition
{
    KvString id;
    std::vector<ClusterDefinition> clusters;
};

struct SettingDefinitions
{
    bool readable = false; // false: the file was missing or did not parse (logged)
    std::vector<GroupDefinition> groups;
};

// A setting of a kind this module knows, or null (an unknown type is skipped silently).
std::unique_ptr<CInternetSetting> CreateSetting(SimpleXMLElement* element);

// A setting applies on the running Windows when its mask has the version's
// bit, or is exactly 1 (every version).
[[nodiscard]] constexpr bool AppliesOnWindows(int mask, int windowsBit)
{
    return (mask & windowsBit) == windowsBit || mask == 1;
}

SettingDefinitions ReadSettingDefinitions(const KvString& path, int windowsBit);

// Display names and descriptions by id, the first entry of an id winning.
class SettingTexts
{
  public:
    // The language copy of IntOpt_texts.dat in the folder, else the plain
    // file; empty when neither exists.
    static KvString FindFile(const KvString& moduleFolder);

    [[nodiscard]] bool Load(const KvString& path);
    KvString Name(const KvString& id) const;
    KvString Description(const KvString& id) const;

  private:
    KvString ChildText(const KvString& id, const wchar_t* child) const;
    std::shared_ptr<SimpleXMLElement> m_root;
};
} // namespace netboost
