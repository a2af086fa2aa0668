/*
 * Walks the programs' Uninstall keys in both views of the machine and user hives and collects
 * those a caller's check accepts. ForEachKey does every walk and opens its keys through Open, so a
 * Redirect has to be set before the walk it should affect. Candidates carry the path without the
 * prefix, and GetProductKey hashes what it is given, which keeps identities independent of
 * redirection. While the check runs, OpenCandidate can use the still open parent key; afterwards
 * it goes by path.
 */
#include "modules/common/software/UninstallKeys.h"

#include "foundation/identity/Md5.h"
#include "modules/common/software/ScanText.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <unordered_set>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
}

// These words are part of the text GetProductKey hashes, so changing one changes the identity of
// each program below that root.
const wchar_t* RootWord(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return L"ROOT";
    if (root == HKEY_CURRENT_USER)
        return L"CUSER";
    if (root == HKEY_LOCAL_MACHINE)
        return L"HKLM";
    if (root == HKEY_USERS)
        return L"USERS";
    if (root == HKEY_CURRENT_CONFIG)
        return L"CCONFIG";
    return L"DEF";
}

std::wstring GetProductKey(const std::wstring& keyPath, REGSAM access, HKEY root)
{
    if (keyPath.empty())
        return std::wstring();
    // For the machine's 32-bit view the hashed text is the path followed by 131609 (0x20219) and
    // HKLM; the 64-bit view gives 131353, hence another identity.
    return TextMD5(keyPath + std::to_wstring(static_cast<unsigned long>(access)) + RootWord(root));
}

void UninstallKeyMap::Redirect(HKEY root, std::wstring prefix)
{
    (root == HKEY_CURRENT_USER ? m_userPrefix : m_machinePrefix) = std::move(prefix);
}

std::wstring UninstallKeyMap::MappedPath(HKEY root, const std::wstring& path) const
{
    // One branch is a temporary, so the whole expression yields a copy, which the reference keeps
    // alive until the function returns.
    const std::wstring& prefix =
        root == HKEY_CURRENT_USER ? m_userPrefix : (root == HKEY_LOCAL_MACHINE ? m_machinePrefix : std::wstring());
    return prefix.empty() ? path : prefix + L"\\" + path;
}

LONG UninstallKeyMap::Open(HKEY root, const std::wstring& path, REGSAM access, UniqueKey& key, DWORD options) const
{
    // Emptied first, so that a failed open does not leave the previous key in place.
    key.Reset();
    return RegOpenKeyExW(root, MappedPath(root, path).c_str(), options, access, key.Receive());
}

void UninstallKeyMap::ForEachKeyName(
    const std::function<void(HKEY root, REGSAM access, const std::wstring& name)>& visit) const
{
    ForEachKey([&](HKEY root, REGSAM access, HKEY, const std::wstring& name) { visit(root, access, name); });
}

LONG UninstallKeyMap::OpenCandidate(const RegKeyCandidate& candidate, UniqueKey& key) const
{
    if (candidate.Parent == nullptr)
        return Open(candidate.Root, candidate.KeyPath, candidate.Access, key);
    // The same key as its whole path names, in the same view: a path from the
    // root is walked again by the registry for every key, a name below the open
    // parent is not.
    key.Reset();
    // The parent was itself opened through the map, so the bare name already lies below any
    // redirection and needs no prefix.
    return RegOpenKeyExW(candidate.Parent, candidate.KeyName.c_str(), 0, candidate.Access, key.Receive());
}

void UninstallKeyMap::ForEachKey(
    const std::function<void(HKEY root, REGSAM access, HKEY parent, const std::wstring& name)>& visit) const
{
    // The order matters to FindCandidates, where the first of equal paths wins: machine before
    // user, and the 32-bit view before the 64-bit one.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    {
        for (REGSAM access : {kAccessView32, kAccessView64})
        {
            UniqueKey uninstall;
            if (Open(root, kUninstallKeyPath, access, uninstall) != ERROR_SUCCESS)
                continue;
            for (DWORD index = 0;; ++index)
            {
                wchar_t name[kKeyNameCapacity + 1] = {};
                // Set again for each name, because RegEnumKeyExW overwrites it with the length
                // found, without the terminator.
                DWORD length = kKeyNameCapacity + 1;
                const LONG result =
                    RegEnumKeyExW(uninstall.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
                if (result == ERROR_NO_MORE_ITEMS)
                    break;
                if (result != ERROR_SUCCESS)
                    continue;
                // The parent handle closes when this view's pass ends, so visit must not keep it.
                visit(root, access, uninstall.Get(), std::wstring(name, length));
            }
        }
    }
}

std::vector<RegKeyCandidate> UninstallKeyMap::FindCandidates(const std::function<bool(RegKeyCandidate&)>& accept) const
{
    std::vector<RegKeyCandidate> candidates;
    // The path holds neither root nor view, so a name found in the machine hive also shuts out the
    // same name in the user hive, and accept is not called for it.
    std::unordered_set<std::wstring> seen;
    ForEachKey([&](HKEY root, REGSAM access, HKEY parent, const std::wstring& name) {
        RegKeyCandidate candidate;
        candidate.Parent = parent;
        candidate.KeyName = name;
        candidate.KeyPath = std::wstring(kUninstallKeyPath) + L"\\" + candidate.KeyName;
        candidate.Root = root;
        candidate.Access = access;
        CrashHandlerTraceW(kTraceFunction, L"SU ### Found RegKey: %s", candidate.KeyPath.c_str());
        // A path refused in one view is not tried in the next: the user
        // hive's views are one key, and its other identity would slip
        // past the refusal (an ignore mark among them).
        const bool taken = seen.insert(Upper(candidate.KeyPath)).second && accept(candidate);
        // Cleared before the candidate is stored, since that handle is about to close;
        // OpenCandidate then takes the path instead.
        candidate.Parent = nullptr;
        if (taken)
            candidates.push_back(std::move(candidate));
    });
    return candidates;
}
} // namespace software
