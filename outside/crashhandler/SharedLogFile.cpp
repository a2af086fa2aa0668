#include "outside/crashhandler/SharedLogFile.h"

#include "outside/crashhandler/AccountObjects.h"
#include "platform/DataFolderDoor.h"

#include <atomic>
#include <cstddef>
#include <cwctype>

// Mapped by every process that writes the file; made zeroed by the first.
struct SharedLogFile::SharedState
{
    // The file's generation (the top 16 bits: one more at each roll-over) and
    // the offset its next line starts at, changed together by one exchange.
    volatile LONG64 place;
    // The tick count before which a roll-over that failed is not tried again.
    volatile LONG64 retryTick;
    volatile LONG ready;   // place was taken from the size of the file
    volatile LONG stalled; // the file is full and could not move aside (said once)
};

namespace
{
constexpr int kGenerationShift = 48;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kGenerationShift) - 1;
constexpr DWORD kRollOverWaitMs = 2000;
// A roll-over that failed is tried again at most this often; the lines between
// are left out without a lock or a call to the system. Short, since most
// readers that hold the file without delete sharing let it go at once.
constexpr ULONGLONG kRetryMs = 200;
// A file that could not be opened is tried again at most this often.
constexpr ULONGLONG kReopenMs = 1000;
// Roll-overs and follows one line goes through before it is left out.
constexpr int kMaxSteps = 16;
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t kObjectNameChars = 96;
// How far the places the writers took may run ahead of what they have written yet.
constexpr uint64_t kInFlightBytes = 1u << 20;

uint64_t SizeOf(HANDLE file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

uint16_t GenerationOf(LONG64 place)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(place) >> kGenerationShift);
}

uint64_t OffsetOf(LONG64 place)
{
    return static_cast<uint64_t>(place) & kOffsetMask;
}

LONG64 Place(uint16_t generation, uint64_t offset)
{
    return static_cast<LONG64>((static_cast<uint64_t>(generation) << kGenerationShift) | (offset & kOffsetMask));
}

LONG64 Load(volatile LONG64* value)
{
#ifdef _WIN64
    return *value; // an aligned 8-byte read is whole
#else
    return InterlockedCompareExchange64(value, 0, 0);
#endif
}

// The processes of one file must find one section and one mutex however each
// spells the path (short or long names, another case): both are named after
// the identity of the folder and the upper-cased name of the file. Empty when
// the folder cannot be opened.
std::wstring ObjectName(const std::wstring& path, const wchar_t* kind)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    const UniqueFileHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kSharing, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION identity{};
    if (!handle || !GetFileInformationByHandle(handle.Get(), &identity))
        return {};
    uint32_t hash = 2166136261u; // FNV-1a
    for (size_t i = slash == std::wstring::npos ? 0 : slash + 1; i < path.size(); ++i)
    {
        hash ^= static_cast<uint32_t>(towupper(path[i]));
        hash *= 16777619u;
    }
    wchar_t name[kObjectNameChars];
    _snwprintf(name, kObjectNameChars, L"Local\\AltivoLog%ls-%08lX-%08lX%08lX-%08X", kind,
               static_cast<unsigned long>(identity.dwVolumeSerialNumber),
               static_cast<unsigned long>(identity.nFileIndexHigh), static_cast<unsigned long>(identity.nFileIndexLow),
               hash);
    name[kObjectNameChars - 1] = L'\0';
    return name;
}

// The roll-over lock between processes for one scope; a process alone has none to take.
class RollLock
{
  public:
    RollLock(HANDLE mutex, DWORD waitMs) : m_mutex(mutex)
    {
        if (mutex == nullptr)
        {
            m_owned = true;
            return;
        }
        const DWORD wait = WaitForSingleObject(mutex, waitMs);
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; // an abandoned one: its owner died
        m_release = m_owned;
    }
    ~RollLock()
    {
        if (m_release)
            ReleaseMutex(m_mutex);
    }
    RollLock(const RollLock&) = delete;
    RollLock& operator=(const RollLock&) = delete;

    [[nodiscard]] bool Owned() const { return m_owned; }

  private:
    HANDLE m_mutex;
    bool m_owned = false;
    bool m_release = false;
};
} // namespace

std::wstring SharedLogFile::SectionName(const std::wstring& path)
{
    return ObjectName(path, L"Place");
}

std::wstring SharedLogFile::MutexName(const std::wstring& path)
{
    return ObjectName(path, L"Roll");
}

SharedLogFile::SharedLogFile(std::wstring path, uint64_t capBytes, NoticeFormat notice)
    : m_path(std::move(path)), m_cap(capBytes), m_notice(notice)
{
    // 32-bit and 64-bit processes map one section: its layout is the same for both.
    static_assert(offsetof(SharedState, retryTick) == 8 && offsetof(SharedState, ready) == 16 &&
                  sizeof(SharedState) == 24);
}

SharedLogFile::~SharedLogFile()
{
    if (m_shared)
        UnmapViewOfFile(m_shared);
}

bool SharedLogFile::Append(const std::string& line)
{
    if (line.empty())
        return true;
    // No folder of its own (one behind a link): nothing is written.
    if (m_path.empty())
        return false;
    if (!m_alone.load(std::memory_order_acquire))
    {
        Outcome outcome = Outcome::kSilenced;
        {
            const std::shared_lock<std::shared_mutex> mode(m_mode);
            if (!m_alone.load(std::memory_order_acquire))
                outcome = AppendShared(line);
        }
        if (outcome != Outcome::kSilenced)
            return outcome == Outcome::kWritten;
        GoAlone();
    }
    return AppendAlone(line);
}

SharedLogFile::Outcome SharedLogFile::AppendShared(const std::string& line)
{
    const uint64_t size = line.size();
    bool silenced = false;
    OpenedPtr opened = Current(silenced);
    if (m_alone.load(std::memory_order_acquire))
        return Outcome::kSilenced; // names made by another: alone from the start
    for (int step = 0; opened && step < kMaxSteps; ++step)
    {
        const LONG64 seen = Load(&m_shared->place);
        if (GenerationOf(seen) != opened->generation)
        {
            opened = Follow(opened->generation, silenced);
            continue;
        }
        const uint64_t end = OffsetOf(seen);
        // Past twice the cap only a line longer than the cap goes, and never
        // far past the file's end: a place out there another process wrote,
        // not a writer of the log.
        if (m_cap > 0 && end > 2 * m_cap && end > SizeOf(opened->file.Get()) + 2 * m_cap + kInFlightBytes)
            return Outcome::kSilenced;
        if (m_cap > 0 && end > 0 && end + size > m_cap)
        {
            if (Tampered())
                return Outcome::kSilenced;
            if (Stalled())
                return Outcome::kLeftOut;
            opened = RollOver(opened->generation, silenced);
            continue;
        }
        // The bytes from end on are this line's alone once the exchange holds.
        if (InterlockedCompareExchange64(&m_shared->place, Place(opened->generation, end + size), seen) == seen)
            return WriteAt(*opened, end, line) ? Outcome::kWritten : Outcome::kLeftOut;
    }
    // A mutex nobody lets go of, or a state that keeps moving under every line:
    // the line is not left out for that, it goes on alone.
    return silenced || opened ? Outcome::kSilenced : Outcome::kLeftOut;
}

SharedLogFile::OpenedPtr SharedLogFile::Current(bool& silenced)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened || GetTickCount64() < m_nextOpenTick)
        return m_opened;
    bool opened = false;
    if (!m_state)
        ShareOrGoAlone();
    if (m_state && m_alone.load(std::memory_order_relaxed))
    {
        opened = OpenLocked();
    }
    else if (m_state)
    {
        const RollLock named(m_mutex.Get(), kRollOverWaitMs);
        silenced = !named.Owned();
        opened = named.Owned() && OpenLocked();
    }
    if (!opened)
    {
        m_nextOpenTick = GetTickCount64() + kReopenMs;
        return m_opened;
    }
    return m_opened;
}

void SharedLogFile::ShareOrGoAlone()
{
    const std::wstring sectionName = SectionName(m_path);
    const std::wstring mutexName = MutexName(m_path);
    if (sectionName.empty() || mutexName.empty())
        return; // no folder yet: the next try names them
    const AccountObjects own;
    m_section.Reset(own.Section(sectionName, sizeof(SharedState)));
    m_mutex.Reset(own.Mutex(mutexName));
    if (m_section && m_mutex)
        m_shared = static_cast<SharedState*>(
            MapViewOfFile(m_section.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedState)));
    if (m_shared)
    {
        m_state = m_shared;
        return;
    }
    // Someone else holds a name, or it cannot be made: lines go on all the same.
    m_section.Reset();
    m_mutex.Reset();
    m_ownState.reset(new SharedState());
    m_state = m_ownState.get();
    m_aloneWhy = L"The shared state of the log " + m_path +
                 L" was made by another account or a sandbox: this process appends to it on its own";
    m_alone.store(true, std::memory_order_release);
}

void SharedLogFile::GoAlone()
{
    // No line goes through the section any more once this holds.
    const std::unique_lock<std::shared_mutex> mode(m_mode);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_alone.load(std::memory_order_relaxed))
        return;
    m_ownState.reset(new SharedState());
    m_state = m_ownState.get();
    m_mutex.Reset();
    // The opening was made for writing at places the section gave: reopened for appending.
    m_opened.reset();
    m_nextOpenTick = 0;
    m_aloneWhy = L"Another process kept the roll-over lock of the log " + m_path +
                 L" or changed its shared state: this process appends to it on its own";
    m_alone.store(true, std::memory_order_release);
}

bool SharedLogFile::AppendAlone(const std::string& text)
{
    bool silenced = false;
    OpenedPtr opened = Current(silenced);
    if (!opened)
        return false;
    // The first line on its own goes with the notice that says why, under the
    // same cap as any line.
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_saidAlone)
        {
            m_saidAlone = true;
            line = m_notice(m_aloneWhy);
        }
    }
    line += text;
    for (int step = 0; opened && step < kMaxSteps; ++step)
    {
        // Kept until both locks of this round are let go, whatever opening the round moves on to.
        const OpenedPtr current = opened;
        const std::lock_guard<std::mutex> writing(current->writing);
        // Every process alone appends and rolls over under this lock of the
        // file; one kept past the bounded wait costs the order of lines, never a line.
        const AppendLock between(current->file.Get());
        if (!StillAtPath(*current))
        {
            // Another process rolled over (or the file went): the one at the path now.
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_opened == current && !OpenLocked())
                return false;
            opened = m_opened;
            continue;
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(current->file.Get(), &size))
            return false;
        const uint64_t end = static_cast<uint64_t>(size.QuadPart);
        if (m_cap > 0 && end > 0 && end + line.size() > m_cap && between.Owned())
        {
            if (Stalled())
                return false;
            opened = RollOverAlone(current);
            continue;
        }
        DWORD written = 0;
        return WriteFile(current->file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size();
    }
    return false;
}

bool SharedLogFile::StillAtPath(const Opened& opened) const
{
    const UniqueFileHandle atPath(CreateFileW(m_path.c_str(), FILE_READ_ATTRIBUTES, kSharing, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION there{};
    return atPath && GetFileInformationByHandle(opened.file.Get(), &mine) &&
           GetFileInformationByHandle(atPath.Get(), &there) &&
           mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber && mine.nFileIndexHigh == there.nFileIndexHigh &&
           mine.nFileIndexLow == there.nFileIndexLow;
}

UniqueFileHandle SharedLogFile::OpenFile() const
{
    // Write access, not append access: each line is written at the offset it
    // took, which is the end of the file for every process alike. A process
    // alone appends, so that it never writes over the lines of another, and
    // reads too, which the byte-range lock wants.
    const size_t slash = m_path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return UniqueFileHandle();
    // The trace log cannot trace its own refusal.
    HeldChain chain(HeldChain::kSilent);
    if (!chain.Hold(m_path.substr(0, slash + 1), HeldChain::kOpen))
        return UniqueFileHandle();
    const DWORD access = m_alone.load(std::memory_order_relaxed) ? FILE_APPEND_DATA | FILE_READ_DATA : FILE_WRITE_DATA;
    return chain.Open(m_path.substr(slash + 1), access, kSharing, OPEN_ALWAYS);
}

bool SharedLogFile::OpenLocked()
{
    UniqueFileHandle file = OpenFile();
    if (!file)
        return false;
    if (!m_state->ready)
    {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.Get(), &size))
            return false;
        InterlockedExchange64(&m_state->place, Place(0, static_cast<uint64_t>(size.QuadPart)));
        InterlockedExchange(&m_state->ready, 1);
    }
    auto opened = std::make_shared<Opened>();
    opened->file = std::move(file);
    opened->generation = GenerationOf(Load(&m_state->place));
    m_opened = std::move(opened);
    return true;
}

SharedLogFile::OpenedPtr SharedLogFile::Follow(uint16_t generation, bool& silenced)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened->generation != generation)
        return m_opened; // another thread followed first
    // Under the mutex no roll-over runs, so the file at the path is the one of
    // the generation the section names.
    const RollLock named(m_mutex.Get(), kRollOverWaitMs);
    silenced = !named.Owned();
    if (!named.Owned() || !OpenLocked())
        return nullptr;
    return m_opened;
}

SharedLogFile::OpenedPtr SharedLogFile::RollOver(uint16_t generation, bool& silenced)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened->generation != generation)
        return m_opened; // another thread of this process rolled over
    const RollLock named(m_mutex.Get(), kRollOverWaitMs);
    silenced = !named.Owned();
    if (!named.Owned())
        return nullptr;
    if (GenerationOf(Load(&m_state->place)) != generation)
        return OpenLocked() ? m_opened : nullptr; // another process rolled over
    if (Stalled())
        return nullptr;
    DWORD error = 0;
    if (!MoveAside(&error))
    {
        SayStalled(*m_opened, error);
        return nullptr;
    }
    UniqueFileHandle file = OpenFile();
    LARGE_INTEGER size{};
    if (file && !GetFileSizeEx(file.Get(), &size))
        file.Reset();
    const auto next = static_cast<uint16_t>(generation + 1);
    InterlockedExchange(&m_state->stalled, 0);
    InterlockedExchange64(&m_state->place, Place(next, static_cast<uint64_t>(size.QuadPart)));
    if (!file)
        return nullptr; // the next line tries to open it again
    auto opened = std::make_shared<Opened>();
    opened->file = std::move(file);
    opened->generation = next;
    m_opened = std::move(opened);
    return m_opened;
}

SharedLogFile::OpenedPtr SharedLogFile::RollOverAlone(const OpenedPtr& opened)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened != opened)
        return m_opened; // another thread of this process rolled over
    DWORD error = 0;
    if (!MoveAside(&error))
    {
        SayStalled(*opened, error);
        return nullptr;
    }
    InterlockedExchange(&m_state->stalled, 0);
    // Behind the lock still held on the moved file, the others find the new one.
    if (!OpenLocked())
        return nullptr;
    return m_opened;
}

bool SharedLogFile::MoveAside(DWORD* error)
{
    // A file that is open cannot be replaced, and the previous file may still be
    // open in a process that has written nothing since it rolled. So it first
    // moves out of the way (a file open with delete sharing can be renamed) and
    // is deleted once the full file took its place; the system removes it when
    // its last handle closes. Every name is moved through its handle, relative
    // to the held folder, so nothing planted meanwhile is reached.
    const size_t slash = m_path.find_last_of(L'\\');
    HeldChain chain(HeldChain::kSilent);
    if (slash == std::wstring::npos || !chain.Hold(m_path.substr(0, slash + 1), HeldChain::kOpen))
    {
        *error = GetLastError();
        return false;
    }
    const std::wstring name = m_path.substr(slash + 1);
    const std::wstring previousName = name + L".1";
    // A name of its own for each: one still held is not gone before the next roll-over.
    static std::atomic<unsigned> s_replaced{0};
    const std::wstring replacedName =
        previousName + L".replaced-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_replaced);
    const UniqueFileHandle previous = chain.OpenToMove(previousName);
    const bool hadPrevious = previous && chain.Rename(previous.Get(), replacedName, false);
    const UniqueFileHandle full = chain.OpenToMove(name);
    const DWORD openError = full ? ERROR_SUCCESS : GetLastError();
    if (full && chain.Rename(full.Get(), previousName, true))
    {
        if (hadPrevious)
        {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            SetFileInformationByHandle(previous.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
        }
        return true;
    }
    *error = full ? GetLastError() : openError;
    if (hadPrevious)
        (void)chain.Rename(previous.Get(), previousName, false);
    // A log deleted from outside starts anew.
    return *error == ERROR_FILE_NOT_FOUND;
}

void SharedLogFile::SayStalled(const Opened& opened, DWORD error)
{
    InterlockedExchange64(&m_state->retryTick, static_cast<LONG64>(GetTickCount64() + kRetryMs));
    if (InterlockedExchange(&m_state->stalled, 1) != 0)
        return;
    const std::wstring text = L"The log " + m_path + L" is full and could not become " + m_path + L".1 (error " +
                              std::to_wstring(error) + L"): lines are left out until it can";
    const std::string notice = m_notice(text);
    if (m_alone.load(std::memory_order_relaxed))
    {
        // Alone, the caller holds the file's byte-range lock already.
        DWORD written = 0;
        (void)WriteFile(opened.file.Get(), notice.data(), static_cast<DWORD>(notice.size()), &written, nullptr);
        return;
    }
    // The one line past the cap, so that a reader learns why the log ends; never
    // far beyond it, whatever another process left in the section.
    const LONG64 place = InterlockedExchangeAdd64(&m_state->place, static_cast<LONG64>(notice.size()));
    if (OffsetOf(place) <= 2 * m_cap)
        (void)WriteAt(opened, OffsetOf(place), notice);
}

bool SharedLogFile::Stalled() const
{
    return m_state->stalled != 0 && GetTickCount64() < static_cast<ULONGLONG>(Load(&m_state->retryTick));
}

bool SharedLogFile::Tampered() const
{
    return m_state->stalled != 0 && static_cast<ULONGLONG>(Load(&m_state->retryTick)) > GetTickCount64() + kRetryMs;
}

bool SharedLogFile::WriteAt(const Opened& opened, uint64_t offset, const std::string& bytes) const
{
    // The file pointer is moved and the line written under the opening's own
    // lock rather than with the offset given to WriteFile: under Wine a write at
    // a given offset costs a trip to the wine server, ten times both calls.
    const std::lock_guard<std::mutex> lock(opened.writing);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    return SetFilePointerEx(opened.file.Get(), at, nullptr, FILE_BEGIN) &&
           WriteFile(opened.file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
