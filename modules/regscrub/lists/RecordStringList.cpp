/*
 * Keeps texts with a small record each in memory, finds them exactly, without case or by wildcard,
 * and stores them in a binary file shared with other processes. The public operations take m_lock
 * through Guard and hand the work to the methods ending in Locked, which expect the lock to be
 * held already. A removed entry stays as a marked slot, so the indexes handed out keep their
 * meaning until Init or Free. m_changes decides whether Save writes at all, and m_fileTime tells
 * it whether the file was written by someone else since the last load or save. Init comes first,
 * then Load, the edits and Save.
 */
#include "modules/regscrub/lists/RecordStringList.h"
#include "platform/DataFolderDoor.h"

#include "modules/common/regtools/TextRoutines.h"

#include "foundation/paths/FileReplace.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <unordered_set>

namespace regscrub
{
namespace
{

constexpr char kMagic[4] = {'S', 'L', 'W', '2'};
// The four magic bytes, then the number of entries as 32 bits.
constexpr size_t kHeaderBytes = 8;
// Character count at offset 0, hash at 4 and the record from 8 on, which leaves ListRecord 16
// bytes; it is copied as raw bytes, so changing its layout changes the file format.
constexpr size_t kEntryHeaderBytes = 24;
constexpr int kLockTries = 5000;
constexpr int kOpenTries = 100;
constexpr DWORD kOpenRetrySleepMs = 10;
constexpr int kDefaultCapacityStep = 64;

// Another process may hold the file for a moment; a missing file or folder
// will not appear by waiting.
HANDLE OpenListFile(const wchar_t* path, DWORD access, DWORD disposition)
{
    // Up to 100 tries with 10 ms between them, so a busy file costs about a second, during which
    // the calling operation keeps the list locked.
    for (int attempt = 0; attempt < kOpenTries; ++attempt)
    {
        // The lists lie below the shared data folder: through the door.
        UniqueFileHandle file = OpenDataFile(path, access, 0, disposition, HeldChain::kOpen);
        if (file)
        {
            return file.Release();
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION)
        {
            break;
        }
        Sleep(kOpenRetrySleepMs);
    }
    return INVALID_HANDLE_VALUE;
}

bool LastWriteTime(const wchar_t* path, FILETIME& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
    {
        return false;
    }
    time = data.ftLastWriteTime;
    return true;
}

bool SameTime(const FILETIME& first, const FILETIME& second)
{
    return first.dwLowDateTime == second.dwLowDateTime && first.dwHighDateTime == second.dwHighDateTime;
}

// Type 2: the entry ends with "*" and the candidate, at least as long as
// the entry, begins with what comes before it.
bool MatchesEntry(const wchar_t* candidate, size_t candidateLength, const std::wstring& entry, uint32_t type)
{
    switch (type & kMatchTypeMask)
    {
    case 0:
        return entry == candidate;
    case 1:
        return entry.size() == candidateLength &&
               CompareStringOrdinal(entry.c_str(), static_cast<int>(entry.size()), candidate,
                                    static_cast<int>(candidateLength), TRUE) == CSTR_EQUAL;
    case 2:
        return candidateLength >= entry.size() && regtools::ComparePrefixWildcard(candidate, entry.c_str()) == 0;
    default:
        // An entry that starts with two asterisks matches any candidate, whatever follows them and
        // however short the candidate is.
        if (entry.compare(0, 2, L"**") == 0)
        {
            return true;
        }
        return candidateLength >= entry.size() && regtools::MatchWildcard(candidate, entry.c_str()) == 0;
    }
}

} // namespace

// The lock of every operation: an operation that cannot have it within
// about five seconds gives up with its failure value.
class RecordStringList::Guard
{
  public:
    explicit Guard(CRITICAL_SECTION& lock) : m_lock(lock)
    {
        for (int attempt = 0; attempt < kLockTries; ++attempt)
        {
            if (TryEnterCriticalSection(&m_lock))
            {
                m_held = true;
                return;
            }
            Sleep(1);
        }
    }
    ~Guard()
    {
        // Leaving a critical section this thread did not enter would corrupt its state, so a guard
        // that timed out leaves nothing.
        if (m_held)
        {
            LeaveCriticalSection(&m_lock);
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    [[nodiscard]] bool Held() const { return m_held; }

  private:
    CRITICAL_SECTION& m_lock;
    bool m_held = false;
};

// Keeps the lock across several calls. A critical section can be entered again by the thread that
// owns it, so the holder can go on calling the list's methods while other threads wait. The caller
// has to check Held, as the wait can time out here too.
RecordStringList::Hold::Hold(RecordStringList& list) : m_guard(std::make_unique<Guard>(list.m_lock)) {}

// Defined here because deleting through the unique_ptr needs the complete Guard type.
RecordStringList::Hold::~Hold() = default;

bool RecordStringList::Hold::Held() const
{
    return m_guard->Held();
}

RecordStringList::RecordStringList()
{
    InitializeCriticalSection(&m_lock);
}

RecordStringList::~RecordStringList()
{
    // No Hold may outlive the list and no other thread may still be using it: the lock is gone
    // after this.
    DeleteCriticalSection(&m_lock);
}

bool RecordStringList::Init(int capacity, const char* name)
{
    if (!name || !*name)
    {
        return false;
    }
    Guard guard(m_lock);
    if (!guard.Held())
    {
        return false;
    }
    m_name.assign(name, strnlen(name, kMaxNameChars));
    m_capacityStep = capacity > 0 ? capacity : kDefaultCapacityStep;
    m_entries.clear();
    m_entries.reserve(static_cast<size_t>(m_capacityStep));
    m_changes = 0;
    // A zero time equals no real file's time, so a Save without a Load before it merges a file
    // that already exists instead of overwriting it.
    m_fileTime = {};
    return true;
}

void RecordStringList::Free()
{
    Guard guard(m_lock);
    if (guard.Held())
    {
        // Swapping with an empty vector gives the memory back, which clear would not do.
        std::vector<Entry>().swap(m_entries);
        // With no entries and no changes, a later Save returns at once and leaves the file alone;
        // a pending change would make it delete the file.
        m_changes = 0;
    }
}

bool RecordStringList::AddLocked(const wchar_t* text, size_t length, const ListRecord& record)
{
    try
    {
        if (m_entries.size() == m_entries.capacity())
        {
            // Grown by half at least, so that a list of N entries is copied a
            // few times in all, not N / step times.
            const size_t step = static_cast<size_t>(m_capacityStep > 0 ? m_capacityStep : 1);
            // With a step of 64, a full list of 100 entries grows by 64 and one of 1000 by 500.
            m_entries.reserve(m_entries.size() + std::max(step, m_entries.size() / 2));
        }
        Entry entry;
        entry.text.assign(text, length);
        entry.hash = HashListText(entry.text.c_str());
        entry.record = record;
        m_entries.push_back(std::move(entry));
        // Counted only after the entry is in, so running out of memory leaves both the list and
        // the count as they were.
        ++m_changes;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

int RecordStringList::Add(const wchar_t* text, const ListRecord& record)
{
    if (!text || !*text)
    {
        return 0;
    }
    const size_t length = wcsnlen(text, kMaxTextChars);
    if (length >= kMaxTextChars)
    {
        return 0;
    }
    Guard guard(m_lock);
    if (!guard.Held() || !AddLocked(text, length, record))
    {
        return 0;
    }
    // The length with its ending zero, so success is never 0: a text of three characters gives 4.
    return static_cast<int>(length + 1);
}

int RecordStringList::FindLocked(const wchar_t* text, bool noCase, ListRecord* record) const
{
    const int32_t hash = HashListText(text);
    const size_t length = wcslen(text);
    // Runs from the newest entry back, so among equal texts the one added last is found.
    for (int index = static_cast<int>(m_entries.size()) - 1; index >= 0; --index)
    {
        const Entry& entry = m_entries[static_cast<size_t>(index)];
        // The hash is compared first in both modes, so HashListText has to give the same value to
        // texts that differ only in case, or a search without case would miss them.
        if (entry.hash != hash || entry.text.size() != length)
        {
            continue;
        }
        const bool equal = noCase ? CompareStringOrdinal(entry.text.c_str(), static_cast<int>(length), text,
                                                         static_cast<int>(length), TRUE) == CSTR_EQUAL
                                  : entry.text == text;
        if (equal)
        {
            if (record)
            {
                *record = entry.record;
            }
            return index;
        }
    }
    return -1;
}

int RecordStringList::FindExact(const wchar_t* text, ListRecord* record)
{
    Guard guard(m_lock);
    return guard.Held() && text ? FindLocked(text, false, record) : -1;
}

int RecordStringList::FindNoCase(const wchar_t* text, ListRecord* record)
{
    Guard guard(m_lock);
    // A lock that timed out looks like a text that is not in the list; Match is the lookup that
    // tells the two apart.
    return guard.Held() && text ? FindLocked(text, true, record) : -1;
}

int RecordStringList::Match(const wchar_t* candidate, ListRecord* record)
{
    if (!candidate)
    {
        return -1;
    }
    Guard guard(m_lock);
    if (!guard.Held())
    {
        return kLockFailed;
    }
    const size_t length = wcslen(candidate);
    // No hash can narrow this search, because a wildcard entry's hash says nothing about the
    // candidate; each live entry is compared, newest first.
    for (int index = static_cast<int>(m_entries.size()) - 1; index >= 0; --index)
    {
        const Entry& entry = m_entries[static_cast<size_t>(index)];
        if (entry.hash != kRemovedHash && MatchesEntry(candidate, length, entry.text, entry.record.flags))
        {
            if (record)
            {
                *record = entry.record;
            }
            return index;
        }
    }
    return -1;
}

void RecordStringList::Remove(int index)
{
    Guard guard(m_lock);
    if (guard.Held() && ValidIndex(index))
    {
        Entry& entry = m_entries[static_cast<size_t>(index)];
        // The slot and its length stay, since erasing it would shift the entries behind it and
        // make indexes held by callers point at others. The marked hash keeps it out of Match, the
        // live count and the file.
        std::fill(entry.text.begin(), entry.text.end(), L'\0');
        entry.hash = kRemovedHash;
        entry.record = {};
        ++m_changes;
    }
}

void RecordStringList::SetRecord(int index, const ListRecord& record)
{
    Guard guard(m_lock);
    if (guard.Held() && ValidIndex(index))
    {
        // Not counted as a change; a caller that wants the record saved calls Touch afterwards.
        m_entries[static_cast<size_t>(index)].record = record;
    }
}

void RecordStringList::Touch()
{
    Guard guard(m_lock);
    if (guard.Held())
    {
        ++m_changes;
    }
}

std::wstring RecordStringList::GetText(int index)
{
    Guard guard(m_lock);
    if (!guard.Held() || !ValidIndex(index) || m_entries[static_cast<size_t>(index)].hash == kRemovedHash)
    {
        return {};
    }
    // Returned as a copy, so it stays usable after the lock is released and the list changes.
    return m_entries[static_cast<size_t>(index)].text;
}

ListRecord RecordStringList::GetRecord(int index)
{
    Guard guard(m_lock);
    return guard.Held() && ValidIndex(index) ? m_entries[static_cast<size_t>(index)].record : ListRecord{};
}

int RecordStringList::GetEntryCount()
{
    Guard guard(m_lock);
    // Includes the slots of removed entries, so it is the bound for indexes; GetLiveCount gives
    // the entries that still count.
    return guard.Held() ? static_cast<int>(m_entries.size()) : 0;
}

int RecordStringList::LiveCountLocked() const
{
    int live = 0;
    for (const Entry& entry : m_entries)
    {
        live += entry.hash != kRemovedHash ? 1 : 0;
    }
    return live;
}

int RecordStringList::GetLiveCount()
{
    Guard guard(m_lock);
    return guard.Held() ? LiveCountLocked() : 0;
}

int RecordStringList::GetChanges()
{
    Guard guard(m_lock);
    return guard.Held() ? m_changes : 0;
}

int RecordStringList::Load(const wchar_t* path, bool merge)
{
    Guard guard(m_lock);
    return guard.Held() && path ? LoadLocked(path, merge) : 0;
}

int RecordStringList::LoadLocked(const wchar_t* path, bool merge)
{
    // Remembered because AddLocked counts each loaded entry as a change. Two unsaved changes and
    // three loaded entries give five, while a load into an unchanged list ends at zero.
    const bool unchanged = m_changes == 0;
    UniqueFileHandle file(OpenListFile(path, GENERIC_READ, OPEN_EXISTING));
    if (!file)
    {
        return 0;
    }
    // Read whole: entry by entry it was two calls into the system for each.
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.Get(), &fileSize))
    {
        return 0;
    }
    // Checked before the size is used for the allocation and narrowed to a DWORD for ReadFile.
    if (fileSize.QuadPart > static_cast<LONGLONG>(kMaxFileBytes))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Lists: %hs store of %lld bytes is over the limit of %u and not read",
                           m_name.c_str(), fileSize.QuadPart, static_cast<unsigned>(kMaxFileBytes));
        return 0;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(fileSize.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
    {
        return 0;
    }
    // The read can return fewer bytes than the size announced, so parsing is limited to what
    // arrived.
    bytes.resize(read);
    size_t cursor = 0;
    const auto take = [&](void* buffer, size_t count) {
        // The cursor never passes the end, so the subtraction cannot wrap, as adding a huge count
        // to the cursor could. A short read moves the cursor to the end, and a later take finds
        // nothing either.
        if (count > bytes.size() - cursor)
        {
            cursor = bytes.size();
            return false;
        }
        std::memcpy(buffer, bytes.data() + cursor, count);
        cursor += count;
        return true;
    };
    unsigned char header[kHeaderBytes] = {};
    if (!take(header, kHeaderBytes) || std::memcmp(header, kMagic, sizeof(kMagic)) != 0)
    {
        return 0;
    }
    FILETIME written{};
    // Taken from the open handle, so it belongs to the bytes just read and not to a file put in
    // its place since.
    if (GetFileTime(file.Get(), nullptr, nullptr, &written))
    {
        m_fileTime = written;
    }
    uint32_t announced = 0;
    std::memcpy(&announced, header + 4, sizeof(announced));
    int added = 0;
    std::vector<wchar_t> text;
    // A merge keeps what the list holds; the texts are looked up in a set,
    // not by a pass over the list for every entry of the file.
    std::unordered_set<std::wstring> held;
    if (merge)
    {
        for (const Entry& entry : m_entries)
        {
            if (entry.hash != kRemovedHash)
            {
                held.insert(entry.text);
            }
        }
    }
    // The announced number is only an upper limit: a file cut short ends the loop at the first
    // incomplete entry, and the entries before it are kept.
    for (uint32_t entry = 0; entry < announced; ++entry)
    {
        unsigned char entryHeader[kEntryHeaderBytes] = {};
        if (!take(entryHeader, kEntryHeaderBytes))
        {
            break; // nothing more can follow a short read
        }
        uint32_t chars = 0;
        std::memcpy(&chars, entryHeader, sizeof(chars));
        if (chars == 0)
        {
            continue;
        }
        if (chars >= kMaxTextChars)
        {
            // Refused, but stepped over so the entries behind it still load.
            const size_t skip = static_cast<size_t>(chars) * sizeof(wchar_t);
            cursor = skip > bytes.size() - cursor ? bytes.size() : cursor + skip;
            continue;
        }
        text.assign(chars, L'\0');
        if (!take(text.data(), chars * sizeof(wchar_t)))
        {
            break;
        }
        // The stored count includes the ending zero, so AB is stored with 3 and comes back with
        // length 2. A text that starts with a zero is empty and is passed over.
        const size_t length = wcsnlen(text.data(), chars);
        if (length == 0)
        {
            continue;
        }
        const std::wstring entryText(text.data(), length);
        // The insert also records the new text, so a merge takes a text that occurs twice in the
        // file only once. The comparison is by exact case.
        if (merge && !held.insert(entryText).second)
        {
            continue;
        }
        ListRecord record;
        std::memcpy(&record, entryHeader + 8, sizeof(record));
        // The stored hash is not used; AddLocked works it out again from the text.
        if (AddLocked(entryText.c_str(), length, record))
        {
            ++added;
        }
    }
    if (unchanged)
    {
        m_changes = 0; // a load is no change
    }
    return added;
}

// liveCount has to be the number of entries without the removed mark, because it goes into the
// header and a load reads no more entries than that.
bool RecordStringList::WriteFileLocked(const wchar_t* path, int liveCount)
{
    std::string bytes(kHeaderBytes, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof(kMagic));
    const uint32_t count = static_cast<uint32_t>(liveCount);
    std::memcpy(bytes.data() + 4, &count, sizeof(count));
    for (const Entry& entry : m_entries)
    {
        if (entry.hash == kRemovedHash)
        {
            continue;
        }
        char entryHeader[kEntryHeaderBytes] = {};
        // One entry with the text AB has 3 characters with its zero, so it takes 24 + 6 bytes and
        // the whole file 38.
        const uint32_t chars = static_cast<uint32_t>(entry.text.size() + 1);
        std::memcpy(entryHeader, &chars, sizeof(chars));
        std::memcpy(entryHeader + 4, &entry.hash, sizeof(entry.hash));
        std::memcpy(entryHeader + 8, &entry.record, sizeof(entry.record));
        bytes.append(entryHeader, kEntryHeaderBytes);
        bytes.append(reinterpret_cast<const char*>(entry.text.c_str()), chars * sizeof(wchar_t));
    }
    // The list may lie where others can plant a link: one writer, which never writes through one.
    if (!ReplaceFileContents(CString(path), bytes))
    {
        return false;
    }
    FILETIME written{};
    // The new time is remembered so that the next Save does not take this write for another
    // process's and merge the file again.
    if (LastWriteTime(path, written))
    {
        m_fileTime = written;
    }
    return true;
}

int RecordStringList::Save(const wchar_t* path)
{
    Guard guard(m_lock);
    if (!guard.Held() || !path)
    {
        return kSaveFailed;
    }
    // A list that was never filled must not reach the live count below, where an empty list
    // deletes the file.
    if (m_entries.empty() && m_changes == 0)
    {
        return 0;
    }
    if (m_changes == 0)
    {
        return static_cast<int>(m_entries.size());
    }
    FILETIME onDisk{};
    if (LastWriteTime(path, onDisk) && !SameTime(onDisk, m_fileTime))
    {
        // Entries already held here keep their own record, and only texts missing from the list
        // are added. The pending changes stay counted, so the write below still follows.
        LoadLocked(path, true); // another process saved meanwhile: keep its entries
    }
    const int live = LiveCountLocked();
    if (live == 0)
    {
        // Truly empty, also after the merge: no file is the empty list.
        DeleteFileW(path);
        m_changes = 0;
        return 0;
    }
    if (!WriteFileLocked(path, live))
    {
        // The change count is kept, so a later Save tries again.
        return kSaveFailed;
    }
    m_changes = 0;
    return live;
}

} // namespace regscrub
