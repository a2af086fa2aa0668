#pragma once
// A list of texts, each with a 16-byte record: the registry cleaner's ignore
// list and its black and white lists. Kept in memory with a binary file form,
// SLW2 ("SLW2", entry count, then per entry: length with the zero, hash,
// record, UTF-16LE text with the zero).
//
// Life of a list:
//   Init(capacity, name)
//   Load(path, false)                 at start-up; a missing file leaves it empty
//   Add / FindNoCase / Match / Remove / SetRecord / Touch   from any thread
//   Save(path)                        at shut-down; merges what another process saved
#include "modules/common/regbackup/ChainedStringList.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace regscrub
{

// Ignore-list records use all four fields; list-file entries only flags
// (their match type in the low two bits).
struct ListRecord
{
    uint32_t day = 0;           // whole days since 1601-01-01 UTC of the last cleaning
    uint32_t cleanCount = 0;    // number of cleanings
    uint32_t bootSignature = 0; // low 32 bits of the boot signature at the last cleaning
    uint32_t flags = 0;         // 1: created by a cleaning
};
static_assert(sizeof(ListRecord) == 16);

constexpr uint32_t kCleanedFlag = 1;
constexpr uint32_t kMatchTypeMask = 3;

class RecordStringList
{
  public:
    static constexpr uint32_t kMaxTextChars = 0x8000; // a stored text with its zero stays below this
    static constexpr size_t kMaxNameChars = 63;
    static constexpr int kSaveFailed = -1;
    // Match's answer when the lock could not be had: nothing can be said.
    static constexpr int kLockFailed = -2;
    // A store file beyond this is not read: 100,000 entries of 300 characters fit.
    static constexpr size_t kMaxFileBytes = 64u * 1024u * 1024u;

    RecordStringList();
    ~RecordStringList();
    RecordStringList(const RecordStringList&) = delete;
    RecordStringList& operator=(const RecordStringList&) = delete;

    // capacity is the growth step of the entry arrays; false for an empty name.
    [[nodiscard]] bool Init(int capacity, const char* name);
    void Free();

    // Length with the zero; 0 for an empty text, a failed lock or no memory.
    int Add(const wchar_t* text, const ListRecord& record);
    // Index of the last entry with that text, or -1; copies the record when asked.
    [[nodiscard]] int FindExact(const wchar_t* text, ListRecord* record = nullptr);
    [[nodiscard]] int FindNoCase(const wchar_t* text, ListRecord* record = nullptr);
    // Index of the last list entry that matches the candidate by its match
    // type, -1 for none, kLockFailed when the lock could not be had.
    [[nodiscard]] int Match(const wchar_t* candidate, ListRecord* record = nullptr);
    void Remove(int index);
    void SetRecord(int index, const ListRecord& record);
    void Touch();

    // The entry's text (empty for a removed or unknown entry).
    [[nodiscard]] std::wstring GetText(int index);
    [[nodiscard]] ListRecord GetRecord(int index);
    // Entries including removed ones.
    [[nodiscard]] int GetEntryCount();
    [[nodiscard]] int GetLiveCount();
    [[nodiscard]] int GetChanges();
    [[nodiscard]] const std::string& GetName() const { return m_name; }

    // Entries added; with merge only texts the list does not hold yet.
    int Load(const wchar_t* path, bool merge);
    // Writes the live entries through a temporary file and a rename, after
    // merging what another process saved since the last load or save.
    // Returns the entries written; the entry count when nothing changed (file
    // kept); 0 when the list is empty (a list whose entries were all removed
    // deletes the file); kSaveFailed when writing failed (the old file stays).
    [[nodiscard]] int Save(const wchar_t* path);

  private:
    struct Entry
    {
        std::wstring text;
        int32_t hash = 0; // RemovedHash for a removed entry
        ListRecord record;
    };
    static constexpr int32_t kRemovedHash = -1;

    class Guard;

  public:
    // Keeps the list locked for a batch of operations of one thread; the
    // other threads wait for it (and give up after about five seconds).
    class Hold
    {
      public:
        explicit Hold(RecordStringList& list);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        [[nodiscard]] bool Held() const;

      private:
        std::unique_ptr<Guard> m_guard;
    };

  private:
    bool AddLocked(const wchar_t* text, size_t length, const ListRecord& record);
    int FindLocked(const wchar_t* text, bool noCase, ListRecord* record) const;
    int LoadLocked(const wchar_t* path, bool merge);
    int LiveCountLocked() const;
    bool WriteFileLocked(const wchar_t* path, int liveCount);
    [[nodiscard]] bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(m_entries.size()); }

    std::string m_name;
    int m_capacityStep = 0;
    std::vector<Entry> m_entries;
    int m_changes = 0;
    FILETIME m_fileTime{};
    CRITICAL_SECTION m_lock{};
};

} // namespace regscrub
