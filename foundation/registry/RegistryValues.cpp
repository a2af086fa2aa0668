#include "foundation/registry/RegistryValues.h"

#include "platform/Handles.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace
{
constexpr DWORD kExpandedChars = 32780;

// The raw value; text values end in a terminator even when stored without one.
bool ReadRawValue(HKEY key, const CString& valueName, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (!key || RegQueryValueExW(key, valueName.GetString(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(static_cast<size_t>(size) + 2 * sizeof(wchar_t), 0);
    DWORD read = size;
    return RegQueryValueExW(key, valueName.GetString(), nullptr, &type, data.data(), &read) == ERROR_SUCCESS;
}
} // namespace

int RegWriteStringValue(HKEY root, const CString& keyPath, const CString& valueName, const CString& text,
                        bool view64Bit)
{
    HKEY rawKey = nullptr;
    DWORD disposition = 0;
    const REGSAM view = view64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (RegCreateKeyExW(root, keyPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr,
                        &rawKey, &disposition) != ERROR_SUCCESS)
        return -1;
    const UniqueKey key(rawKey);
    const DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.Get(), valueName.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                       bytes) != ERROR_SUCCESS)
        return -1;
    return disposition == REG_OPENED_EXISTING_KEY ? 1 : 0;
}

CString RegReadStringValue(HKEY key, const CString& valueName)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadRawValue(key, valueName, type, data))
        return CString();
    const auto* text = reinterpret_cast<const wchar_t*>(data.data());
    switch (type)
    {
    case REG_SZ:
        return CString(text);
    case REG_EXPAND_SZ: {
        std::vector<wchar_t> expanded(kExpandedChars);
        const DWORD n = ExpandEnvironmentStringsW(text, expanded.data(), kExpandedChars);
        return CString(n > 0 && n <= kExpandedChars ? expanded.data() : text);
    }
    case REG_DWORD: {
        DWORD value = 0;
        memcpy(&value, data.data(), sizeof value);
        wchar_t number[16] = {};
        swprintf(number, 16, L"%lu", static_cast<unsigned long>(value));
        return CString(number);
    }
    default:
        return CString();
    }
}

DWORD RegReadDwordValue(HKEY key, const CString& valueName)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadRawValue(key, valueName, type, data))
        return 0;
    if (type == REG_DWORD)
    {
        DWORD value = 0;
        memcpy(&value, data.data(), sizeof value);
        return value;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return static_cast<DWORD>(wcstoul(reinterpret_cast<const wchar_t*>(data.data()), nullptr, 10));
    return 0;
}
