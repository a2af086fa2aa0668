/*
 * Tells whether a folder is, or contains, a path in use, and who holds it. The constructor turns
 * each path into an uppercase key of names and sorts the keys, with programs and counted uses in
 * separate lists. Held splits the folder into names, and Find looks for a key beginning with them,
 * accepting the long or short form at each level.
 */
#include "modules/appremover/engine/UseIndex.h"

#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/software/ScanText.h"

#include <windows.h>

#include <algorithm>
#include <functional>

namespace appremover
{
namespace
{
// The names of a path, empty ones (a trailing or doubled backslash, a share's start) left out.
std::vector<std::wstring> Names(const std::wstring& path)
{
    std::vector<std::wstring> names;
    // A start equal to the size is still allowed and yields an empty name, which is dropped.
    // "C:\A\\B\" gives C:, A and B.
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::wstring UseKey(const std::wstring& path)
{
    const std::wstring spelling = paths::FullSpelling(path);
    if (spelling.empty())
        return {};
    std::wstring key;
    // Each name is closed by a backslash so that a prefix ends at a whole name: "C:\APP\" does not
    // match "C:\APPS\FOO\".
    for (const std::wstring& name : Names(software::Upper(spelling)))
        key += name + L"\\";
    return key;
}

UseIndex::UseIndex(const MachineUse& use) : m_holders(use.holders)
{
    for (const UsedPath& used : use.paths)
    {
        // Uses of the Windows kind are left out of both lists, so Held cannot report them.
        if (used.kind == UseKind::Windows)
            continue;
        std::wstring key = UseKey(used.path);
        if (!key.empty())
            (used.kind == UseKind::Program ? m_programs : m_counted).push_back({std::move(key), used.holder});
    }
    // The first reading of a path names its holder.
    for (std::vector<Entry>* entries : {&m_programs, &m_counted})
    {
        // The stable sort keeps equal keys in reading order and unique keeps the first of them; an
        // unstable sort could leave another holder. Find's binary search depends on this order.
        std::stable_sort(entries->begin(), entries->end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        entries->erase(std::unique(entries->begin(), entries->end(),
                                   [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                       entries->end());
        entries->shrink_to_fit();
    }
}

const UseIndex::Entry* UseIndex::Find(const std::vector<Entry>& entries,
                                      const std::vector<std::vector<std::wstring>>& levels) const
{
    // Every spelling of the folder, long or short name by name, as a prefix
    // of the sorted keys; a spelling no key begins with is not followed further.
    const std::function<const Entry*(size_t, const std::wstring&)> below = [&](size_t level,
                                                                               const std::wstring& prefix) {
        // Keys sharing a prefix stand together, and the first key not below the prefix starts that
        // group. If this one does not begin with the prefix, none does, so one comparison settles
        // the branch.
        const auto first =
            std::lower_bound(entries.begin(), entries.end(), prefix,
                             [](const Entry& entry, const std::wstring& key) { return entry.key < key; });
        if (first == entries.end() || !StartsWith(first->key, prefix))
            return static_cast<const Entry*>(nullptr);
        // With all names used up, the key is the folder itself or something below it: C:\APPS is
        // held by C:\APPS\FOO\APP.EXE\.
        if (level == levels.size())
            return &*first;
        for (const std::wstring& name : levels[level])
        {
            if (const Entry* found = below(level + 1, prefix + name + L"\\"))
                return found;
        }
        return static_cast<const Entry*>(nullptr);
    };
    // Without names the empty prefix would match the first key, so an empty folder is answered as
    // not held.
    return levels.empty() ? nullptr : below(0, L"");
}

std::optional<UseIndex::Hit> UseIndex::Held(const std::wstring& folder, const std::wstring& shortFolder) const
{
    const std::vector<std::wstring> longNames = Names(software::Upper(folder));
    std::vector<std::wstring> shortNames = Names(software::Upper(shortFolder));
    // An 8.3 form keeps every name; one that does not is no form of this folder.
    if (shortNames.size() != longNames.size())
        shortNames = longNames;
    std::vector<std::vector<std::wstring>> levels;
    for (size_t index = 0; index < longNames.size(); ++index)
    {
        // A name gets a second spelling only where the short form differs, for example PROGRAM
        // FILES and PROGRA~1, which spares searching the same branch twice.
        levels.push_back({longNames[index]});
        if (shortNames[index] != longNames[index])
            levels.back().push_back(shortNames[index]);
    }
    // A program's use is reported ahead of a counted one when the folder holds both.
    if (const Entry* entry = Find(m_programs, levels))
        return Hit{m_holders.at(entry->holder), entry->key, UseKind::Program};
    if (const Entry* entry = Find(m_counted, levels))
        return Hit{m_holders.at(entry->holder), entry->key, UseKind::Counted};
    return std::nullopt;
}
} // namespace appremover
