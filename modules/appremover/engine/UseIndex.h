#pragma once
// The index a leftover search asks for every folder: does the folder hold,
// or is it, a path the machine still uses? Built once from the reading of
// what the machine uses; the paths are compared name by name on their text,
// for there may be a hundred thousand of them.
//
//   const UseIndex index(ReadMachineUse(keys));
//   if (const std::optional<UseIndex::Hit> hit = index.Held(folder, shortFolder)) ... hit->holder
#include "modules/appremover/engine/MachineUse.h"

#include <optional>
#include <string>
#include <vector>

namespace appremover
{
class UseIndex
{
  public:
    UseIndex() = default;
    // The program and counted paths of use (Windows' own folders are judged apart).
    explicit UseIndex(const MachineUse& use);

    struct Hit
    {
        std::wstring holder;
        std::wstring path; // as the index spells it: full, upper case
        UseKind kind = UseKind::Program;
    };

    // A path in use at or below the folder (canonical, ending in a backslash),
    // each of whose names may also be spelt in its 8.3 form (shortFolder: the
    // folder's short path, the long one where there is none). A program's
    // path is told before a counted one. None when the folder holds none.
    [[nodiscard]] std::optional<Hit> Held(const std::wstring& folder, const std::wstring& shortFolder) const;

    [[nodiscard]] size_t Size() const { return m_programs.size() + m_counted.size(); }

  private:
    struct Entry
    {
        std::wstring key; // the full spelling's names, upper case, each followed by a backslash
        uint32_t holder = 0;
    };

    [[nodiscard]] const Entry* Find(const std::vector<Entry>& entries,
                                    const std::vector<std::vector<std::wstring>>& levels) const;

    std::vector<std::wstring> m_holders;
    std::vector<Entry> m_programs; // sorted by key
    std::vector<Entry> m_counted;
};

// The key a path is indexed by ("C:\PROGRAM FILES\TOOL\"), empty for a path
// that is not absolute.
[[nodiscard]] std::wstring UseKey(const std::wstring& path);
} // namespace appremover
