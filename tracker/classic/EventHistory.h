#pragma once
// How often each event key was counted, across runs and processes. The file
// statbeacon.xml in the data folder holds one element per key with its count;
// a legacy statbeacon.dat (INI: [HISTORY] COUNT, FP<i>, C<i>) is taken over
// once and deleted. Counts of this run are merged into the file at Save, after
// reading it again, so two processes that each count a key leave 2.
//
// A file that cannot be read is set aside as statbeacon.xml.corrupt at the
// next save (with a trace line), never overwritten unread. Both files load in
// time linear in their size: the legacy file's COUNT is only an upper bound
// of the indexes read, never a number of reads.
#include "platform/CriticalSection.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tracker
{
class EventHistory
{
  public:
    // The data folder, ending in a backslash.
    explicit EventHistory(std::wstring folder);

    void Load();
    // Counts one more occurrence: the value the event takes, 2b + 1 for a key
    // counted b times before (so the values of a key sum to a square).
    long long Count(const std::wstring& key);
    // Takes back this run's last Count of the key (its request was not sent).
    void Uncount(const std::wstring& key);
    // Merges this run's counts into the file; nothing when there are none.
    void Save();

    // The count the history holds for a key now; 0 when unknown.
    long long CountOf(const std::wstring& key);

  private:
    // Counts by key in the order the keys came, each found at once.
    class Counts
    {
      public:
        [[nodiscard]] long long* Find(const std::wstring& key);
        // Adds to the key's count, or appends the key with the value.
        void Add(const std::wstring& key, long long value);
        void Clear();
        [[nodiscard]] const std::vector<std::pair<std::wstring, long long>>& Entries() const { return m_entries; }

      private:
        std::vector<std::pair<std::wstring, long long>> m_entries;
        std::unordered_map<std::wstring, size_t> m_index;
    };
    void LoadLocked();
    void LoadLegacy(const std::wstring& path);
    // The history to the file, whole or not at all.
    bool WriteLocked();
    void LoadXml(const std::wstring& path);

    std::wstring m_folder;
    CCriticalSection m_lock;
    Counts m_history;
    Counts m_run;
    bool m_unreadable = false;
};
} // namespace tracker
