#pragma once
// Registry access of the registry tools: walking keys and values with a
// callback, reading string values with environment expansion, deleting keys
// in either registry view, registry reflection and resource protection. The
// switch of the file-system redirection is foundation/system/FsRedirectionSwitch.h.
//
// Registry views: on 64-bit Windows the read and write rights always carry
// KEY_WOW64_64KEY, whatever the bitness of the process, so the native rows of
// a scan read the native keys. The 32-bit keys are reached through explicit
// Wow6432Node paths; the walk never descends into a Wow6432Node sub-key.
#include <windows.h>

#include <cstddef>

namespace regtools
{

// Flags of EnumerateRegistryKey, handed on to every callback.
namespace EnumFlags
{
constexpr unsigned kValues = 0x1;    // enumerate the values of the key
constexpr unsigned kIsValue = 0x2;   // set in a callback's flags for a value
constexpr unsigned kKeys = 0x4;      // call back for the key itself and list its sub-keys
constexpr unsigned kIsKey = 0x8;     // set in a callback's flags for a key
constexpr unsigned kRecurse = 0x10;  // descend into sub-keys (with Keys)
constexpr unsigned kView64 = 0x100;  // DeleteRegistryKey: the 64-bit view
constexpr unsigned kView32 = 0x200;  // DeleteRegistryKey: the 32-bit view
constexpr unsigned kReverse = 0x400; // last index first, children before their key
} // namespace EnumFlags

constexpr REGSAM kReadAccess = KEY_READ;                                       // 0x20019
constexpr REGSAM kWriteAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY; // 0x2001F

// KEY_READ, with KEY_WOW64_64KEY on 64-bit Windows.
[[nodiscard]] REGSAM GetReadAccessMask();
// 0x2001F, with KEY_WOW64_64KEY on 64-bit Windows.
[[nodiscard]] REGSAM GetWriteAccessMask();

// root is the handle given to the enumeration, keyPath the full path below it.
// For a key, valueName and data are null and dataBytes and valueType 0. The
// data of a value is followed by two zero wide characters, so string data can
// be read as text even when the registry holds it without a terminator.
using RegistryCallback = int (*)(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, const void* data,
                                 DWORD dataBytes, DWORD valueType, unsigned flags, void* context);

// Walks keyPath below root (null or empty: root itself) and returns the sum of
// the callbacks' results. Keys that cannot be opened contribute nothing.
int EnumerateRegistryKey(HKEY root, const wchar_t* keyPath, REGSAM accessMask, RegistryCallback callback,
                         unsigned flags, void* context);
// Calls back for each value of one key.
int EnumerateRegistryValues(HKEY root, const wchar_t* keyPath, REGSAM accessMask, RegistryCallback callback,
                            unsigned flags, void* context);

// Deletes one key without sub-keys in the view of flags (View64 before
// View32); a Win32 error code. An empty subKey is refused, since it would
// delete the key root itself.
[[nodiscard]] LSTATUS DeleteRegistryKey(HKEY root, const wchar_t* subKey, unsigned flags);

[[nodiscard]] bool DisableRegistryReflection(HKEY key);
[[nodiscard]] bool IsRegistryReflectionEnabled(HKEY key);

// Reads a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value as one text: expand
// strings are expanded, a text that starts with "%" is expanded too (for a
// multi-string its first string), and the strings of a multi-string are
// joined by blanks. Returns the length in characters; 0 and a zeroed buffer
// for any other type, a missing value or one that does not fit.
size_t ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, REGSAM accessMask,
                          wchar_t* buffer, DWORD bufferBytes);

// "HKEY_CLASSES_ROOT" ... "HKEY_DYN_DATA" for the predefined handles, "..." else.
[[nodiscard]] const wchar_t* GetHKeyName(HKEY key);
[[nodiscard]] const char* GetHKeyNameA(HKEY key);

// Whether Windows resource protection guards the key; false before Vista or
// when the function is missing.
[[nodiscard]] bool IsKeyProtectedBySfc(HKEY key, const wchar_t* subKey, REGSAM keyMask);

// true when the calling thread's stack has more than bytes of unused reserve.
[[nodiscard]] bool HasStackRoom(size_t bytes);

} // namespace regtools
