#pragma once
// The Uninstall keys the scan reads: the candidates of both registry views of
// the machine and the user hive, each program's identity, and where a key is
// opened. A program's identity is made of the real key's path, view and root,
// so it stays the same whichever key the map opens for it.
//
//   UninstallKeyMap keys;                        // the real registry
//   keys.Redirect(HKEY_LOCAL_MACHINE, L"Software\\AltivoTests\\x");   // tests: a sandbox below the same root
//   keys.FindCandidates(verify)                  // verify opens each key it accepts into c.Key
#include "platform/Handles.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace software
{
constexpr wchar_t kUninstallKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// KEY_READ with the 32-bit and with the 64-bit view, in the order the scan reads them.
constexpr REGSAM kAccessView32 = 0x20219;
constexpr REGSAM kAccessView64 = 0x20119;
constexpr REGSAM kView64Bit = 0x100;
constexpr DWORD kKeyNameCapacity = 1024;

struct RegKeyCandidate
{
    std::wstring KeyPath; // kUninstallKeyPath, a backslash and the name
    std::wstring KeyName;
    HKEY Root = HKEY_LOCAL_MACHINE;
    REGSAM Access = kAccessView32;
    // The key opened once, by the check that accepts it; its values are read on this handle.
    std::shared_ptr<UniqueKey> Key;
    // The Uninstall key the name was found below, open only while the check runs.
    HKEY Parent = nullptr;
    // GetProductKey of the candidate, once the check has made it: the build needs it again.
    std::wstring ProductKey;
};

// GetTextMD5 of key path, access in decimal and the root's word; empty for an empty path.
[[nodiscard]] std::wstring GetProductKey(const std::wstring& keyPath, REGSAM access, HKEY root);
[[nodiscard]] const wchar_t* RootWord(HKEY root);

class UninstallKeyMap
{
  public:
    // Opens of root's keys go to prefix\path below the same root, in the view asked for.
    void Redirect(HKEY root, std::wstring prefix);
    // ERROR_SUCCESS with the key, or the error of the open (options: RegOpenKeyExW's).
    [[nodiscard]] LONG Open(HKEY root, const std::wstring& path, REGSAM access, UniqueKey& key,
                            DWORD options = 0) const;
    // Where an open of the path below root goes.
    [[nodiscard]] std::wstring MappedPath(HKEY root, const std::wstring& path) const;
    // The name of every sub-key of the four Uninstall keys, in scan order,
    // with the root and view it was found in; the same name in two views is
    // visited twice.
    void ForEachKeyName(const std::function<void(HKEY root, REGSAM access, const std::wstring& name)>& visit) const;
    // The candidate's key, below its Parent while that is open, else by its path.
    [[nodiscard]] LONG OpenCandidate(const RegKeyCandidate& candidate, UniqueKey& key) const;
    // Every sub-key of the four Uninstall keys, in scan order, traced with
    // "SU ### Found RegKey: %s", whose path (any case) was not found before
    // and that accept takes: the first of equal paths decides, taken or not.
    [[nodiscard]] std::vector<RegKeyCandidate> FindCandidates(
        const std::function<bool(RegKeyCandidate&)>& accept) const;

  private:
    // ForEachKeyName with the open Uninstall key each name was found below.
    void ForEachKey(
        const std::function<void(HKEY root, REGSAM access, HKEY parent, const std::wstring& name)>& visit) const;

    std::wstring m_machinePrefix;
    std::wstring m_userPrefix;
};
} // namespace software
