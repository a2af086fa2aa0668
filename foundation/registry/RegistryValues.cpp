#include "foundation/registry/RegistryValues.h"

#include "foundation/net/UrlEncode.h"
#include "foundation/registry/RegRead.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>

namespace
{
struct CreatedKey
{
    UniqueKey key;
    bool existed = false;
};

// Created or opened with all access in the view the flag names.
std::optional<CreatedKey> CreateKeyInView(HKEY root, const CString& keyPath, bool view64Bit)
{
    HKEY rawKey = nullptr;
    DWORD disposition = 0;
    const REGSAM view = view64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (RegCreateKeyExW(root, keyPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr,
                        &rawKey, &disposition) != ERROR_SUCCESS)
        return std::nullopt;
    return CreatedKey{UniqueKey(rawKey), disposition == REG_OPENED_EXISTING_KEY};
}

int WriteValue(HKEY root, const CString& keyPath, const CString& valueName, DWORD type, const BYTE* data, DWORD bytes,
               bool view64Bit)
{
    const auto created = CreateKeyInView(root, keyPath, view64Bit);
    if (!created)
        return -1;
    if (RegSetValueExW(created->key.Get(), valueName.GetString(), 0, type, data, bytes) != ERROR_SUCCESS)
        return -1;
    return created->existed ? 1 : 0;
}

// A character as the digit reader takes it; anything beyond ASCII is no digit.
char Narrowed(const wchar_t* text, size_t available, size_t index)
{
    return index < available && text[index] < 0x80 ? static_cast<char>(text[index]) : 'x';
}

// Two digits, or a lone first digit (a separator or the end follows); 0 otherwise.
BYTE PairValue(const wchar_t* pair, size_t available)
{
    const char high = Narrowed(pair, available, 0);
    const int both = HexPairValue(high, Narrowed(pair, available, 1));
    if (both >= 0)
        return static_cast<BYTE>(both);
    const int single = HexPairValue('0', high);
    return static_cast<BYTE>(single >= 0 ? single : 0);
}
// The value's type and data of any stored size, ending in two zero characters
// (so text values end even when stored without a terminator), handed to use;
// REG_NONE and no data for a missing value. Most values fit the room on the
// stack, and only a longer one is read again whole.
template <typename Use> auto WithValue(HKEY key, const wchar_t* name, Use use)
{
    constexpr DWORD kRoomBytes = 512;
    wchar_t room[kRoomBytes / sizeof(wchar_t) + 2];
    DWORD type = REG_NONE;
    DWORD bytes = kRoomBytes;
    const LONG result =
        key ? RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(room), &bytes) : ERROR_BADKEY;
    if (result == ERROR_SUCCESS)
    {
        std::fill(reinterpret_cast<BYTE*>(room) + bytes, reinterpret_cast<BYTE*>(room + std::size(room)), BYTE{0});
        return use(type, room);
    }
    const std::optional<ValueData> value =
        result == ERROR_MORE_DATA ? ReadValueData(key, name, MAXDWORD) : std::nullopt;
    if (value)
        return use(value->type, reinterpret_cast<const wchar_t*>(value->data.data()));
    const wchar_t none[4] = {};
    return use(REG_NONE, none);
}

// A value's text as RegReadStringValue gives it, from its data ending in two zero characters.
std::wstring ValueText(DWORD type, const wchar_t* text)
{
    switch (type)
    {
    case REG_SZ:
        return std::wstring(text);
    case REG_EXPAND_SZ:
        return std::wstring(ExpandEnvironment(text).c_str());
    case REG_DWORD: {
        DWORD number = 0;
        memcpy(&number, text, sizeof number);
        wchar_t digits[16] = {};
        swprintf(digits, 16, L"%lu", static_cast<unsigned long>(number));
        return std::wstring(digits);
    }
    default:
        return std::wstring();
    }
}
} // namespace

std::vector<BYTE> HexPairsToBytes(const CString& hexText)
{
    constexpr size_t kPairStep = 3;
    const size_t length = static_cast<size_t>(hexText.GetLength());
    std::vector<BYTE> bytes;
    for (size_t position = 0; position <= length; position += kPairStep)
    {
        // An empty text still names position 0, which reads as the empty pair.
        bytes.push_back(PairValue(hexText.GetString() + position, length - position));
    }
    return bytes;
}

int RegWriteStringValue(HKEY root, const CString& keyPath, const CString& valueName, const CString& text,
                        bool view64Bit)
{
    const DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
    return WriteValue(root, keyPath, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()), bytes,
                      view64Bit);
}

int RegWriteBinaryFromHex(HKEY root, const CString& keyPath, const CString& valueName, const CString& hexText,
                          bool view64Bit)
{
    const std::vector<BYTE> bytes = HexPairsToBytes(hexText);
    return WriteValue(root, keyPath, valueName, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()), view64Bit);
}

int RegWriteDwordValue(HKEY root, const CString& keyPath, const CString& valueName, DWORD value, DWORD& previous,
                       bool view64Bit)
{
    const auto created = CreateKeyInView(root, keyPath, view64Bit);
    if (!created)
        return -1;
    previous = created->existed ? RegReadDwordValue(created->key.Get(), valueName) : value;
    if (RegSetValueExW(created->key.Get(), valueName.GetString(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) != ERROR_SUCCESS)
        return -1;
    return created->existed ? 1 : 0;
}

CString RegReadStringValue(HKEY key, const CString& valueName)
{
    const std::wstring text = RegReadStringText(key, valueName.GetString());
    return CString(text.data(), static_cast<int>(text.size()));
}

std::wstring RegReadStringText(HKEY key, const wchar_t* valueName)
{
    return WithValue(key, valueName, ValueText);
}

DWORD RegReadDwordValue(HKEY key, const CString& valueName)
{
    return RegReadDwordValue(key, valueName.GetString());
}

DWORD RegReadDwordValue(HKEY key, const wchar_t* valueName)
{
    return WithValue(key, valueName, [](DWORD type, const wchar_t* data) -> DWORD {
        if (type == REG_DWORD)
        {
            DWORD number = 0;
            memcpy(&number, data, sizeof number);
            return number;
        }
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            return static_cast<DWORD>(wcstoul(data, nullptr, 10));
        return 0;
    });
}
