/*
 * Writes string values below HKEY_CURRENT_USER and counts the keys and values of a tree by plain
 * enumeration. RawWalk allocates the two buffers and hands them to Walk, which calls itself for
 * each subkey and uses the same pair at every depth. Planting and walking both open the 64-bit
 * view of the registry, so the walk sees what was planted.
 */
#include "bench/common/RegistryBench.h"

#include "platform/Handles.h"

#include <vector>

namespace bench
{
namespace
{
// Value names run to 16383 characters; data is read in blocks this large.
constexpr size_t kNameChars = 16384;
constexpr size_t kDataBytes = 65536;

// The total is 1 for the key itself, 1 for each value and the totals of the subkeys; a key that
// cannot be opened adds 0.
size_t Walk(HKEY parent, const wchar_t* path, std::vector<wchar_t>& name, std::vector<BYTE>& data)
{
    UniqueKey key;
    if (RegOpenKeyExW(parent, path, 0, KEY_READ | KEY_WOW64_64KEY, key.Receive()) != ERROR_SUCCESS)
        return 0;
    size_t seen = 1;
    for (DWORD index = 0;; ++index)
    {
        // The call overwrites both with the lengths it found, so they go back to the full buffer
        // sizes before each value.
        DWORD length = static_cast<DWORD>(name.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, data.data(), &bytes) ==
            ERROR_NO_MORE_ITEMS)
            break;
        ++seen;
    }
    // The names are copied out before the descent, because the recursion overwrites the shared
    // name buffer.
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index)
    {
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status =
            RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            children.emplace_back(name.data(), length);
    }
    for (const std::wstring& child : children)
        seen += Walk(key.Get(), child.c_str(), name, data);
    return seen;
}
} // namespace

bool SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    UniqueKey opened;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        opened.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminating null: "abc" is stored as 8 bytes.
    return RegSetValueExW(opened.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

size_t RawWalk(HKEY parent, const wchar_t* path)
{
    // One pair of buffers for the whole walk: the baseline pays for the registry, not the heap.
    std::vector<wchar_t> name(kNameChars);
    std::vector<BYTE> data(kDataBytes);
    return Walk(parent, path, name, data);
}
} // namespace bench
