#include "foundation/registry/RegistryValues.h"

#include "foundation/registry/RegRead.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace
{
// Any stored size: text values end in a terminator even when stored without one.
std::optional<ValueData> ReadAnyValue(HKEY key, const CString& valueName)
{
    return ReadValueData(key, valueName.GetString(), MAXDWORD);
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
    const auto value = ReadAnyValue(key, valueName);
    if (!value)
        return CString();
    const auto* text = reinterpret_cast<const wchar_t*>(value->data.data());
    switch (value->type)
    {
    case REG_SZ:
        return CString(text);
    case REG_EXPAND_SZ:
        return CString(ExpandEnvironment(text).c_str());
    case REG_DWORD: {
        DWORD number = 0;
        memcpy(&number, value->data.data(), sizeof number);
        wchar_t digits[16] = {};
        swprintf(digits, 16, L"%lu", static_cast<unsigned long>(number));
        return CString(digits);
    }
    default:
        return CString();
    }
}

DWORD RegReadDwordValue(HKEY key, const CString& valueName)
{
    const auto value = ReadAnyValue(key, valueName);
    if (!value)
        return 0;
    if (value->type == REG_DWORD)
    {
        DWORD number = 0;
        memcpy(&number, value->data.data(), sizeof number);
        return number;
    }
    if (value->type == REG_SZ || value->type == REG_EXPAND_SZ)
        return static_cast<DWORD>(wcstoul(reinterpret_cast<const wchar_t*>(value->data.data()), nullptr, 10));
    return 0;
}
