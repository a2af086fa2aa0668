/*
 * Reads a registry tree into a map of relative key paths and their values, and lists how two such
 * maps differ. TakeSnapshot starts ReadKey with an empty relative path, and ReadKey enters each
 * key it can open before it calls itself for the subkeys. Differences works on two finished maps
 * and never touches the registry, so a caller can take one snapshot, change the registry, take a
 * second and compare.
 */
#include "tests/modules/regscrub/backup/RegistrySnapshot.h"

#include "platform/Handles.h"
#include "tests/support/GoldenFile.h"

namespace regbackup_test
{
namespace
{
void ReadKey(HKEY root, const std::wstring& fullPath, const std::wstring& relative, RegistrySnapshot& snapshot)
{
    UniqueKey key;
    // A key that cannot be opened gets no entry, so a missing root gives an empty snapshot, while
    // an existing key without values gives one entry.
    if (RegOpenKeyExW(root, fullPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Receive()) != ERROR_SUCCESS)
    {
        return;
    }
    // The lookup creates the entry even when no value follows, which is how empty keys take part
    // in the comparison.
    auto& values = snapshot[relative];
    DWORD subKeys = 0, longestKey = 0, valueCount = 0, longestName = 0, longestData = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount, &longestName,
                     &longestData, nullptr, nullptr);
    for (DWORD index = 0; index < valueCount; ++index)
    {
        // The longest name is reported without its terminating zero, which the enumeration needs
        // room for. The buffers are made anew for each value because the call overwrites both
        // lengths.
        std::vector<wchar_t> name(longestName + 2);
        std::vector<BYTE> data(longestData + 1);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataBytes) ==
            ERROR_SUCCESS)
        {
            // Cut to the bytes really returned, so the spare room does not count in the equality
            // test.
            data.resize(dataBytes);
            values[std::wstring(name.data(), nameLength)] = {type, data};
        }
    }
    std::vector<std::wstring> children;
    for (DWORD index = 0; index < subKeys; ++index)
    {
        std::vector<wchar_t> name(longestKey + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key.Get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
        {
            children.emplace_back(name.data(), nameLength);
        }
    }
    // The names were collected first so that this handle can be closed before going deeper; the
    // recursion holds no chain of open parent keys.
    key.Reset();
    for (const std::wstring& child : children)
    {
        ReadKey(root, fullPath + L"\\" + child, relative.empty() ? child : relative + L"\\" + child, snapshot);
    }
}

// Gives type and size only, so two values that differ just in their bytes show the same text on
// both sides of the line.
std::string Shown(const StoredValue& value)
{
    std::string text = "type " + std::to_string(value.type) + ", " + std::to_string(value.data.size()) + " bytes";
    return text;
}
} // namespace

RegistrySnapshot TakeSnapshot(HKEY root, const std::wstring& path)
{
    RegistrySnapshot snapshot;
    ReadKey(root, path, L"", snapshot);
    return snapshot;
}

std::vector<std::string> Differences(const RegistrySnapshot& expected, const RegistrySnapshot& actual)
{
    std::vector<std::string> lines;
    for (const auto& [path, values] : expected)
    {
        const auto key = actual.find(path);
        if (key == actual.end())
        {
            // A missing key is one line; its values are not listed one by one.
            lines.push_back("missing key [" + Utf8(path) + "]");
            continue;
        }
        for (const auto& [name, value] : values)
        {
            const auto found = key->second.find(name);
            if (found == key->second.end())
            {
                lines.push_back("[" + Utf8(path) + "] missing value \"" + Utf8(name) + "\"");
            }
            else if (!(found->second == value))
            {
                lines.push_back("[" + Utf8(path) + "] value \"" + Utf8(name) + "\": expected " + Shown(value) +
                                ", got " + Shown(found->second));
            }
        }
        for (const auto& [name, value] : key->second)
        {
            if (!values.count(name))
            {
                lines.push_back("[" + Utf8(path) + "] extra value \"" + Utf8(name) + "\"");
            }
        }
    }
    for (const auto& [path, values] : actual)
    {
        if (!expected.count(path))
        {
            lines.push_back("extra key [" + Utf8(path) + "]");
        }
    }
    return lines;
}

} // namespace regbackup_test
