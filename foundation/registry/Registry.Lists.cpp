// The list, raw-data and counting operations of CRegistry.
#include "foundation/registry/Registry.h"

#include "platform/Handles.h"

#include <cwchar>

namespace
{
// Name buffers of the enumerations, in characters with the terminator.
constexpr DWORD kKeyNameBuffer = 255;
constexpr DWORD kValueNameBuffer = 16383;
} // namespace

// The registry view flags and the last error are left as they were.
void CRegistry::Reset()
{
    m_keyPath.Empty();
    m_root = HKEY_CURRENT_USER;
    m_noFlush = true;
}

bool CRegistry::CreateKey(const KvString& path)
{
    KvString relative = path;
    // The platform expects key paths without a leading backslash.
    relative.TrimStartChars(L"\\");
    // An empty path would open the root itself, where nothing is ever written.
    if (relative.IsEmpty())
        return false;
    UniqueKey key;
    const LONG result = RegCreateKeyExW(m_root, relative.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS | m_viewFlags, nullptr, key.Receive(), nullptr);
    m_lastError = result;
    if (result != ERROR_SUCCESS)
        return false;
    if (!m_noFlush)
        RegFlushKey(key.Get());
    // Set only after success, so a failed call leaves the previously chosen key in place. Just the
    // path is kept; the other operations open the key anew.
    m_keyPath = relative;
    return true;
}

bool CRegistry::ValueExists(const KvString& name)
{
    const UniqueKey key(OpenCurrentKey(KEY_QUERY_VALUE, false));
    return key && RegQueryValueExW(key.Get(), name.GetString(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Leaves the current key and the last error untouched. A null root means the object's own root.
bool CRegistry::KeyExists(const KvString& path, HKEY root)
{
    KvString relative = path;
    relative.TrimStartChars(L"\\");
    UniqueKey key;
    return RegOpenKeyExW(root != nullptr ? root : m_root, relative.GetString(), 0, KEY_READ | m_viewFlags,
                         key.Receive()) == ERROR_SUCCESS;
}

bool CRegistry::DeleteValue(const KvString& name)
{
    const UniqueKey key(OpenCurrentKey(KEY_SET_VALUE, true));
    if (!key)
    {
        SetLastError(static_cast<DWORD>(m_lastError));
        return false;
    }
    m_lastError = RegDeleteValueW(key.Get(), name.GetString());
    if (m_lastError == ERROR_SUCCESS && !m_noFlush)
        RegFlushKey(key.Get());
    // Set after the flush, so that the flush cannot replace the error code of the deletion that
    // the caller may ask for.
    SetLastError(static_cast<DWORD>(m_lastError));
    return m_lastError == ERROR_SUCCESS;
}

// Gives -1 on failure, which keeps it apart from the 0 of a key without sub-keys.
LONG CRegistry::GetSubKeyCount()
{
    const UniqueKey key(OpenCurrentKey(KEY_READ, true));
    DWORD count = 0;
    if (!key || RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<LONG>(count);
}

LONG CRegistry::GetValueCount()
{
    const UniqueKey key(OpenCurrentKey(KEY_READ, true));
    DWORD count = 0;
    if (!key || RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                 nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<LONG>(count);
}

// The result can be larger than bufferBytes, and then the buffer does not hold the value: 10
// stored bytes and a buffer of 4 give 10. Callers must compare the two. A null buffer just asks
// for the size, and 0 stands for a failure as well as for an empty value.
DWORD CRegistry::ReadBinary(const KvString& name, void* buffer, DWORD bufferBytes)
{
    const UniqueKey key(OpenCurrentKey(KEY_READ, false));
    if (!key)
        return 0;
    DWORD size = buffer ? bufferBytes : 0;
    const LONG result =
        RegQueryValueExW(key.Get(), name.GetString(), nullptr, nullptr, static_cast<BYTE*>(buffer), &size);
    // Too small a buffer still tells the size it needs.
    return result == ERROR_SUCCESS || result == ERROR_MORE_DATA ? size : 0;
}

std::vector<KvString> CRegistry::ReadMultiString(const KvString& name)
{
    std::vector<KvString> texts;
    // A value of another type gives an empty list, the same as a missing one.
    if (GetValueType(name) != REG_MULTI_SZ)
        return texts;
    const UniqueKey key(OpenCurrentKey(KEY_READ, true));
    if (!key)
        return texts;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), name.GetString(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return texts;
    // Two zero characters more than the data: a list stored without its final
    // terminators still ends inside the buffer.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    // If the value has grown since its size was asked, this read fails and the list stays empty.
    if (RegQueryValueExW(key.Get(), name.GetString(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return texts;
    const size_t end = size / sizeof(wchar_t);
    // An empty string marks the end of the list. For "a", "b" the data is a 0 b 0 0: the position
    // goes 0, 2, 4 and stops at the last zero.
    for (size_t at = 0; at < end && data[at] != L'\0';)
    {
        const wchar_t* text = data.data() + at;
        const size_t length = wcslen(text);
        texts.emplace_back(text);
        at += length + 1;
    }
    return texts;
}

bool CRegistry::WriteBinary(const KvString& name, const void* data, DWORD size)
{
    return WriteValue(name, REG_BINARY, data, size);
}

bool CRegistry::WriteMultiString(const KvString& name, const std::vector<KvString>& texts)
{
    size_t count = 0;
    size_t characters = 0;
    for (const KvString& text : texts)
    {
        // An empty text would end the list early when it is read back, so both loops skip it, and
        // they must agree or the buffer size would be wrong.
        if (text.IsEmpty())
            continue;
        ++count;
        characters += static_cast<size_t>(text.GetLength());
    }
    // A list without a non-empty text writes nothing, and a value already stored stays.
    if (characters == 0)
        return false;
    // One zero after each text and one for the list: "ab" and "c" need 2 + 3 + 1 = 6 characters.
    // The buffer starts zeroed, so copying the texts leaves the terminators in place.
    std::vector<wchar_t> data(count + characters + 1, L'\0');
    size_t at = 0;
    for (const KvString& text : texts)
    {
        if (text.IsEmpty())
            continue;
        wmemcpy(data.data() + at, text.GetString(), static_cast<size_t>(text.GetLength()));
        at += static_cast<size_t>(text.GetLength()) + 1;
    }
    return WriteValue(name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

bool CRegistry::EnumSubKeys(std::vector<KvString>& names)
{
    return EnumNames(names, false);
}

bool CRegistry::EnumValues(std::vector<KvString>& names)
{
    return EnumNames(names, true);
}

// Serves both keys and values, which differ in the buffer size and the platform call. The old
// contents of names are dropped even when the call then fails.
bool CRegistry::EnumNames(std::vector<KvString>& names, bool values)
{
    names.clear();
    if (m_keyPath.IsEmpty())
        return false;
    const UniqueKey key(OpenCurrentKey(KEY_READ, true));
    if (!key)
        return false;
    const DWORD capacity = values ? kValueNameBuffer : kKeyNameBuffer;
    std::vector<wchar_t> name(capacity);
    LONG result = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index)
    {
        // The call overwrites length with that of the name it found, so the full capacity must be
        // set again for each item.
        DWORD length = capacity;
        result = values ? RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name.data());
    }
    m_lastError = result;
    // Running out of items is the one good end. After another error the names read so far remain
    // in the list, and m_lastError tells the reason.
    return result == ERROR_NO_MORE_ITEMS;
}
