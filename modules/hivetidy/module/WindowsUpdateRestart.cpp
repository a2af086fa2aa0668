/*
 * Answers from two registry keys whether an update restart is outstanding, stopping at the first
 * sign. A key or value that is absent or unreadable counts as no restart, so the caller goes ahead
 * in that case.
 */
#include "modules/hivetidy/module/WindowsUpdateRestart.h"

namespace hivetidy
{
namespace
{
constexpr REGSAM kReadRights = KEY_READ | KEY_WOW64_64KEY;
constexpr wchar_t kRebootRequiredKey[] =
    L"\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
constexpr wchar_t kUpdatesKey[] = L"\\Microsoft\\Updates";
constexpr DWORD kFirstVolatileState = 1;
constexpr DWORD kLastVolatileState = 3;

// Closes the key when its scope ends, on each return path; a null key from a failed open is
// skipped.
struct KeyCloser
{
    HKEY key = nullptr;
    ~KeyCloser()
    {
        if (key)
            RegCloseKey(key);
    }
};
} // namespace

bool IsWindowsUpdateRestartPending(HKEY root, const std::wstring& software)
{
    {
        KeyCloser rebootRequired;
        if (RegOpenKeyExW(root, (software + kRebootRequiredKey).c_str(), 0, kReadRights, &rebootRequired.key) ==
            ERROR_SUCCESS)
        {
            DWORD values = 0;
            if (RegQueryInfoKeyW(rebootRequired.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                 nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                values > 0)
                return true;
        }
    }
    KeyCloser updates;
    if (RegOpenKeyExW(root, (software + kUpdatesKey).c_str(), 0, kReadRights, &updates.key) != ERROR_SUCCESS)
        return false;
    DWORD state = 0;
    DWORD type = REG_NONE;
    DWORD bytes = sizeof(state);
    // A value longer than a DWORD fails the query and another type is refused, so only a real
    // number reaches the range test.
    if (RegQueryValueExW(updates.key, L"UpdateExeVolatile", nullptr, &type, reinterpret_cast<BYTE*>(&state), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    return state >= kFirstVolatileState && state <= kLastVolatileState;
}
} // namespace hivetidy
