#include "outside/crashhandler/SharedLogFile.h"

#include "outside/common/UserContentFiles.h"
#include "outside/crashhandler/AccountObjects.h"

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
    if (m_state && !m_alone)
        UnmapViewOfFile(m_state);
}

bool SharedLogFile::Append(const std::string& line)
{
    if (line.empty())
        return true;
    // No folder of its own (one behind a link): nothing is written.
    if (m_path.empty())
        return false;
    const uint64_t size = line.size();
    OpenedPtr opened = Current();
    for (int step = 0; opened && step < kMaxSteps;)
    {
        const LONG64 seen = Load(&m_state->place);
        if (GenerationOf(seen) != opened->generation)
        {
            opened = Follow(opened->generation);
            ++step;
            continue;
        }
        const uint64_t end = EndFor(*opened, seen);
        if (m_cap > 0 && end > 0 && end + size > m_cap)
        {
            if (Stalled())
                return false;
            opened = RollOver(opened->generation);
            ++step;
            continue;
        }
        // The bytes from end on are this line's alone once the exchange holds.
        if (InterlockedCompareExchange64(&m_state->place, Place(opened->generation, end + size), seen) == seen)
            return WriteAt(*opened, end, line);
    }
    return false;
}

SharedLogFile::OpenedPtr SharedLogFile::Current()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened || GetTickCount64() < m_nextOpenTick)
        return m_opened;
    bool opened = false;
    if (!m_state)
        ShareOrGoAlone();
    if (m_state)
    {
        const RollLock named(m_mutex.Get(), kRollOverWaitMs);
        opened = named.Owned() && OpenLocked();
    }
    if (!opened)
    {
        m_nextOpenTick = GetTickCount64() + kReopenMs;
        return m_opened;
    }
    if (m_alone && !m_saidAlone)
    {
        m_saidAlone = true;
        (void)WriteAt(*m_opened, 0,
                      m_notice(L"The shared state of the log " + m_path +
                               L" was made by another account or a sandbox: this process appends to it on its own"));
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
        m_state = static_cast<SharedState*>(
            MapViewOfFile(m_section.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedState)));
    if (m_state)
        return;
    // Someone else holds a name, or it cannot be made: lines go on all the same.
    m_section.Reset();
    m_mutex.Reset();
    m_ownState.reset(new SharedState());
    m_state = m_ownState.get();
    m_alone = true;
}

uint64_t SharedLogFile::EndFor(const Opened& opened, LONG64 seen) const
{
    if (!m_alone)
        return OffsetOf(seen);
    // Alone, other processes' lines are counted only by the file's size.
    LARGE_INTEGER size{};
    return GetFileSizeEx(opened.file.Get(), &size) ? static_cast<uint64_t>(size.QuadPart) : OffsetOf(seen);
}

bool SharedLogFile::StillAtPath(const Opened& opened) const
{
    const UniqueFileHandle atPath(CreateFileW(m_path.c_str(), FILE_READ_ATTRIBUTES, kSharing, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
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
    // alone appends, so that it never writes over the lines of another.
    // A link in the log's place is never written through: an elevated process
    // writes here, where others may plant one.
    UniqueFileHandle file(
        CreateFileW(m_path.c_str(), (m_alone ? FILE_APPEND_DATA : FILE_WRITE_DATA) | FILE_READ_ATTRIBUTES, kSharing,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file && !IsOwnFileHandle(file.Get(), m_path))
        return UniqueFileHandle();
    return file;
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

SharedLogFile::OpenedPtr SharedLogFile::Follow(uint16_t generation)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened->generation != generation)
        return m_opened; // another thread followed first
    // Under the mutex no roll-over runs, so the file at the path is the one of
    // the generation the section names.
    const RollLock named(m_mutex.Get(), kRollOverWaitMs);
    if (!named.Owned() || !OpenLocked())
        return nullptr;
    return m_opened;
}

SharedLogFile::OpenedPtr SharedLogFile::RollOver(uint16_t generation)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_opened->generation != generation)
        return m_opened; // another thread of this process rolled over
    const RollLock named(m_mutex.Get(), kRollOverWaitMs);
    if (!named.Owned())
        return nullptr;
    if (GenerationOf(Load(&m_state->place)) != generation || (m_alone && !StillAtPath(*m_opened)))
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

bool SharedLogFile::MoveAside(DWORD* error)
{
    // A file that is open cannot be replaced, and the previous file may still be
    // open in a process that has written nothing since it rolled. So it first
    // moves out of the way (a file open with delete sharing can be renamed) and
    // is deleted once the full file took its place; the system removes it when
    // its last handle closes.
    const std::wstring previous = m_path + L".1";
    // A name of its own for each: one still held is not gone before the next roll-over.
    static std::atomic<unsigned> s_replaced{0};
    const std::wstring replaced =
        previous + L".replaced-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_replaced);
    const bool hadPrevious = MoveFileExW(previous.c_str(), replaced.c_str(), 0) != FALSE;
    if (MoveFileExW(m_path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        if (hadPrevious)
            DeleteFileW(replaced.c_str());
        return true;
    }
    *error = GetLastError();
    if (hadPrevious)
        MoveFileExW(replaced.c_str(), previous.c_str(), 0);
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
