/*
 * Registers a browser control mode for a program in the registry, without lowering one already
 * set. RaiseForThisProgram finds the running file's name and passes it to Raise as the value name.
 */
#include "foundation/web/BrowserEmulation.h"

#include "platform/Handles.h"

#include <shlwapi.h>

#include <vector>

namespace BrowserEmulation
{
void Raise(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    UniqueKey key;
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD current = 0;
    DWORD type = 0;
    DWORD size = sizeof current;
    // A value of another type or longer than a DWORD counts as missing and is overwritten.
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&current), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        current = 0;
    if (current >= kStandardsMode)
        return;
    const DWORD mode = kStandardsMode;
    RegSetValueExW(key.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
}

void RaiseForThisProgram()
{
    std::vector<wchar_t> path(32768, 0);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the path was cut, so its file name cannot be relied
    // on.
    if (length == 0 || length >= path.size())
        return;
    Raise(HKEY_CURRENT_USER, kFeatureKey, PathFindFileNameW(path.data()));
}
} // namespace BrowserEmulation
