#pragma once
// The Session Manager's BootExecute value (64-bit view): read, armed with the
// Bootcompact entry, and put back as it was. Tests name a sandbox key; the
// machine's key is the default.
#include <windows.h>

#include <functional>
#include <string>

namespace hivetidy
{

struct BootExecuteKey
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
};

// The value's characters as stored (at most 8192 bytes); ERROR_SUCCESS only
// for a REG_MULTI_SZ holding at least one string, ERROR_INVALID_DATA for any
// other type or an empty list.
DWORD ReadBootExecute(const BootExecuteKey& key, std::wstring& stored);

// Reads the list, replaces an earlier Bootcompact entry by entry and writes
// it back. keepPrevious receives the value as it was before anything is
// written; false from it writes nothing. ERROR_SUCCESS when written;
// ERROR_ALREADY_EXISTS for two earlier entries, ERROR_BUFFER_OVERFLOW for a
// list that would grow too long, ERROR_CANCELLED when keepPrevious refused.
DWORD ArmBootExecute(const BootExecuteKey& key, const std::wstring& entry,
                     const std::function<bool(const std::wstring& previous)>& keepPrevious);

// Writes a value read before back as it was.
DWORD RestoreBootExecute(const BootExecuteKey& key, const std::wstring& previous);

} // namespace hivetidy
