#pragma once
// The programs the user ticked, in the order of the ticks. The queue holds
// copies keyed by ProductKey, never pointers into the database's list: a
// rebuild of that list meanwhile cannot make a tick run another program.
// Not locked: the engine guards it.
#include "modules/common/software/SoftwareProductRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace appremover
{
class UninstallQueue
{
  public:
    // False for an entry without a key, or one whose key is queued already.
    bool Enqueue(const software::UninstallEntry& entry);
    // Removes the entry with this key, if queued.
    void Dequeue(const std::wstring& productKey);
    void Clear() { m_entries.clear(); }

    [[nodiscard]] int Count() const { return static_cast<int>(m_entries.size()); }
    // In single mode every queued program runs its interactive uninstaller.
    [[nodiscard]] int CountManual(bool singleMode) const;
    [[nodiscard]] int CountQuiet(bool singleMode) const;
    [[nodiscard]] std::wstring FirstName() const;
    [[nodiscard]] std::wstring NextQuietName() const;

    // Takes the first entry that can run quietly out of the queue.
    std::optional<software::UninstallEntry> TakeFirstQuiet();
    // Takes the first entry, whatever it can do.
    std::optional<software::UninstallEntry> TakeFirst();

  private:
    std::vector<software::UninstallEntry> m_entries;
};
} // namespace appremover
