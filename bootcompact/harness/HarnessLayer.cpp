/*
 * Simulates the system under the core: file, heap and thread calls go on to NativeLayer, while the
 * keyboard, registry values, hives, privileges and restart are answered from tables a test fills.
 * Calls that can be made to fail first consult those scripts, by call name in Scripted or by path
 * in PathStatus and PathCallStatus. What the core did is read back through Calls, Screen and
 * Debugger. m_mutex guards the scripts, handle tables and recorded output; Scripted, Record,
 * KeyPath and PathStatus lock it themselves, so a method must not hold it when calling them.
 */
#include "bootcompact/harness/HarnessLayer.h"

#include "bootcompact/core/Keyboard.h"

#include <windows.h>

#include <chrono>
#include <cwctype>

namespace bootcompact
{
namespace
{
constexpr wchar_t kHarddiskVolume[] = L"\\Device\\HarddiskVolume1\\";
constexpr wchar_t kDriveC[] = L"\\??\\C:\\";
constexpr auto kDeliveryLimit = std::chrono::seconds(10);

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The DOS form of a path the core names (a hive's device path is drive C:), lower case.
std::wstring Canonical(const wchar_t* path)
{
    std::wstring text = path ? path : L"";
    if (_wcsnicmp(text.c_str(), kHarddiskVolume, wcslen(kHarddiskVolume)) == 0)
        text = L"C:\\" + text.substr(wcslen(kHarddiskVolume));
    if (_wcsnicmp(text.c_str(), L"\\??\\", 4) == 0)
        text = text.substr(4);
    return Lower(text);
}
} // namespace

KeyRecord KeyPress(uint16_t makeCode, uint16_t flags)
{
    return KeyRecord{0, makeCode, flags, 0, 0};
}
KeyRecord KeyRelease(uint16_t makeCode, uint16_t flags)
{
    return KeyRecord{0, makeCode, static_cast<uint16_t>(flags | kKeyBreak), 0, 0};
}

HarnessLayer::HarnessLayer()
{
    (void)CreateHeap();
}

HarnessLayer::~HarnessLayer()
{
    DestroyHeap();
}

wchar_t* HarnessLayer::NtPath(const wchar_t* path)
{
    std::wstring mapped = path ? path : L"";
    if (_wcsnicmp(mapped.c_str(), kHarddiskVolume, wcslen(kHarddiskVolume)) == 0)
        mapped = kDriveC + mapped.substr(wcslen(kHarddiskVolume));
    return NativeLayer::NtPath(mapped.c_str());
}

// reportedCount is kept apart from the number of keyboards, so the registry can claim more or
// fewer than KeyboardOpen will open. A negative count makes the Count value absent.
void HarnessLayer::SetKeyboards(std::vector<Keyboard> keyboards, int reportedCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboards.clear();
    for (Keyboard& keyboard : keyboards)
        m_keyboards.push_back(KeyboardState{std::move(keyboard)});
    m_reportedCount = reportedCount;
}

void HarnessLayer::SetValue(const std::wstring& keyPath, const std::wstring& name, uint32_t type,
                            const std::string& bytes)
{
    m_values[Lower(keyPath + L"|" + name)] = {type, bytes};
}

NtStatus HarnessLayer::RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                                    uint32_t* size)
{
    // The keyboard count is taken from m_reportedCount at each read. Unless negative, it is stored
    // as a four-byte value, replacing one set by hand, and then read through the common path
    // below.
    if (_wcsicmp(keyPath, kKeyboardCountKey) == 0 && _wcsicmp(valueName, L"Count") == 0)
    {
        if (m_reportedCount < 0)
            return kNameNotFound;
        const uint32_t count = static_cast<uint32_t>(m_reportedCount);
        SetValue(keyPath, valueName, kRegDword, std::string(reinterpret_cast<const char*>(&count), sizeof(count)));
    }
    const auto found = m_values.find(Lower(std::wstring(keyPath) + L"|" + valueName));
    if (found == m_values.end())
        return kNameNotFound;
    const std::string& bytes = found->second.second;
    if (!buffer || *size < bytes.size())
    {
        *size = static_cast<uint32_t>(bytes.size());
        return kBufferTooSmall;
    }
    // Clears the whole buffer first, so with room to spare a string stored without a terminator is
    // still followed by zeros.
    memset(buffer, 0, *size);
    memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    *type = found->second.first;
    return kSuccess;
}

NtStatus HarnessLayer::KeyboardOpen(int index, Handle* keyboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_keyboards.size()) || !m_keyboards[index].script.opens)
        return kNameNotFound;
    // The handle is index + 1, so keyboard 0 does not get a null handle; KeyboardRead and
    // KeyboardClose subtract the 1 again.
    m_keyboards[index].open = true;
    *keyboard = reinterpret_cast<Handle>(static_cast<intptr_t>(index + 1));
    return kSuccess;
}

// Setting only counts the change. Reading succeeds too but leaves the caller's lights value as it
// was.
NtStatus HarnessLayer::KeyboardLights(Handle, bool set, uint16_t*)
{
    if (set)
        ++m_lightChanges;
    return kSuccess;
}

// Hands out one scripted record per call once Delay has released the keys. With two records, the
// first two reads deliver them and the third sets cameBack, which Delay waits for. The time limit
// is ignored: an empty read sleeps about 1 ms, outside the lock, and answers kTimeout.
NtStatus HarnessLayer::KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        KeyboardState& state = m_keyboards[reinterpret_cast<intptr_t>(keyboard) - 1];
        if (m_keysReleased && state.next < state.script.records.size())
        {
            *record = state.script.records[state.next++];
            record->unit = static_cast<uint16_t>(reinterpret_cast<intptr_t>(keyboard) - 1);
            return kSuccess;
        }
        // Back for more: every record it was given is in the queue.
        if (m_keysReleased)
            state.cameBack = true;
        m_changed.notify_all();
    }
    Sleep(1);
    return kTimeout;
}

NtStatus HarnessLayer::KeyboardClose(Handle keyboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyboards[reinterpret_cast<intptr_t>(keyboard) - 1].open = false;
    return kSuccess;
}

// Runs as the wait condition in Delay, with m_mutex already held. Closed keyboards do not count;
// an open one with an empty script still has to come back once.
bool HarnessLayer::KeysDelivered()
{
    for (const KeyboardState& state : m_keyboards)
    {
        if (state.open && (state.next < state.script.records.size() || !state.cameBack))
            return false;
    }
    return true;
}

void HarnessLayer::Delay(uint32_t milliseconds)
{
    // The first poll of the prompt releases the scripted keys and waits (in
    // real time) until the readers have queued them all, so what the prompt
    // sees never depends on how threads happen to be scheduled.
    if (milliseconds == kKeyPollMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_keysReleased = true;
        // Waiting gives up the mutex, which lets the readers fetch their records. After ten
        // seconds the prompt goes on even if a reader has not come back.
        m_changed.wait_for(lock, kDeliveryLimit, [this] { return KeysDelivered(); });
    }
    // Time is simulated: a delay of 5000 ms moves m_now by 5000 but sleeps only about 1 ms.
    m_now += milliseconds;
    // Threads polling each other (a reader's end, a lock) still get real time to move.
    Sleep(milliseconds >= 10 ? 1 : 0);
}

void HarnessLayer::Display(const wchar_t* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screen += text;
}

void HarnessLayer::DebugPrint(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_debugger += text;
}

std::wstring HarnessLayer::Screen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen;
}

std::string HarnessLayer::Debugger()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_debugger;
}

// The failing window starts after the calls already made: with made at 2, after 1 and count 2,
// first is 3, so the fourth and fifth calls fail. A negative count fails every call from first on.
void HarnessLayer::FailCall(const std::string& call, NtStatus status, int count, int after)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ScriptedCall& scripted = m_failures[call];
    scripted.failures.push_back({status, scripted.made + after, count});
}

// Counting begins with the first FailCall for a name, so a call without one answers 0. A FailCall
// with count 0 counts without failing anything.
int HarnessLayer::ScriptedCalls(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_failures.find(call);
    return found == m_failures.end() ? 0 : found->second.made;
}

void HarnessLayer::HangCall(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hangs[call] = true;
}

void HarnessLayer::LoadedKey(const std::wstring& keyPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadedKeys[Lower(keyPath)] = true;
}

void HarnessLayer::LockFile(const std::wstring& path)
{
    FailPath(path, kSharingViolation);
}

void HarnessLayer::ShrinkFile(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shrinking[Canonical(path.c_str())] = false;
}

// The status meets opening, creating, writing, deleting and renaming from this path. FileRead does
// not look at it.
void HarnessLayer::FailPath(const std::wstring& path, NtStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pathStatus[Canonical(path.c_str())] = status;
}

// Narrower than FailPath: FileOpen, FileCreate and FileDelete look up the pair.
void HarnessLayer::FailPathCall(const std::wstring& path, const std::string& call, NtStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pathCallStatus[{Canonical(path.c_str()), call}] = status;
}

void HarnessLayer::FillDiskAt(const std::wstring& path, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_diskFullAt[Canonical(path.c_str())] = bytes;
}

std::vector<std::wstring> HarnessLayer::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

NtStatus HarnessLayer::Scripted(const std::string& call)
{
    bool hang = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hang = m_hangs.count(call) > 0;
        const auto found = m_failures.find(call);
        if (!hang && found != m_failures.end())
        {
            // Numbers start at 0, and the count rises whether or not the call fails. Where windows
            // overlap, the one added first wins.
            const int number = found->second.made++;
            for (const Failure& failure : found->second.failures)
            {
                if (number >= failure.first && (failure.count < 0 || number < failure.first + failure.count))
                    return failure.status;
            }
        }
    }
    // The flag is a local copy that nothing changes, so the calling thread stays here until it is
    // terminated. The mutex is already free, and other threads carry on.
    while (hang)
        Sleep(5);
    return kSuccess;
}

void HarnessLayer::Record(const std::wstring& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

NtStatus HarnessLayer::PathStatus(const wchar_t* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pathStatus.find(Canonical(path));
    return found == m_pathStatus.end() ? kSuccess : found->second;
}

// A failure set for the whole path wins over one for a single call. PathStatus has released
// m_mutex again before it is taken here.
NtStatus HarnessLayer::PathCallStatus(const wchar_t* path, const char* call)
{
    const NtStatus status = PathStatus(path);
    if (Failed(status))
        return status;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pathCallStatus.find({Canonical(path), call});
    return found == m_pathCallStatus.end() ? kSuccess : found->second;
}

void* HarnessLayer::Alloc(size_t bytes)
{
    // A limit of 0 means none; a block of exactly the limit is still granted.
    const size_t limit = m_allocationLimit;
    return limit != 0 && bytes > limit ? nullptr : NativeLayer::Alloc(bytes);
}

NtStatus HarnessLayer::FileOpen(const wchar_t* path, bool write, bool overwrite, Handle* file)
{
    const NtStatus status = PathCallStatus(path, "FileOpen");
    if (Failed(status))
        return *file = nullptr, status;
    const NtStatus opened = NativeLayer::FileOpen(path, write, overwrite, file);
    if (!Failed(opened))
    {
        // FileRead and FileWrite get only a handle, so the path is remembered here for their
        // scripts.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[*file] = Canonical(path);
    }
    return opened;
}

NtStatus HarnessLayer::FileCreate(const wchar_t* path, bool overwrite, bool hidden, Handle* file)
{
    const NtStatus status = PathCallStatus(path, "FileCreate");
    if (Failed(status))
        return *file = nullptr, status;
    const NtStatus created = NativeLayer::FileCreate(path, overwrite, hidden, file);
    if (!Failed(created))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[*file] = Canonical(path);
    }
    return created;
}

NtStatus HarnessLayer::FileRead(Handle file, void* buffer, uint32_t bytes, uint32_t* read)
{
    {
        // After its first chunk a shrinking file has lost the rest: later reads find its end.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The state belongs to the path, not the handle, so reopening the file does not bring its
        // content back.
        const auto found = m_files.find(file);
        if (found != m_files.end() && m_shrinking.count(found->second))
        {
            if (m_shrinking[found->second])
                return *read = 0, kSuccess;
            m_shrinking[found->second] = true;
        }
    }
    return NativeLayer::FileRead(file, buffer, bytes, read);
}

NtStatus HarnessLayer::FileWrite(Handle file, const void* buffer, uint32_t bytes, uint32_t* written)
{
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(file);
        if (found != m_files.end())
            path = found->second;
    }
    const NtStatus status = path.empty() ? kSuccess : PathStatus(path.c_str());
    if (Failed(status))
        return *written = 0, status;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto full = m_diskFullAt.find(path);
        if (full != m_diskFullAt.end())
        {
            // Counts per open handle, and a refused write adds nothing: with a limit of 100, 60
            // bytes pass, 50 more would make 110 and answer kDiskFull, and 40 would still fit.
            uint64_t& taken = m_bytesWritten[file];
            if (taken + bytes > full->second)
                return *written = 0, kDiskFull;
            taken += bytes;
        }
    }
    return NativeLayer::FileWrite(file, buffer, bytes, written);
}

NtStatus HarnessLayer::FileClose(Handle file)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Forgotten before the real close: once closed, the handle value may go to a file another
        // thread opens, and this would then erase that file's entries.
        m_files.erase(file);
        m_bytesWritten.erase(file);
    }
    return NativeLayer::FileClose(file);
}

NtStatus HarnessLayer::FileDelete(const wchar_t* path)
{
    const NtStatus status = PathCallStatus(path, "FileDelete");
    return Failed(status) ? status : NativeLayer::FileDelete(path);
}

NtStatus HarnessLayer::FileRename(const wchar_t* from, const wchar_t* to)
{
    // Only the source path is checked, and a failure there does not count as a scripted call.
    NtStatus status = PathStatus(from);
    if (!Failed(status))
        status = Scripted("FileRename");
    return Failed(status) ? status : NativeLayer::FileRename(from, to);
}

NtStatus HarnessLayer::ThreadStart(ThreadProc proc, void* argument, Handle* thread)
{
    const NtStatus status = Scripted("ThreadStart");
    return Failed(status) ? status : NativeLayer::ThreadStart(proc, argument, thread);
}

// The process's real privileges stay untouched, and the previous state is reported as off.
// Recording comes before Scripted, so a call that fails or hangs still shows in Calls.
NtStatus HarnessLayer::AdjustPrivilege(uint32_t privilege, bool enable, bool* wasEnabled)
{
    if (wasEnabled)
        *wasEnabled = false;
    Record(L"Privilege " + std::to_wstring(privilege) + (enable ? L" on" : L" off"));
    return Scripted("AdjustPrivilege");
}

NtStatus HarnessLayer::ShutdownReboot()
{
    Record(L"ShutdownReboot");
    return Scripted("ShutdownReboot");
}

NtStatus HarnessLayer::PowerActionReset()
{
    Record(L"PowerActionReset");
    return Scripted("PowerActionReset");
}

NtStatus HarnessLayer::InitializeRegistry(uint16_t bootFlag)
{
    Record(L"InitializeRegistry " + std::to_wstring(bootFlag));
    return Scripted("InitializeRegistry");
}

std::wstring HarnessLayer::KeyPath(Handle key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(key);
    return found == m_keys.end() ? std::wstring() : found->second;
}

NtStatus HarnessLayer::KeyOpen(Handle root, const wchar_t* path, uint32_t, uint32_t, Handle* key)
{
    *key = nullptr;
    // KeyPath locks m_mutex, so the full path is built before the lock below.
    const std::wstring full = root ? KeyPath(root) + L"\\" + path : std::wstring(path);
    const bool isRoot =
        _wcsicmp(full.c_str(), L"\\REGISTRY\\MACHINE") == 0 || _wcsicmp(full.c_str(), L"\\REGISTRY\\USER") == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The two roots open without preparation; another key must have been named through LoadedKey,
    // by a test or by KeyLoad. The handle is a plain counter value that has meaning only in
    // m_keys.
    if (!isRoot && !m_loadedKeys.count(Lower(full)))
        return kNameNotFound;
    *key = reinterpret_cast<Handle>(m_nextKey++);
    m_keys[*key] = full;
    return kSuccess;
}

NtStatus HarnessLayer::KeyClose(Handle key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.erase(key) ? kSuccess : kInvalidHandle;
}

NtStatus HarnessLayer::KeyFlush(Handle)
{
    return kSuccess;
}

NtStatus HarnessLayer::KeyLoad(Handle root, const wchar_t* relative, const wchar_t* hiveFile, const void*,
                               uint32_t flags)
{
    const std::wstring full = KeyPath(root) + L"\\" + relative;
    Record(L"KeyLoad " + full + L" from " + hiveFile + L" flags " + std::to_wstring(flags));
    // The scripted status comes first; after it the hive file must really exist. Success registers
    // the key, so a later KeyOpen finds it.
    NtStatus status = Scripted("KeyLoad");
    if (!Failed(status) && NativeLayer::FileAttributes(hiveFile) == kNoFile)
        status = kNameNotFound;
    if (!Failed(status))
        LoadedKey(full);
    return status;
}

NtStatus HarnessLayer::KeySave(Handle key, Handle file, uint32_t format)
{
    const std::wstring path = KeyPath(key);
    Record(L"KeySave " + path + L" format " + std::to_wstring(format));
    const NtStatus status = Scripted("KeySave");
    if (Failed(status))
        return status;
    // A hive file of our own making: the header's signature and the key it holds.
    std::string bytes = "regf saved from ";
    for (wchar_t c : path)
        bytes += static_cast<char>(c);
    uint32_t written = 0;
    // Goes straight to the base class, so path and disk-full scripts do not apply. The text is
    // written without a terminator.
    return NativeLayer::FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
}

// Only the request is recorded; no file is moved.
NtStatus HarnessLayer::KeyReplace(const wchar_t* newFile, Handle key, const wchar_t* oldFile)
{
    Record(L"KeyReplace " + KeyPath(key) + L" with " + newFile + L" keeping " + oldFile);
    return Scripted("KeyReplace");
}
} // namespace bootcompact
