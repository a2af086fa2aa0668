// Walking, reading and deleting registry keys in the right view.
#include "modules/common/regtools/RegistryAccess.h"

#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/ScratchBuffer.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include "foundation/registry/RegRead.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <string>

namespace regtools
{
namespace
{
constexpr size_t kMinStackRoom = 8192;
constexpr size_t kNameInline = 128;
constexpr size_t kPathInline = 512;
constexpr size_t kDataInline = 512 * sizeof(wchar_t);
// Two zero wide characters behind value data: string data without its own
// terminator, and a multi-string without its final one, still end.
constexpr size_t kDataTerminatorBytes = 2 * sizeof(wchar_t);
// In characters: an expansion of 2048 or more is discarded by ReadRegistryString.
constexpr size_t kExpandLength = 2048;
constexpr const wchar_t* kWow6432Node = L"Wow6432Node";

using RegDeleteKeyExFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
using RegDisableReflectionKeyFn = LONG(WINAPI*)(HKEY);
using RegQueryReflectionKeyFn = LONG(WINAPI*)(HKEY, BOOL*);
using SfcIsKeyProtectedFn = BOOL(WINAPI*)(HKEY, LPCWSTR, REGSAM);

// When one of these is missing, DeleteRegistryKey falls back to RegDeleteKeyW, and the functions
// using the other three return false.
constinit LazyFunction<RegDeleteKeyExFn> s_regDeleteKeyEx{L"advapi32.dll", "RegDeleteKeyExW"};
constinit LazyFunction<RegDisableReflectionKeyFn> s_regDisableReflectionKey{L"advapi32.dll", "RegDisableReflectionKey"};
constinit LazyFunction<RegQueryReflectionKeyFn> s_regQueryReflectionKey{L"advapi32.dll", "RegQueryReflectionKey"};
constinit LazyFunction<SfcIsKeyProtectedFn> s_sfcIsKeyProtected{L"sfc.dll", "SfcIsKeyProtected"};

struct PredefinedKey
{
    HKEY key;
    const wchar_t* name;
    const char* nameA;
};

// The cast goes through the signed LONG on purpose: in a 64-bit process 0x80000002 must become
// 0xFFFFFFFF80000002 to equal HKEY_LOCAL_MACHINE.
HKEY Predefined(LONG value)
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(value));
}

// Compares handle values only, so a handle from RegOpenKeyExW gives null even if it refers to the
// same key.
const PredefinedKey* FindPredefinedKey(HKEY key)
{
    static const PredefinedKey keys[] = {
        {Predefined(static_cast<LONG>(0x80000000)), L"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
        {Predefined(static_cast<LONG>(0x80000001)), L"HKEY_CURRENT_USER", "HKEY_CURRENT_USER"},
        {Predefined(static_cast<LONG>(0x80000002)), L"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
        {Predefined(static_cast<LONG>(0x80000003)), L"HKEY_USERS", "HKEY_USERS"},
        {Predefined(static_cast<LONG>(0x80000004)), L"HKEY_PERFORMANCE_DATA", "HKEY_PERFORMANCE_DATA"},
        {Predefined(static_cast<LONG>(0x80000005)), L"HKEY_CURRENT_CONFIG", "HKEY_CURRENT_CONFIG"},
        {Predefined(static_cast<LONG>(0x80000006)), L"HKEY_DYN_DATA", "HKEY_DYN_DATA"},
    };
    for (const PredefinedKey& entry : keys)
    {
        if (entry.key == key)
        {
            return &entry;
        }
    }
    return nullptr;
}

REGSAM ViewBits()
{
    // The native view for every process on 64-bit Windows: a 64-bit build
    // must see the keys a 32-bit build sees through KEY_WOW64_64KEY.
    return RunningOn64BitWindows() ? KEY_WOW64_64KEY : 0;
}

// Exceptions stop here, so one failing entry counts as 0 and the walk goes on with the next.
// keyPath must not be null because the trace prints it; the enumerations pass an empty text
// instead.
int InvokeCallback(RegistryCallback callback, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                   const void* data, DWORD dataBytes, DWORD valueType, unsigned flags, void* context)
{
    try
    {
        return callback(root, keyPath, valueName, data, dataBytes, valueType, flags, context);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegTools: registry callback failed on %ls", keyPath);
        return 0;
    }
}

// Opens keyPath below root, or hands out root itself for an empty path.
bool OpenKey(HKEY root, const wchar_t* keyPath, REGSAM accessMask, UniqueKey& opened, HKEY& key)
{
    // The caller keeps ownership of root: it is not put into opened and therefore not closed. In
    // the other case key is only borrowed from opened and is valid no longer than that object.
    if (!keyPath || !*keyPath)
    {
        key = root;
        return true;
    }
    if (RegOpenKeyExW(root, keyPath, 0, accessMask, opened.Receive()) != ERROR_SUCCESS)
    {
        return false;
    }
    key = opened.Get();
    return true;
}

// Builds "<keyPath>\<name>", or just the name below the root itself.
bool BuildChildPath(ScratchBuffer<wchar_t, kPathInline>& child, const wchar_t* keyPath, size_t keyPathLength,
                    const wchar_t* name)
{
    // The extra 4 cover the backslash and the terminator with room to spare: "Software" and "Foo"
    // reserve 8 + 3 + 4 = 15 and use 13.
    const size_t nameLength = wcslen(name);
    if (!child.Reserve(keyPathLength + nameLength + 4))
    {
        return false;
    }
    wchar_t* out = child.Data();
    if (keyPathLength)
    {
        wmemcpy(out, keyPath, keyPathLength);
        out[keyPathLength] = L'\\';
        out += keyPathLength + 1;
    }
    wmemcpy(out, name, nameLength + 1);
    return true;
}

// Adds up the callback results of all levels below key. Names are enumerated through the open key,
// but every child is opened again by its full path from root.
int EnumerateSubKeys(HKEY root, const wchar_t* keyPath, HKEY key, DWORD subKeyCount, DWORD longestName,
                     REGSAM accessMask, RegistryCallback callback, unsigned flags, void* context)
{
    ScratchBuffer<wchar_t, kNameInline> name;
    ScratchBuffer<wchar_t, kPathInline> child;
    // The reported longest name does not count its terminator, hence the 1.
    if (!name.Reserve(static_cast<size_t>(longestName) + 1))
    {
        return 0;
    }
    const size_t keyPathLength = keyPath ? wcslen(keyPath) : 0;
    const bool reverse = (flags & EnumFlags::kReverse) != 0;
    int sum = 0;
    for (DWORD step = 0; step < subKeyCount && !IsStopScanRequested(); ++step)
    {
        // Counting down (2, 1, 0 for three keys) lets a callback delete the key it is given
        // without shifting those still to come. Going up, deleting index 0 would move the next key
        // to 0, and step 1 would pass it by.
        const DWORD index = reverse ? subKeyCount - 1 - step : step;
        // RegEnumKeyExW overwrites this with the length of the name found, so the full capacity
        // has to be set again each round.
        DWORD nameLength = static_cast<DWORD>(name.Count());
        // A failed index is skipped, not taken as the end: keys may have vanished since they were
        // counted, and the others should still be visited.
        if (RegEnumKeyExW(key, index, name.Data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            continue;
        }
        // The 32-bit keys are scanned through their own explicit rows.
        if (lstrcmpiW(name.Data(), kWow6432Node) == 0)
        {
            continue;
        }
        if (!BuildChildPath(child, keyPath, keyPathLength, name.Data()))
        {
            continue;
        }
        sum += EnumerateRegistryKey(root, child.Data(), accessMask, callback, flags, context);
    }
    return sum;
}
} // namespace

// Use this mask for scans, so that 32-bit and 64-bit builds see the same keys. On 32-bit Windows
// no view bit is added.
REGSAM GetReadAccessMask()
{
    return kReadAccess | ViewBits();
}

REGSAM GetWriteAccessMask()
{
    return kWriteAccess | ViewBits();
}

// Visits one key and, with kKeys and kRecurse together, everything below it, and returns the sum
// of the callback results. Forward order is key, values, subkeys; kReverse turns it into subkeys,
// values, key. A key that cannot be opened or queried adds 0 and does not end the walk of its
// siblings.
int EnumerateRegistryKey(HKEY root, const wchar_t* keyPath, REGSAM accessMask, RegistryCallback callback,
                         unsigned flags, void* context)
{
    if (!root || !callback)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegTools: EnumerateRegistryKey without %ls",
                           root ? L"callback" : L"root key");
        return 0;
    }
    // Deep recursion ends here instead of at a fixed depth.
    if (IsStopScanRequested() || !HasStackRoom(kMinStackRoom))
    {
        return 0;
    }
    try
    {
        UniqueKey opened;
        HKEY key = nullptr;
        if (!OpenKey(root, keyPath, accessMask, opened, key))
        {
            return 0;
        }
        DWORD subKeyCount = 0;
        DWORD longestName = 0;
        // The subkey count is a snapshot taken before any callback runs, so keys a callback adds
        // or removes here are not reflected in it.
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, &longestName, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            return 0;
        }
        const wchar_t* path = keyPath ? keyPath : L"";
        const bool reverse = (flags & EnumFlags::kReverse) != 0;
        int sum = 0;
        if (!reverse)
        {
            if (flags & EnumFlags::kKeys)
            {
                // Null name, null data and type 0 go with kIsKey; callbacks tell keys from values
                // by the added flag.
                sum += InvokeCallback(callback, root, path, nullptr, nullptr, 0, 0, flags | EnumFlags::kIsKey, context);
            }
            if (flags & EnumFlags::kValues)
            {
                sum += EnumerateRegistryValues(root, path, accessMask, callback, flags | EnumFlags::kIsValue, context);
            }
        }
        if ((flags & EnumFlags::kKeys) && (flags & EnumFlags::kRecurse))
        {
            // The flags go down without kIsKey or kIsValue, since each level adds its own mark for
            // each call.
            sum += EnumerateSubKeys(root, path, key, subKeyCount, longestName, accessMask, callback, flags, context);
        }
        // Children first: a key is reported only after everything below it,
        // and not at all once a stop was requested on the way.
        if (reverse && !IsStopScanRequested())
        {
            if (flags & EnumFlags::kValues)
            {
                sum += EnumerateRegistryValues(root, path, accessMask, callback, flags | EnumFlags::kIsValue, context);
            }
            // Tested again because a value callback may have led to a stop request in the
            // meantime. In a deleting walk this keeps a key whose values were only partly handled.
            if ((flags & EnumFlags::kKeys) && !IsStopScanRequested())
            {
                sum += InvokeCallback(callback, root, path, nullptr, nullptr, 0, 0, flags | EnumFlags::kIsKey, context);
            }
        }
        return sum;
    }
    catch (...)
    {
        // The sum collected so far at this level is lost, but callers further up continue with
        // theirs.
        CrashHandlerTraceW(TraceLevel::kError, L"RegTools: enumeration of %ls failed", keyPath ? keyPath : L"");
        return 0;
    }
}

// Can also be called directly. The flags reach the callback unchanged, so a direct caller has to
// set kIsValue itself if its callback looks at it.
int EnumerateRegistryValues(HKEY root, const wchar_t* keyPath, REGSAM accessMask, RegistryCallback callback,
                            unsigned flags, void* context)
{
    if (!root || !callback || IsStopScanRequested())
    {
        return 0;
    }
    UniqueKey opened;
    HKEY key = nullptr;
    if (!OpenKey(root, keyPath, accessMask, opened, key))
    {
        return 0;
    }
    DWORD valueCount = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
    {
        return 0;
    }
    ScratchBuffer<wchar_t, kNameInline> name;
    ScratchBuffer<BYTE, kDataInline> data;
    // The longest name is counted in characters without terminator, the longest data in bytes. The
    // 4 extra bytes hold the zeros written behind each value.
    if (!name.Reserve(static_cast<size_t>(longestName) + 1) ||
        !data.Reserve(static_cast<size_t>(longestData) + kDataTerminatorBytes))
    {
        return 0;
    }
    const wchar_t* path = keyPath ? keyPath : L"";
    const bool reverse = (flags & EnumFlags::kReverse) != 0;
    int sum = 0;
    for (DWORD step = 0; step < valueCount && !IsStopScanRequested(); ++step)
    {
        const DWORD index = reverse ? valueCount - 1 - step : step;
        DWORD nameLength = static_cast<DWORD>(name.Count());
        // Offers longestData and not the whole buffer, so the terminator bytes stay out of reach
        // of the data. A value that has grown since the query fails to fit and is skipped.
        DWORD dataBytes = longestData;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name.Data(), &nameLength, nullptr, &type, data.Data(), &dataBytes) !=
            ERROR_SUCCESS)
        {
            continue;
        }
        // A shorter value leaves the tail of a longer one behind it.
        memset(data.Data() + dataBytes, 0, kDataTerminatorBytes);
        // dataBytes is the stored size and does not include the added zeros.
        sum += InvokeCallback(callback, root, path, name.Data(), data.Data(), dataBytes, type, flags, context);
    }
    return sum;
}

// Deletes a single key: Windows refuses one that still has subkeys, so a tree has to be removed
// from the bottom up, as a kReverse walk visits it. An empty path is refused because it would mean
// root itself.
LSTATUS DeleteRegistryKey(HKEY root, const wchar_t* subKey, unsigned flags)
{
    if (!root || !subKey || !*subKey)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegTools: DeleteRegistryKey refused an empty key path");
        return ERROR_INVALID_PARAMETER;
    }
    const auto regDeleteKeyEx = s_regDeleteKeyEx.Get();
    if (!regDeleteKeyEx)
    {
        // This older call takes no view, so the kView64 and kView32 flags have no effect here.
        return RegDeleteKeyW(root, subKey);
    }
    // kView64 wins when both flags are set; with neither, the view stays the default one of the
    // process.
    REGSAM view = 0;
    if (flags & EnumFlags::kView64)
    {
        view = KEY_WOW64_64KEY;
    }
    else if (flags & EnumFlags::kView32)
    {
        view = KEY_WOW64_32KEY;
    }
    return regDeleteKeyEx(root, subKey, view, 0);
}

bool DisableRegistryReflection(HKEY key)
{
    const auto disable = s_regDisableReflectionKey.Get();
    return disable && disable(key) == ERROR_SUCCESS;
}

bool IsRegistryReflectionEnabled(HKEY key)
{
    const auto query = s_regQueryReflectionKey.Get();
    // The query reports "disabled", the opposite of this function's result. Starting at TRUE makes
    // the unanswered case read as not enabled.
    BOOL disabled = TRUE;
    return query && query(key, &disabled) == ERROR_SUCCESS && !disabled;
}

// Returns the length in characters without the terminator, while bufferBytes is in bytes. Only the
// three string types are accepted; other types give 0.
size_t ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, REGSAM accessMask,
                          wchar_t* buffer, DWORD bufferBytes)
{
    if (!buffer)
    {
        return 0;
    }
    // Cleared before the other checks, so each failure that follows leaves an empty text and not
    // old content.
    memset(buffer, 0, bufferBytes);
    const size_t capacity = bufferBytes / sizeof(wchar_t);
    if (!root || capacity < 2)
    {
        return 0;
    }
    const UniqueKey key = OpenRegKey(root, subKey ? subKey : L"", accessMask);
    // One character stays free for a terminator the stored data may lack.
    const auto value = ReadValueData(key.Get(), valueName, static_cast<DWORD>((capacity - 1) * sizeof(wchar_t)));
    if (!value || value->bytes == 0 ||
        (value->type != REG_SZ && value->type != REG_EXPAND_SZ && value->type != REG_MULTI_SZ))
    {
        return 0;
    }
    const DWORD type = value->type;
    // An odd last byte is dropped: 5 bytes give 2 characters, and a single byte gives none.
    size_t chars = value->bytes / sizeof(wchar_t);
    wmemcpy(buffer, reinterpret_cast<const wchar_t*>(value->data.data()), chars);
    buffer[chars] = 0;
    if (chars == 0)
    {
        return 0;
    }

    // Plain strings are expanded too, but only when the text begins with a percent sign; one
    // further inside a REG_SZ stays as stored.
    if (type == REG_EXPAND_SZ || buffer[0] == L'%')
    {
        const std::wstring expanded = ExpandEnvironment(buffer);
        // An expansion that does not fit the working length keeps the text as stored.
        if (expanded.size() < kExpandLength)
        {
            // Only the first string of a multi-string is expanded; the others
            // keep their place behind it.
            const size_t firstLength = wcslen(buffer);
            std::wstring joined = expanded;
            joined.append(buffer + firstLength, buffer + chars);
            // The expanded text may be longer than the buffer; it is cut to capacity - 1 so that
            // the terminator below still fits.
            chars = joined.size() < capacity ? joined.size() : capacity - 1;
            wmemcpy(buffer, joined.data(), chars);
            buffer[chars] = 0;
        }
    }
    if (type != REG_MULTI_SZ || chars == 0)
    {
        // chars may include stored terminators, so the length is measured again.
        return wcslen(buffer);
    }
    // The strings read as one text separated by blanks; the last NUL of the
    // data ends it (or the terminator added behind data stored without one).
    const size_t lastNul = buffer[chars - 1] == 0 ? chars - 1 : chars;
    // For "a", NUL, "b", NUL, NUL chars is 5 and lastNul is 4; the NULs at 1 and 3 become blanks
    // and the result is "a b " with length 4, trailing blank included.
    for (size_t i = 0; i < lastNul; ++i)
    {
        if (buffer[i] == 0)
        {
            buffer[i] = L' ';
        }
    }
    buffer[lastNul] = 0;
    return lastNul;
}

// Never null: handles outside the table give "...". The text is static and must not be freed.
const wchar_t* GetHKeyName(HKEY key)
{
    const PredefinedKey* entry = FindPredefinedKey(key);
    return entry ? entry->name : L"...";
}

const char* GetHKeyNameA(HKEY key)
{
    const PredefinedKey* entry = FindPredefinedKey(key);
    return entry ? entry->nameA : "...";
}

// False also covers the cases where Windows was not asked: a generation below kVista, which
// includes servers and the initial value, or a missing function.
bool IsKeyProtectedBySfc(HKEY key, const wchar_t* subKey, REGSAM keyMask)
{
    if (GetOSGeneration() < OsGeneration::kVista)
    {
        return false;
    }
    const auto isProtected = s_sfcIsKeyProtected.Get();
    return isProtected && isProtected(key, subKey, keyMask) != FALSE;
}

bool HasStackRoom(size_t bytes)
{
    // The stack is one reservation; its allocation base is the lowest address
    // the thread's stack may grow to.
    MEMORY_BASIC_INFORMATION info{};
    // The address of this local marks how deep the stack is at the moment.
    const volatile char here = 0;
    if (VirtualQuery(const_cast<const char*>(&here), &info, sizeof(info)) == 0)
    {
        // If the stack cannot be measured the walk is allowed to go on; false would end every
        // enumeration at its first key.
        return true;
    }
    const auto top = reinterpret_cast<ULONG_PTR>(&here);
    const auto bottom = reinterpret_cast<ULONG_PTR>(info.AllocationBase);
    // The comparison comes first because the subtraction is unsigned. With 4096 bytes left above
    // the base and 8192 asked for, the result is false and the enumeration returns 0 at that
    // depth.
    return top > bottom && top - bottom > bytes;
}

} // namespace regtools
