/*
 * Keeps a selection made of a root, view flags and a key path, and reopens that key for each value
 * access. SetRootKey and SetView belong before SetKey, because SetKey opens the path at once with
 * the root and view then in force. Value access goes through OpenCurrentKey, with the fixed-size
 * reads sharing ReadFixedBinary and the typed writes sharing WriteValue. DeleteKey uses the root
 * and view but takes its own path and ignores the selection.
 */
#include "foundation/registry/Registry.h"

#include "foundation/registry/RegRead.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cstring>

namespace
{
constexpr int kView32 = 0;
constexpr int kView64 = 1;
constexpr int kViewOwn = 2;

// Limits roots to predefined handles, which the system owns, so m_root can be replaced without
// closing anything.
bool IsPredefinedRoot(HKEY root)
{
    return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE || root == HKEY_USERS;
}
} // namespace

CRegistry::CRegistry(bool noFlush) : m_noFlush(noFlush) {}

CRegistry::~CRegistry()
{
    m_keyPath.Empty();
    m_root = HKEY_CURRENT_USER;
}

bool CRegistry::SetRootKey(HKEY root)
{
    if (!IsPredefinedRoot(root))
        return false;
    m_root = root;
    return true;
}

void CRegistry::SetView(int view)
{
    // The flag is combined into the access mask of later opens, so a change takes effect from the
    // next call, even for a path already selected.
    switch (view)
    {
    case kView32:
        m_viewFlags = KEY_WOW64_32KEY;
        break;
    case kView64:
        m_viewFlags = KEY_WOW64_64KEY;
        break;
    case kViewOwn:
        m_viewFlags = 0;
        break;
    default:
        break;
    }
}

bool CRegistry::SetKey(const KvString& path, bool create)
{
    KvString relative = path;
    // The trimmed copy is what gets stored: \Software\App selects Software\App, and a path of
    // backslashes alone counts as empty and clears the selection without touching m_lastError.
    relative.TrimStartChars(L"\\");
    if (relative.IsEmpty())
    {
        m_keyPath.Empty();
        return true;
    }
    HKEY rawKey = nullptr;
    LONG result;
    if (create)
    {
        result = RegCreateKeyExW(m_root, relative.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | m_viewFlags, nullptr, &rawKey, nullptr);
    }
    else
    {
        result = RegOpenKeyExW(m_root, relative.GetString(), 0, KEY_READ | m_viewFlags, &rawKey);
    }
    m_lastError = result;
    if (result != ERROR_SUCCESS)
        return false;
    const UniqueKey key(rawKey);
    m_keyPath = relative;
    if (!m_noFlush)
        RegFlushKey(key.Get());
    return true;
}

// The caller takes over the returned handle, hence the UniqueKey at the call sites here. With no
// key selected it returns null before m_lastError is set, so GetLastError still reports an older
// result.
HKEY CRegistry::OpenCurrentKey(REGSAM access, bool recordError)
{
    if (m_keyPath.IsEmpty())
        return nullptr;
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(m_root, m_keyPath.GetString(), 0, access | m_viewFlags, &key);
    if (recordError)
        m_lastError = result;
    return result == ERROR_SUCCESS ? key : nullptr;
}

DWORD CRegistry::GetValueType(const KvString& name)
{
    const UniqueKey key(OpenCurrentKey(KEY_QUERY_VALUE, true));
    if (!key)
        return 0;
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key.Get(), name.GetString(), nullptr, &type, nullptr, nullptr);
    m_lastError = result;
    return result == ERROR_SUCCESS ? type : 0;
}

LONG CRegistry::GetValueSize(const KvString& name)
{
    const UniqueKey key(OpenCurrentKey(KEY_QUERY_VALUE, true));
    if (!key)
        return -1;
    DWORD size = 0;
    // With a null data pointer the call just reports the stored size: abc written by WriteString
    // gives 6, as that method stores no terminator.
    const LONG result = RegQueryValueExW(key.Get(), name.GetString(), nullptr, nullptr, nullptr, &size);
    m_lastError = result;
    return result == ERROR_SUCCESS ? static_cast<LONG>(size) : -1;
}

// Copies the bytes without comparing the registry type, and leaves data untouched when nothing was
// read, so the typed readers fall back to their default.
bool CRegistry::ReadFixedBinary(const KvString& name, void* data, DWORD size)
{
    const UniqueKey key(OpenCurrentKey(KEY_READ, false));
    // At most the expected size: a longer value fails.
    const auto value = ReadValueData(key.Get(), name.GetString(), size);
    if (!value)
        return false;
    memcpy(data, value->data.data(), value->bytes);
    return true;
}

DWORD CRegistry::ReadDword(const KvString& name, DWORD defaultValue)
{
    DWORD value = 0;
    return ReadFixedBinary(name, &value, sizeof value) ? value : defaultValue;
}

bool CRegistry::ReadBool(const KvString& name, bool defaultValue)
{
    // One byte is the limit, so a flag stored as a REG_DWORD (four bytes) gives the default,
    // whatever its value.
    BYTE value = 0;
    return ReadFixedBinary(name, &value, sizeof value) ? value != 0 : defaultValue;
}

double CRegistry::ReadDouble(const KvString& name, double defaultValue)
{
    double value = 0;
    return ReadFixedBinary(name, &value, sizeof value) ? value : defaultValue;
}

INT64 CRegistry::ReadInt64(const KvString& name, INT64 defaultValue)
{
    INT64 value = 0;
    return ReadFixedBinary(name, &value, sizeof value) ? value : defaultValue;
}

KvString CRegistry::ReadString(const KvString& name, const KvString& defaultValue)
{
    // This query records its result in m_lastError and the second open below does not, so
    // GetLastError describes the type query.
    const DWORD type = GetValueType(name);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return defaultValue;
    const UniqueKey key(OpenCurrentKey(KEY_READ, false));
    // Read as stored, never expanded; a value stored without its terminator
    // (as WriteString stores it) still ends.
    const auto value = ReadStringValue(key.Get(), name.GetString(), kAnyValueLength, false);
    return value ? KvString(value->text.c_str()) : defaultValue;
}

// Failures show in the return value and the trace; m_lastError is not updated by a write.
bool CRegistry::WriteValue(const KvString& name, DWORD type, const void* data, DWORD size)
{
    if (m_keyPath.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### Registry: no key selected, value %ls not written",
                           name.GetString());
        return false;
    }
    const UniqueKey key(OpenCurrentKey(KEY_WRITE, false));
    if (!key)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### Registry: key %ls cannot be opened, value %ls not written",
                           m_keyPath.GetString(), name.GetString());
        return false;
    }
    const LONG result = RegSetValueExW(key.Get(), name.GetString(), 0, type, static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### Registry: value %ls not written (%ld)", name.GetString(),
                           result);
        return false;
    }
    if (!m_noFlush)
        RegFlushKey(key.Get());
    return true;
}

bool CRegistry::WriteTyped(const KvString& name, DWORD type, const void* data, DWORD size)
{
    return WriteValue(name, type, data, size);
}

bool CRegistry::WriteDword(const KvString& name, DWORD value)
{
    return WriteValue(name, REG_DWORD, &value, sizeof value);
}

bool CRegistry::WriteBool(const KvString& name, bool value)
{
    const BYTE byte = value ? 1 : 0;
    return WriteValue(name, REG_BINARY, &byte, sizeof byte);
}

bool CRegistry::WriteInt64(const KvString& name, INT64 value)
{
    return WriteValue(name, REG_BINARY, &value, sizeof value);
}

bool CRegistry::WriteString(const KvString& name, const KvString& text)
{
    return WriteValue(name, REG_SZ, text.GetString(), static_cast<DWORD>(text.GetLength() * sizeof(wchar_t)));
}

bool CRegistry::DeleteKey(const KvString& subKeyPath)
{
    // An empty path would name the root itself.
    if (subKeyPath.IsEmpty())
        return false;
    {
        // The inner scope ends the probe handle before the delete, since Windows keeps a deleted
        // key until its last handle is closed.
        UniqueKey key;
        if (RegOpenKeyExW(m_root, subKeyPath.GetString(), 0, KEY_READ | m_viewFlags, key.Receive()) != ERROR_SUCCESS)
            return true;
    }
    // Passing the view flags again makes the delete hit the same 32-bit or 64-bit key that was
    // probed.
    return RegDeleteKeyExW(m_root, subKeyPath.GetString(), m_viewFlags, 0) == ERROR_SUCCESS;
}
