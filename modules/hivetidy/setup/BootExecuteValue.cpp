/*
 * Edits the BootExecute list as a cycle of read, change and write back. ArmBootExecute gets the
 * raw characters from ReadBootExecute, splits them, lets AddBootExecuteEntry change the list in
 * memory, offers the old value to keepPrevious and only then writes. Every error before that last
 * step leaves the registry untouched. RestoreBootExecute takes the same raw form that
 * ReadBootExecute returns and keepPrevious receives.
 */
#include "modules/hivetidy/setup/BootExecuteValue.h"

#include "modules/hivetidy/setup/BootSetupRules.h"
#include "platform/Handles.h"

#include <vector>

namespace hivetidy
{

namespace
{
constexpr wchar_t kValueName[] = L"BootExecute";

DWORD OpenKey(const BootExecuteKey& key, REGSAM access, UniqueKey& opened)
{
    return static_cast<DWORD>(RegOpenKeyExW(key.root, key.path.c_str(), 0, access | KEY_WOW64_64KEY, opened.Receive()));
}

// Stores the characters exactly as given, so they must already contain the null after each string
// and the one that ends the list, as JoinMultiString produces them.
DWORD WriteValue(const BootExecuteKey& key, const std::wstring& characters)
{
    UniqueKey opened;
    const DWORD error = OpenKey(key, KEY_SET_VALUE, opened);
    if (error != ERROR_SUCCESS)
        return error;
    return static_cast<DWORD>(RegSetValueExW(opened.Get(), kValueName, 0, REG_MULTI_SZ,
                                             reinterpret_cast<const BYTE*>(characters.data()),
                                             static_cast<DWORD>(characters.size() * sizeof(wchar_t))));
}
} // namespace

DWORD ReadBootExecute(const BootExecuteKey& key, std::wstring& stored)
{
    stored.clear();
    UniqueKey opened;
    DWORD error = OpenKey(key, KEY_QUERY_VALUE, opened);
    if (error != ERROR_SUCCESS)
        return error;
    // A value larger than this buffer makes the query fail with ERROR_MORE_DATA, which goes to the
    // caller; a truncated list is not returned.
    std::vector<BYTE> buffer(kBootExecuteByteLimit);
    DWORD type = REG_NONE;
    DWORD bytes = static_cast<DWORD>(buffer.size());
    error = static_cast<DWORD>(RegQueryValueExW(opened.Get(), kValueName, nullptr, &type, buffer.data(), &bytes));
    if (error != ERROR_SUCCESS)
        return error;
    const auto* characters = reinterpret_cast<const wchar_t*>(buffer.data());
    const size_t count = bytes / sizeof(wchar_t);
    if (type != REG_MULTI_SZ || SplitMultiString(characters, count).empty())
        return ERROR_INVALID_DATA;
    // Copies by count because the value has nulls inside; assigning it as a C string would keep
    // only the first entry. On every failure stored stays empty from the clear above.
    stored.assign(characters, count);
    return ERROR_SUCCESS;
}

DWORD ArmBootExecute(const BootExecuteKey& key, const std::wstring& entry,
                     const std::function<bool(const std::wstring& previous)>& keepPrevious)
{
    std::wstring previous;
    const DWORD error = ReadBootExecute(key, previous);
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<std::wstring> list = SplitMultiString(previous.data(), previous.size());
    switch (AddBootExecuteEntry(list, entry))
    {
    case BootExecuteEdit::kAdded:
        break;
    case BootExecuteEdit::kEmptyList:
        return ERROR_INVALID_DATA;
    case BootExecuteEdit::kSecondEntry:
        return ERROR_ALREADY_EXISTS;
    case BootExecuteEdit::kTooLong:
        return ERROR_BUFFER_OVERFLOW;
    }
    // The last point at which nothing has changed yet. The callback gets the raw value,
    // terminators included, in the form RestoreBootExecute needs; an empty callback is skipped.
    if (keepPrevious && !keepPrevious(previous))
        return ERROR_CANCELLED;
    return WriteValue(key, JoinMultiString(list));
}

DWORD RestoreBootExecute(const BootExecuteKey& key, const std::wstring& previous)
{
    return WriteValue(key, previous);
}

} // namespace hivetidy
