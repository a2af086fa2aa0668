#pragma once
// CRegistrySettings: the product's settings key,
// HKEY_LOCAL_MACHINE\SOFTWARE\<company word>\<[install] RegKey of install.cfg>,
// always in the 32-bit view so that both builds share one key. The key is
// created when missing (which needs administrator rights).
//
//   CRegistrySettings settings;
//   const bool active = settings.ReadBool(L"AUTOCHECK_ACTIVE", false);
//   if (!settings.WriteBool(L"REPORTDLG", true)) { ... }
//
// Without a RegKey, or when the key cannot be opened or created, no key is
// selected: reads give their defaults and writes fail (with a trace line).
#include "foundation/registry/Registry.h"

class CRegistrySettings : public CRegistry
{
  public:
    CRegistrySettings();
    // The settings key for a RegKey value given by the caller.
    explicit CRegistrySettings(const KvString& regKey);
    ~CRegistrySettings() override = default;
};
