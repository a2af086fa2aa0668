#pragma once
// Every key and value below a registry key, read with the plain registry
// functions, so a restored tree can be compared with its original value by
// value.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace regbackup_test
{

struct StoredValue
{
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const StoredValue&) const = default;
};

// Key paths relative to the snapshot's key ("" for the key itself) with
// their values by name ("" for the default value).
using RegistrySnapshot = std::map<std::wstring, std::map<std::wstring, StoredValue>>;

[[nodiscard]] RegistrySnapshot TakeSnapshot(HKEY root, const std::wstring& path);

// One readable line per difference; empty when both are the same.
[[nodiscard]] std::vector<std::string> Differences(const RegistrySnapshot& expected, const RegistrySnapshot& actual);

} // namespace regbackup_test
