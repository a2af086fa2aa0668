#pragma once
// CRegistry: reads and writes single values under one key of the registry.
// It remembers a root and a key path below it and opens the key afresh for
// every call, so an object holds no open key between calls.
//
//   CRegistry registry(false);
//   registry.SetRootKey(HKEY_LOCAL_MACHINE);
//   registry.SetView(0);                              // the 32-bit view
//   if (registry.SetKey(L"SOFTWARE\\Company\\Product", true))
//       registry.WriteBool(L"REPORTDLG", true);
//
// Value forms: ReadDword/WriteDword REG_DWORD; ReadBool/WriteBool REG_BINARY of
// one byte; ReadInt64/WriteInt64 and ReadDouble REG_BINARY of eight bytes;
// WriteString REG_SZ without a terminating zero, ReadString REG_SZ or REG_EXPAND_SZ.
//
// Lists: ReadMultiString/WriteMultiString REG_MULTI_SZ (empty texts are never
// stored: they would end the list); EnumSubKeys/EnumValues the names below the
// current key.
//
// Values live only under a selected key: while no key is selected (empty key
// path) every read gives its default and every write fails with a trace line,
// so nothing is ever written to the root of a hive.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <vector>

class CRegistry
{
  public:
    explicit CRegistry(bool noFlush = false);
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Accepts only HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS.
    [[nodiscard]] bool SetRootKey(HKEY root);
    // 0: the 32-bit view; 1: the 64-bit view; 2: the process's own view; others change nothing.
    void SetView(int view);
    // Selects the key (leading backslashes dropped), creating it when asked.
    // True when it could be opened or created, or when the path is empty
    // (which clears the selection). On failure the selection stays as it was.
    [[nodiscard]] bool SetKey(const KvString& path, bool create);
    KvString GetKeyPath() const { return m_keyPath; }
    bool HasKey() const { return !m_keyPath.IsEmpty(); }
    LONG GetLastError() const { return m_lastError; }

    // Registry type of the value under the current key, 0 when missing.
    DWORD GetValueType(const KvString& name);
    // Size in bytes of the value under the current key, -1 when the key or the value is missing.
    LONG GetValueSize(const KvString& name);
    [[nodiscard]] bool ValueExists(const KvString& name);
    // The key opens for reading below root (null: the accessor's root), in the accessor's view.
    [[nodiscard]] bool KeyExists(const KvString& path, HKEY root = nullptr);
    // Sub-keys or values of the current key; -1 when it does not open.
    LONG GetSubKeyCount();
    LONG GetValueCount();
    // The value's size as the registry reports it: what buffer would take (null
    // buffer and size 0), what was copied, or what a too small buffer needs; 0 when
    // the key or the value is missing. Ask for the size, allocate, read again.
    DWORD ReadBinary(const KvString& name, void* buffer, DWORD bufferBytes);
    // The texts of a REG_MULTI_SZ value; empty for any other type or a missing value.
    std::vector<KvString> ReadMultiString(const KvString& name);
    // Empties the list, then lists the names; true when the whole list was read
    // (an over-long name ends it early, false, with the names read so far).
    bool EnumSubKeys(std::vector<KvString>& names);
    bool EnumValues(std::vector<KvString>& names);

    DWORD ReadDword(const KvString& name, DWORD defaultValue);
    KvString ReadString(const KvString& name, const KvString& defaultValue);
    bool ReadBool(const KvString& name, bool defaultValue);
    double ReadDouble(const KvString& name, double defaultValue);
    INT64 ReadInt64(const KvString& name, INT64 defaultValue);

    // Write into an existing current key (never created here); true when set.
    [[nodiscard]] bool WriteDword(const KvString& name, DWORD value);
    [[nodiscard]] bool WriteBool(const KvString& name, bool value);
    [[nodiscard]] bool WriteInt64(const KvString& name, INT64 value);
    [[nodiscard]] bool WriteString(const KvString& name, const KvString& text);
    [[nodiscard]] bool WriteBinary(const KvString& name, const void* data, DWORD size);
    // Any registry type with the bytes as given: puts back a value read raw.
    [[nodiscard]] bool WriteTyped(const KvString& name, DWORD type, const void* data, DWORD size);
    // Deletes the value under the current key; the system's error code is left
    // as the thread's last error.
    [[nodiscard]] bool DeleteValue(const KvString& name);
    // Only the non-empty texts are written; false, writing nothing, when there is none.
    [[nodiscard]] bool WriteMultiString(const KvString& name, const std::vector<KvString>& texts);

    // Creates or opens the key below the root (all access) and selects it; on
    // failure the selection stays as it was.
    [[nodiscard]] bool CreateKey(const KvString& path);
    // No key selected, the root HKEY_CURRENT_USER, and no flushing.
    void Reset();

    // Deletes a key below the root that has no sub-keys; true when it is gone
    // (also when it did not exist).
    [[nodiscard]] bool DeleteKey(const KvString& subKeyPath);

  private:
    HKEY OpenCurrentKey(REGSAM access, bool recordError);
    // Exactly size bytes or false.
    bool ReadFixedBinary(const KvString& name, void* data, DWORD size);
    bool EnumNames(std::vector<KvString>& names, bool values);
    bool WriteValue(const KvString& name, DWORD type, const void* data, DWORD size);

    LONG m_lastError = ERROR_SUCCESS;
    HKEY m_root = HKEY_CURRENT_USER;
    bool m_noFlush;
    KvString m_keyPath;
    REGSAM m_viewFlags = 0;
};
