// Runs of the registry cleaner engine: the worker thread, the category order,
// progress, detail entries and report lines, and the registry operations the
// categories share.
#include "modules/regscrub/engine/RegCleanerEngine.h"

#include "foundation/system/FsRedirectionSwitch.h"
#include "modules/common/regbackup/RegBackup.h"
#include "modules/common/regtools/FilePaths.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/TextRoutines.h"
#include "modules/regscrub/categories/ScanCategories.h"
#include "platform/LazyFunction.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace regscrub
{
namespace
{

constexpr SIZE_T kRunStackBytes = 4194304;
// This wait is also the unit of the abort grace: 100 rounds of 100 ms make the 10 s that the log
// message in RunRegCleaner names, so change all three together.
constexpr DWORD kPollMs = 100;
constexpr int kAbortGraceRounds = 100; // 10 s
// Lets through at most about nine progress calls a second, however fast the keys go by.
constexpr DWORD kProgressIntervalMs = 111;
constexpr int kPermilleFull = 1000;
constexpr int kErrorLevel = TraceLevel::kError;
constexpr int kDetailErrorLevel = TraceLevel::kWarning;
constexpr int kRunLevel = TraceLevel::kInfo;
constexpr int kKeyLevel = TraceLevel::kInfo2;
constexpr int kMissingLevel = TraceLevel::kFinding;
constexpr int kBlackListLevel = TraceLevel::kVerbose;
constexpr size_t kLogLineChars = 1024;
// Value names run to 16383 characters, key names to 255.
constexpr size_t kMaxRegistryNameChars = 16383;
constexpr wchar_t kWorkCategoryKey[] = L"IDS_REPORT_WORKCATEGORY";
constexpr wchar_t kBackupFailedKey[] = L"IDS_REPORT_BACKUP_FAILED";
constexpr wchar_t kRestoreTitleKey[] = L"IDS_RESTORE";
constexpr wchar_t kStartRestoreKey[] = L"IDS_START_RESTORE";
// Used when there is no host or its localized text is empty.
constexpr wchar_t kDefaultRestoreTitle[] = L"Restore";

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
// Looked up at run time, because a static import would keep the program from loading on systems
// without this export.
constinit LazyFunction<SetThreadDescriptionFn> s_setThreadDescription{L"kernel32.dll", "SetThreadDescription"};

// Sets the calling thread's error mode for the life of the object and puts the previous one back.
// It must be destroyed on the thread that made it.
class ThreadErrorMode
{
  public:
    // m_set records success, so the destructor never restores a mode that was not read.
    explicit ThreadErrorMode(DWORD mode) { m_set = SetThreadErrorMode(mode, &m_previous) != FALSE; }
    ~ThreadErrorMode()
    {
        if (m_set)
        {
            SetThreadErrorMode(m_previous, nullptr);
        }
    }
    ThreadErrorMode(const ThreadErrorMode&) = delete;
    ThreadErrorMode& operator=(const ThreadErrorMode&) = delete;

  private:
    DWORD m_previous = 0;
    bool m_set = false;
};

// What DeleteKeyTree hands to DeleteVisitedKey through the untyped context pointer. It lives on
// the stack of DeleteKeyTree and is valid only while the enumeration runs.
struct DeleteWalk
{
    RegCleanerEngine* engine;
    // Only the WOW64 view bits, so that checks, deletion and the final look all address the same
    // registry view.
    unsigned view;
    // May be null when the caller does not want the list.
    std::vector<std::wstring>* removed;
};

// Enumeration callback that deletes one key. It returns 0 on failure as well and only logs the
// reason; DeleteKeyTree learns the outcome by trying to open the top key afterwards.
int DeleteVisitedKey(HKEY root, const wchar_t* keyPath, const wchar_t*, const void*, DWORD, DWORD, unsigned flags,
                     void* context)
{
    // An empty path would name the root itself, which must never reach the deletion below.
    if (!(flags & regtools::EnumFlags::kIsKey) || !keyPath || !*keyPath)
    {
        return 0;
    }
    auto& walk = *static_cast<DeleteWalk*>(context);
    regtools::MyLogfile& log = walk.engine->Log();
    const int generation = regtools::GetOSGeneration();
    // Reflection copies some keys between the 32-bit and 64-bit views. Windows 7 dropped it, and
    // the calls to control it came with Vista, hence the test for exactly that generation. It has
    // to be off before the key is deleted.
    if (generation == regtools::OsGeneration::kVista && regtools::RunningOn64BitWindows())
    {
        UniqueKey key;
        if (RegOpenKeyExW(root, keyPath, 0, KEY_READ | walk.view, key.Receive()) == ERROR_SUCCESS &&
            regtools::IsRegistryReflectionEnabled(key.Get()))
        {
            (void)regtools::DisableRegistryReflection(key.Get());
        }
    }
    // Checked per key and not just for the top one, as a protected key may lie anywhere in the
    // tree. It stays and is not added to the removed list.
    if (generation >= regtools::OsGeneration::kVista && regtools::IsKeyProtectedBySfc(root, keyPath, walk.view))
    {
        log.Print(kErrorLevel, "DeleteRegKey failed: %ls\\%ls", regtools::GetHKeyName(root), keyPath);
        log.Print(kDetailErrorLevel, "Error: Key is protected by SFC");
        return 0;
    }
    const LSTATUS status = regtools::DeleteRegistryKey(root, keyPath, walk.view);
    // Only keys really deleted are listed, so after a partial failure the list still tells what is
    // gone.
    if (status == ERROR_SUCCESS && walk.removed)
    {
        walk.removed->emplace_back(keyPath);
    }
    if (status != ERROR_SUCCESS)
    {
        log.Print(kErrorLevel, "DeleteRegKey failed: %ls\\%ls", regtools::GetHKeyName(root), keyPath);
        log.Print(kDetailErrorLevel, "Error: %s",
                  RegCleanerEngine::FormatSystemError(static_cast<DWORD>(status)).c_str());
    }
    return 0;
}

} // namespace

const wchar_t* GetModeName(int mode)
{
    switch (mode)
    {
    case ModeScan:
        return L"Scan";
    case ModeClean:
        return L"Clean";
    case ModeBackup:
        return L"Backup";
    case ModeBackupClean:
        return L"Backup & Clean";
    case ModeKeyCount:
        return L"KeyCount";
    default:
        return L"Unknown";
    }
}

REGSAM RegCleanerEngine::ReadRights() const
{
    return regtools::GetReadAccessMask();
}

REGSAM RegCleanerEngine::WriteRights() const
{
    return regtools::GetWriteAccessMask();
}

// Runs one scan, backup or cleaning on a worker thread and blocks until it ends. The count comes
// back as the thread's exit code. A result of 0 can mean no problems, but also an engine that is
// not available, a thread that did not start or a lockout held elsewhere.
int RegCleanerEngine::RunRegCleaner()
{
    // Done before the thread exists: a request left from an earlier run is dropped, while one made
    // from here on counts for this run.
    ClearAbort();
    // The priority wish travels as a bit inside mode. It is taken out and the bare mode stored
    // back, so the mode comparisons further on match and the next run is raised only if the caller
    // sets the bit again.
    const bool raise = (mode & kRaisePriorityBit) != 0;
    mode &= ~kRaisePriorityBit;
    if (!m_available)
    {
        return 0;
    }
    // Started suspended so that the priority is in place before the first instruction runs. With
    // the reservation flag the 4 MB are address space only, not memory committed up front.
    UniqueHandle thread(CreateThread(nullptr, kRunStackBytes, ThreadStart, this,
                                     CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread)
    {
        m_log.Print(kErrorLevel, "Error: RegCleanerThread not started (%lu)", GetLastError());
        return 0;
    }
    // Only the worker is raised, and never above "highest" within the
    // process's own class: a realtime scan would starve the whole machine.
    if (raise)
    {
        SetThreadPriority(thread.Get(), THREAD_PRIORITY_HIGHEST);
    }
    ResumeThread(thread.Get());
    int abortRounds = 0;
    while (WaitForSingleObject(thread.Get(), kPollMs) == WAIT_TIMEOUT)
    {
        // The walkers stop at the next entry; a deletion under way is
        // finished, never cut off, so the thread is waited for, not killed.
        if (IsAborted() && ++abortRounds == kAbortGraceRounds)
        {
            m_log.Print(kErrorLevel, "RegCleanerThread still running 10 s after the abort, waiting for it");
            m_log.Flush();
        }
    }
    DWORD exitCode = 0;
    GetExitCodeThread(thread.Get(), &exitCode);
    return static_cast<int>(exitCode);
}

// Entry point of the worker. No exception may leave a thread function, as that would end the whole
// process, so whatever is thrown is caught here and the run returns 0.
DWORD WINAPI RegCleanerEngine::ThreadStart(void* parameter)
{
    SetTerminateExceptionHandler();
    // The name shows in debuggers and crash reports; older systems lack the call.
    if (const auto setDescription = s_setThreadDescription.Get())
    {
        setDescription(GetCurrentThread(), L"RegCleanerThreadProc");
    }
    auto* engine = static_cast<RegCleanerEngine*>(parameter);
    try
    {
        return static_cast<DWORD>(engine->RegCleanerThreadProc());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegCleanerThreadProc: run ended by an exception");
        // The exception may have skipped the reset at the end of RunCategories. Left on, the flag
        // would let deleted keys be reported outside a cleaning.
        engine->m_reportActive = false;
        return 0;
    }
}

// Body of a run. The guards for lockout, privileges, redirection and error mode are locals, so
// each way out undoes them, an exception included.
int RegCleanerEngine::RegCleanerThreadProc()
{
    if (!m_available || !regtools::HasAdministratorRights())
    {
        return 0;
    }
    // Declared before the other guards and so destroyed after them: the thread's settings are back
    // before another engine gets its turn.
    regtools::EngineLockout lockout(m_lockoutName);
    if (!lockout.Acquire(m_runLockoutTries, &m_log))
    {
        m_log.Print(kErrorLevel, "Error: RegCleanerThread, lockout held elsewhere, nothing done");
        m_log.Flush();
        return 0;
    }
    // Keys whose rights shut out even administrators can still be read and
    // deleted with these; they are enabled on this thread only.
    regtools::ThreadPrivileges privileges;
    (void)privileges.Enable(SE_BACKUP_NAME);
    (void)privileges.Enable(SE_RESTORE_NAME);
    FsRedirectionSwitch redirection(true);
    regtools::SetStopScan(false);
    // A reference to an empty card or optical drive must not stop the run
    // with a system dialog nobody answers; this thread only, restored at the end.
    ThreadErrorMode errorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Every file reference asks for its drive's type; the answers hold for the run.
    regtools::DriveTypeMemory driveTypes;

    // A working copy, because CountKeys changes the run mode for a while; the caller's mode stays
    // as it was.
    m_runMode = mode;
    m_clock = CleaningClock::Now();
    m_log.Print(kRunLevel, "Start: RegCleanerThread, mode: %ls", GetModeName(m_runMode));
    m_progressCounter = 0;
    m_lastPermille = 0;
    m_progressReported = false;
    const ULONGLONG start = GetTickCount64();
    // The total is kept between runs and only Init sets it back to 0, so later runs skip the extra
    // pass over the registry.
    if (m_totalKeyCount == 0)
    {
        CountKeys();
    }
    m_backupRunFolder.clear();
    // Plain cleaning gets a backup folder too, not just the two modes with backup in their name.
    if (m_runMode == ModeBackup || m_runMode == ModeClean || m_runMode == ModeBackupClean)
    {
        PrepareBackupRun();
    }
    const int result = RunCategories();

    char duration[regtools::kMinDurationBuffer] = {};
    regtools::FormatDuration(duration, sizeof(duration), GetTickCount64() - start,
                             regtools::DurationFlags::kMilliseconds);
    // An aborted run still returns what was counted up to then.
    if (IsAborted())
    {
        m_log.Print(kDetailErrorLevel, "ABORTED: RegCleanerThread, found %d problems total, duration: %s", result,
                    duration);
    }
    else
    {
        m_log.Print(kRunLevel, "Stop: RegCleanerThread, found %d problems total, duration: %s", result, duration);
    }
    m_log.Flush();
    return result;
}

// Lets each category run once in counting mode and keeps the sum as the full measure for
// ReportScanProgress. The total is stored after the loop, so it stays 0 during the count and no
// progress goes to the host.
void RegCleanerEngine::CountKeys()
{
    const int runMode = m_runMode;
    m_runMode = ModeKeyCount;
    int total = 0;
    for (const ScanCategory& category : ScanCategories)
    {
        total += category.run(*this).count;
    }
    m_totalKeyCount = total;
    // RunCategories and the backup step switch on this member, so the real mode must be back
    // before they run.
    m_runMode = runMode;
}

// Makes the folder for this run's exports and puts the restore batch into it. Failures are logged
// and do not stop the run here.
void RegCleanerEngine::PrepareBackupRun()
{
    // Two runs in one second get folders of their own, so no export is
    // ever appended to another run's file.
    const std::wstring base = m_backupsFolder + L"\\" + regtools::GetLocalTimeStampW();
    std::wstring folder = base;
    // Tries the plain time stamp first, then the stamp with (2), (3) and so on up to (99). Any
    // error other than an existing folder ends the search at once. GetLastError must directly
    // follow MakeOneFolder, or another call could change it.
    for (int attempt = 2; !MakeOneFolder(folder.c_str()); ++attempt)
    {
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 99)
        {
            m_log.Print(kErrorLevel, "Error: backup folder %ls cannot be created", folder.c_str());
            m_backupRunFolder = folder;
            return;
        }
        folder = base + L" (" + std::to_wstring(attempt) + L")";
    }
    m_backupRunFolder = folder;
    RestoreBatchOptions options;
    options.runFolder = folder;
    options.fileTitle = m_host ? m_host->LocalizedText(kRestoreTitleKey) : std::wstring();
    if (options.fileTitle.empty())
    {
        options.fileTitle = kDefaultRestoreTitle;
    }
    // Unlike the title this has no fallback and may stay empty.
    options.startPrompt = m_host ? m_host->LocalizedText(kStartRestoreKey) : std::wstring();
    options.windowsGeneration = regtools::GetOSGeneration();
    options.is64BitMachine = regtools::RunningOn64BitWindows();
    if (WriteRestoreBatch(options) == 0)
    {
        m_log.Print(kErrorLevel, "Error: restore script in %ls cannot be written", folder.c_str());
    }
}

// Adds a category to the check details with its count. The text is also the key by which a later
// cleaning finds the entry, so both must come from the same textOf.
void RegCleanerEngine::AddScanEntry(const std::wstring& text, int count)
{
    if (m_host)
    {
        m_host->CheckDetails().AddEntry(text, std::to_wstring(count), true, -1, true);
    }
}

// Runs the categories for the current mode. A scan runs them all and fills the check details; the
// other working modes run only those ticked there. The result counts problems found for scan and
// backup, but deletions for the cleaning modes.
int RegCleanerEngine::RunCategories()
{
    // Falls back to the built-in name, so a category without a translation still has a text to be
    // listed and found by.
    auto textOf = [this](const ScanCategory& category) {
        std::wstring text = m_host ? m_host->LocalizedText(category.textKey) : std::wstring();
        return text.empty() ? std::wstring(category.name) : text;
    };
    int result = 0;
    switch (m_runMode)
    {
    case ModeScan:
        for (const ScanCategory& category : ScanCategories)
        {
            const CategoryOutcome outcome = category.run(*this);
            AddScanEntry(textOf(category), outcome.count);
            result += outcome.count;
        }
        return result;
    // The thread has already counted if the total was 0, so the stored number is the answer.
    case ModeKeyCount:
        return m_totalKeyCount;
    case ModeClean:
    case ModeBackup:
    case ModeBackupClean:
        break;
    default:
        return 0;
    }
    if (!m_host)
    {
        return 0; // without check details no category is ticked
    }
    CCheckDetails& details = m_host->CheckDetails();
    // Opens the window in which ReportDeletedKey writes to the report; a scan never gets here.
    m_reportActive = true;
    for (const ScanCategory& category : ScanCategories)
    {
        const std::wstring text = textOf(category);
        int32_t entry = -1;
        int32_t sub = -1;
        // A category with no entry under this text is skipped like an unticked one. A text that
        // changed since the scan, by a switch of language for example, therefore leaves it out.
        if (!details.FindEntry(&entry, &sub, text, L"") || !details.IsActive(entry, -1, false))
        {
            continue;
        }
        const CategoryOutcome outcome = category.run(*this);
        if (m_runMode == ModeBackup)
        {
            // Nothing was cleaned: the details keep their counts.
            m_host->ReportLocalizedText(kWorkCategoryKey, {text.c_str(), outcome.count});
            result += outcome.count;
        }
        else
        {
            // What was deleted is what was treated; a problem that stayed
            // (no backup, a protected or locked key) still shows.
            m_host->ReportLocalizedText(kWorkCategoryKey, {text.c_str(), outcome.deleted});
            result += outcome.deleted;
            // Read before SetAdditional below replaces it; a missing or non-numeric text counts as
            // 0.
            const int before = _wtoi(details.GetAdditional(entry, -1, false).c_str());
            // After an abort outcome.count covers only part of the category, so the old count is
            // used. With 40 before, and 18 found and 15 deleted until the abort, 25 are left, not
            // 3. The lower bound of 0 covers an old count smaller than the deletions.
            const int left = IsAborted() ? std::max(before - outcome.deleted, 0) : outcome.count - outcome.deleted;
            details.SetAdditional(std::to_wstring(left), entry, -1, false);
        }
        if (outcome.backupFailed)
        {
            m_host->ReportLocalizedText(kBackupFailedKey, {text.c_str()});
        }
    }
    m_reportActive = false;
    return result;
}

// Counts one more step and tells the host when the permille value has changed and the last call is
// long enough ago.
void RegCleanerEngine::ReportScanProgress()
{
    ++m_progressCounter;
    if (m_totalKeyCount <= 0)
    {
        return;
    }
    // Multiplied as long long, since an int would overflow beyond 2147483 steps. With 4000 keys
    // counted, step 1234 gives 308, shown as 30.8 percent. The cap holds the value at 1000 when
    // more keys are met than were counted.
    const int permille = static_cast<int>(std::min<long long>(
        static_cast<long long>(m_progressCounter) * kPermilleFull / m_totalKeyCount, kPermilleFull));
    if (permille == m_lastPermille)
    {
        return;
    }
    // Stored before the time check: a step that comes too soon is dropped, and the next change of
    // permille tries again.
    m_lastPermille = permille;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps after 49.7 days. The flag lets
    // the first report through whatever the old tick holds.
    if (m_progressReported && now - m_lastProgressTick <= kProgressIntervalMs)
    {
        return;
    }
    m_progressReported = true;
    m_lastProgressTick = now;
    // A false from the host is its wish to cancel, so it is noticed only when a report is really
    // sent.
    if (m_host && !m_host->SetProgress(permille / 10.0, L""))
    {
        RequestAbort();
    }
}

// Tells whether a tree must stay because of the black list. It matches the named values of key
// and, below it, sub-keys with their named values; key itself is not matched as an entry here.
// Pending paths sit in a vector instead of a recursion, so deep trees cost no stack.
bool RegCleanerEngine::BlackListedInside(HKEY root, const wchar_t* key, REGSAM rights)
{
    {
        // The inner block gives the lock back before the long walk. A list that cannot be locked
        // counts as a hit, because keeping a key is the harmless mistake.
        RecordStringList::Hold hold(m_blackList);
        if (!hold.Held())
        {
            m_log.Print(kErrorLevel, "BlackList locked, left alone: %ls\\%ls", regtools::GetHKeyName(root), key);
            return true;
        }
        // With nothing listed the whole walk can be saved.
        if (m_blackList.GetEntryCount() == 0)
        {
            return false;
        }
    }
    const wchar_t* rootName = regtools::GetHKeyName(root);
    auto listed = [&](const std::wstring& path, const wchar_t* value) {
        const int match = m_blackList.Match(CleaningEntryText(rootName, path.c_str(), value).c_str());
        // A failed lock is treated like a match here too, for the same reason as above.
        if (match == RecordStringList::kLockFailed || match >= 0)
        {
            m_log.Print(kBlackListLevel, "BlackList entry inside %ls\\%ls: %ls%ls%ls", rootName, key, path.c_str(),
                        value && *value ? L" Val:" : L"", value ? value : L"");
            return true;
        }
        return false;
    };
    std::vector<std::wstring> pending{key};
    std::vector<wchar_t> name(kMaxRegistryNameChars + 1, L'\0');
    while (!pending.empty())
    {
        const std::wstring path = std::move(pending.back());
        pending.pop_back();
        UniqueKey opened;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | (rights & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)),
                          opened.Receive()) != ERROR_SUCCESS)
        {
            continue;
        }
        for (DWORD index = 0;; ++index)
        {
            // Set anew for each call, since the call overwrites it with the length of the name it
            // returned.
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS status =
                RegEnumValueW(opened.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
            {
                break;
            }
            if (status == ERROR_SUCCESS && length > 0 && listed(path, name.data()))
            {
                return true;
            }
        }
        for (DWORD index = 0;; ++index)
        {
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS status =
                RegEnumKeyExW(opened.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
            {
                break;
            }
            if (status != ERROR_SUCCESS)
            {
                continue;
            }
            std::wstring child = path + L"\\" + std::wstring(name.data(), length);
            if (listed(child, nullptr))
            {
                return true;
            }
            pending.push_back(std::move(child));
        }
    }
    return false;
}

// Deletes a key with its sub-keys. True means the key is not there afterwards, which also holds if
// it never was. On false some sub-keys may already be gone; removed, if given, lists them.
bool RegCleanerEngine::DeleteKeyTree(HKEY root, const wchar_t* key, REGSAM rights, std::vector<std::wstring>* removed)
{
    // An empty key would stand for the whole root.
    if (!root || !key || !*key)
    {
        return false;
    }
    // Asked before the first deletion: a listed entry deep in the tree has to save the tree as a
    // whole, not just what is left when the walk meets it.
    if (BlackListedInside(root, key, rights))
    {
        m_log.Print(kErrorLevel, "DeleteRegKey refused: %ls\\%ls holds a black-listed entry",
                    regtools::GetHKeyName(root), key);
        return false;
    }
    DeleteWalk walk{this, static_cast<unsigned>(rights & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)), removed};
    // Children first, last index first; Wow6432Node sub-keys are not walked,
    // so a key holding one stays.
    regtools::EnumerateRegistryKey(
        root, key, rights, DeleteVisitedKey,
        regtools::EnumFlags::kKeys | regtools::EnumFlags::kRecurse | regtools::EnumFlags::kReverse, &walk);
    UniqueKey still;
    // Only "not found" proves the deletion. Any other answer, access denied for example, counts as
    // still there.
    const LSTATUS status = RegOpenKeyExW(root, key, 0, KEY_READ | walk.view, still.Receive());
    return status == ERROR_FILE_NOT_FOUND;
}

// Deletes through the opened handle, which needs the right to set values. The root and key only
// name the place in the log.
bool RegCleanerEngine::DeleteRegValue(HKEY root, const wchar_t* key, HKEY opened, const wchar_t* value)
{
    // A key that could not be opened is logged like any other failure, as an invalid handle.
    const LSTATUS status = opened ? RegDeleteValueW(opened, value) : ERROR_INVALID_HANDLE;
    if (status == ERROR_SUCCESS)
    {
        return true;
    }
    m_log.Print(kErrorLevel, "DeleteRegValue failed: %ls\\%ls - Value: %ls", regtools::GetHKeyName(root), key,
                value ? value : L"");
    m_log.Print(kDetailErrorLevel, "Error: %s", FormatSystemError(static_cast<DWORD>(status)).c_str());
    return false;
}

void RegCleanerEngine::ReportDeletedKey(HKEY root, const wchar_t* key, const wchar_t*)
{
    if (!m_reportActive || !m_host)
    {
        return;
    }
    std::wstring line = L"Key: ";
    line += root ? regtools::GetHKeyName(root) : L".";
    line += L"\\";
    line += key ? key : L"";
    m_host->ReportText(line);
}

void RegCleanerEngine::LogKeyProblem(HKEY root, const wchar_t* key, const wchar_t* value, const wchar_t* missing)
{
    const wchar_t* rootName = root ? regtools::GetHKeyName(root) : L".";
    if (value && *value)
    {
        m_log.Print(kKeyLevel, "Key: %ls\\%ls - Value: %ls", rootName, key, value);
    }
    else
    {
        m_log.Print(kKeyLevel, "Key: %ls\\%ls", rootName, key);
    }
    if (missing)
    {
        m_log.Print(kMissingLevel, "Missing: %ls", missing);
    }
}

// Logs a formatted line, then the text of the last system error if there is one.
void RegCleanerEngine::LogLastError(const char* format, ...)
{
    // Must stay the first statement, since any later call may replace the error code.
    const DWORD error = GetLastError();
    if (m_log.GetMaxLevel() < kErrorLevel)
    {
        return;
    }
    char text[kLogLineChars] = {};
    va_list arguments;
    va_start(arguments, format);
    const int written = vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // Passed as an argument and not as the format, so percent signs in a path or name are not read
    // as placeholders. Longer lines are cut to the buffer; if formatting fails, the bare format is
    // logged.
    m_log.Print(kErrorLevel, "%s", written < 0 ? format : text);
    if (error != 0)
    {
        m_log.Print(kDetailErrorLevel, "Last Error: %s", FormatSystemError(error).c_str());
    }
}

// Gives the system's message as UTF-8 with the code behind it. The decimal part keeps the lower 24
// bits, the hexadecimal part all 32: 0x80070005 ends in (458757 [0x80070005]).
std::string RegCleanerEngine::FormatSystemError(DWORD code)
{
    wchar_t message[kLogLineChars] = {};
    if (regtools::GetSystemMessageText(code, message, sizeof(message)) == 0)
    {
        lstrcpynW(message, L"Unknown Error", static_cast<int>(std::size(message)));
    }
    char suffix[48] = {};
    snprintf(suffix, sizeof(suffix), " (%lu [0x%08lX])", static_cast<unsigned long>(code & 0xFFFFFF),
             static_cast<unsigned long>(code));
    // One UTF-16 unit takes at most three bytes in UTF-8, so a full message always fits.
    char narrow[kLogLineChars * 3] = {};
    regtools::WideToNarrow(CP_UTF8, message, narrow, sizeof(narrow));
    return narrow + std::string(suffix);
}

} // namespace regscrub
