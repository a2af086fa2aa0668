// The boot-time compaction on the engine's side: Clean arms it through the
// set-up on the engine thread, and Init tidies once the machine restarted.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"
#include "foundation/files/IniFileWrite.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/FsRedirectionSwitch.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/system/TrustedLibrary.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/hivetidy/engine/HiveList.h"
#include "modules/hivetidy/setup/AfterRestart.h"
#include "modules/hivetidy/setup/BootSetup.h"
#include "modules/hivetidy/setup/BootSystemValues.h"
#include "modules/hivetidy/task/MonitoringTask.h"

#include <cwchar>
#include <iterator>

namespace hivetidy
{
namespace
{
constexpr wchar_t kModuleName[] = L"Hivetidy";
constexpr wchar_t kSession[] = L"Session";
constexpr wchar_t kMeasurement[] = L"Measurement";
// The list BootExecute held before the compaction was armed, one key per string.
constexpr wchar_t kPreviousBootExecute[] = L"PreviousBootExecute";
// The follow-up program only edits one file and one value.
constexpr DWORD kFollowUpRunLimitMs = 60000;
// MAX_PATH is 260, so the buffers hold 1040 characters, the terminating null included. A system
// call that needs more room is treated as having found no path.
constexpr DWORD kPathChars = MAX_PATH * 4;

// BuildTranslation gets this function as its lookup, and OwnFolder takes its address to find the
// module this code lies in. It therefore has to stay a function compiled into that module.
std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(CString(key), true, CString(kModuleName)).GetString();
}

// Cuts at the last backslash: "C:\Tools\a.dll" gives "C:\Tools". A path without one gives an empty
// string, which PrepareCompaction treats as a missing folder.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Scans the version text for two numbers: "10.0" gives major 10 and minor 0. With fewer than two
// it returns false, though major may already be set by then; windows64 is filled in either case.
bool RunningWindowsVersion(unsigned& major, unsigned& minor, bool& windows64)
{
    const CString text = GetWindowsVersionText();
    windows64 = IsWindows64Bit();
    return swscanf(text.GetString(), L"%u.%u", &major, &minor) == 2;
}

// Asks for the module that contains Text rather than for the process's program, since the engine
// may sit in a library in another folder than its host.
std::wstring OwnFolder()
{
    wchar_t self[kPathChars] = {};
    regtools::GetAddressLocation(reinterpret_cast<const void*>(&Text), self, kPathChars);
    return FolderOf(self);
}

std::wstring HostPath()
{
    wchar_t host[kPathChars] = {};
    const DWORD length = GetModuleFileNameW(nullptr, host, kPathChars);
    // A return equal to the buffer size means the path was cut off. Such a path would name the
    // wrong file, so it counts as none.
    return length > 0 && length < kPathChars ? std::wstring(host, length) : std::wstring();
}
} // namespace

// A folder given in the options wins. Otherwise the answer depends on the calling thread, so a
// result from one thread must not be reused on another.
std::wstring HiveAnalysisEngine::SystemFolder() const
{
    if (!m_options.systemFolder.empty())
        return m_options.systemFolder;
    wchar_t folder[kPathChars] = {};
    const UINT length = GetSystemDirectoryW(folder, kPathChars);
    // When the buffer is too small the call returns the size it needs, so a length of 1040 or more
    // means the folder was not written.
    if (length == 0 || length >= kPathChars)
        return {};
    // A 32-bit engine reaches the 64-bit folder through "Sysnative", unless
    // this thread has the redirection switched off (the engine thread).
    FsRedirectionSwitch probe(false);
    // Redirection is switched per thread. ThreadProc turns it off for the engine thread alone, so
    // PrepareCompaction can use the plain folder there, while TidyAfterRestart on the thread that
    // called Init still needs the redirected form in a 32-bit process.
    const bool redirected = probe.IsWow64() && !(m_redirectionOff && m_engineThread == GetCurrentThreadId());
    return NativeSystemFolder(folder, redirected);
}

// GetSystemWindowsDirectoryW names the shared Windows folder even in a terminal session, where
// GetWindowsDirectoryW may name a private one. Failure or a path that does not fit gives an empty
// string, which the callers check.
std::wstring HiveAnalysisEngine::WindowsFolder() const
{
    if (!m_options.windowsFolder.empty())
        return m_options.windowsFolder;
    wchar_t folder[kPathChars] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, kPathChars);
    return length > 0 && length < kPathChars ? std::wstring(folder, length) : std::wstring();
}

// Joins a key path to be opened below m_options.systemRoot. Without an option, "Select" becomes
// "SYSTEM\Select"; a systemKey option moves all these reads and writes below another key.
std::wstring HiveAnalysisEngine::SystemKey(const wchar_t* below) const
{
    return (m_options.systemKey.empty() ? std::wstring(L"SYSTEM") : m_options.systemKey) + L"\\" + below;
}

// One test for both ends of the compaction: PrepareCompaction hands it to the arming and
// TidyAfterRestart to the follow-up, so an option that replaces the signature check applies to
// both.
bool HiveAnalysisEngine::IsTrusted(const std::wstring& path, HANDLE file) const
{
    return m_options.trusted ? m_options.trusted(path, file) : HasTrustedSignature(path.c_str(), file);
}

// Reached through seams.keepPrevious while the compaction is being armed. Two strings are stored
// as Count=2, Entry00 and Entry01; the return value says whether the file was saved, so the arming
// learns if the old list was kept.
bool HiveAnalysisEngine::KeepPreviousBootExecute(const std::wstring& previous)
{
    const std::vector<std::wstring> strings = SplitMultiString(previous.data(), previous.size());
    const std::wstring& file = m_settingsFile;
    // An earlier list goes first; there may be none to remove.
    IniFileWrite ini(file);
    ini.RemoveSection(kPreviousBootExecute);
    ini.Set(kPreviousBootExecute, L"Count", std::to_wstring(strings.size()));
    for (size_t index = 0; index < strings.size(); ++index)
    {
        // Sixteen characters are just enough: "Entry" takes 5, the largest unsigned number 10
        // digits, and the null 1. The width of two is a minimum, so index 100 gives "Entry100".
        wchar_t key[16] = {};
        swprintf(key, std::size(key), L"Entry%02u", static_cast<unsigned>(index));
        // Quoted, so blanks at either end read back as they were.
        ini.Set(kPreviousBootExecute, key, L"\"" + strings[index] + L"\"");
    }
    const bool written = ini.Save();
    if (!written)
        m_log.Print(TraceLevel::kError, "Error: VorEvurezThread, the BootExecute list could not be kept in %ls",
                    file.c_str());
    return written;
}

// Runs on the engine thread for kModeClean. It first collects the whole plan, then lets
// PrepareBootCompaction act on it, so a failure or a cancel during the collecting returns 0 with
// nothing armed. Otherwise the returned bits travel through the thread's exit code to the caller
// of Run.
int HiveAnalysisEngine::PrepareCompaction()
{
    const ULONGLONG start = Ticks();
    std::vector<HiveListEntry> entries;
    LSTATUS status = ERROR_SUCCESS;
    bool queryFailed = false;
    if (!ReadHiveList(m_options.hiveListRoot, m_hiveListKey, entries, status, queryFailed))
    {
        m_log.Print(TraceLevel::kError,
                    queryFailed ? "Stop: VorEvurezThread, RegQueryInfoKey failed (%ld), duration: %s"
                                : "Stop: VorEvurezThread, RegOpenKey - hivelist failed (%ld), duration: %s",
                    static_cast<long>(status), Duration(start).c_str());
        return 0;
    }

    // content is a reference into the plan, so what is filled in below goes along with it to
    // PrepareBootCompaction.
    BootSetupPlan plan;
    BootConfigContent& content = plan.config;
    // The same id is saved below as LastSessionID; with it the Init after the restart asks for
    // this session's files.
    content.sessionId = m_sessionId;
    content.hostPath = HostPath();
    content.hostRegKey =
        HostRegKey(ReadInstallCfgString(KvString(L"Install"), KvString(L"RegKey"), KvString(L"")).GetString());
    const std::vector<VolumeDevice> devices = QueryVolumeDevices();
    const wchar_t* modeName = GetModeName(kModeClean);
    for (const HiveListEntry& entry : entries)
    {
        // Leaves only the loop. The list is incomplete at this point, and the check after the loop
        // ends the run before it can be used.
        if (IsAborted())
            break;
        HiveRoot hive;
        // Bootcompact stops after five missing entries: hives without a file
        // (HARDWARE) and application hives are left out of its list.
        if (!ParseHiveName(entry.name, hive) || entry.file.empty())
        {
            m_log.Print(TraceLevel::kInfo, "%ls: skipped %ls, no machine or user hive with a file", modeName,
                        entry.name.c_str());
            continue;
        }
        const std::wstring drivePath = HiveFileToDrivePath(entry.file, devices);
        // Set beforehand because FileSizeOf is not called for a file that maps to no drive; such a
        // hive then counts as not found.
        DWORD fileError = ERROR_FILE_NOT_FOUND;
        const int64_t size = drivePath.empty() ? 0 : FileSizeOf(drivePath, &fileError);
        m_log.Print(TraceLevel::kInfo, "%ls: %s\\%ls", modeName, hive.rootName, hive.path.c_str());
        if (fileError == ERROR_SUCCESS && size >= 0)
            m_log.Print(TraceLevel::kInfo, "   HiveFileSize  = %d (0x%08X)", static_cast<int>(size),
                        static_cast<unsigned>(size));
        // The entry keeps the file name as the hive list gives it; the drive path serves only to
        // measure the size. A hive that cannot be measured stays in the list with size 0.
        content.hives.push_back({entry.name, entry.file, fileError == ERROR_SUCCESS ? size : 0});
    }
    // The last look at the cancel flag here before the system is changed. A cancel that comes
    // later does not undo the arming, and Run then still returns the bits.
    if (IsAborted())
    {
        m_log.Print(TraceLevel::kWarning, "ABORTED: VorEvurezThread, defragmentation aborted (0), duration: %s",
                    Duration(start).c_str());
        return 0;
    }
    if (!ReadCurrentControlSet(m_options.systemRoot, SystemKey(L"Select"), content.controlSet))
    {
        m_log.Print(TraceLevel::kError,
                    "Stop: VorEvurezThread, defragmentation initiation failed (0), no current control set, "
                    "duration: %s",
                    Duration(start).c_str());
        return 0;
    }
    content.volumes = ReadMountedVolumes(m_options.systemRoot, SystemKey(L"MountedDevices"));
    content.translation = BuildTranslation(Text, GetHostProductName().GetString());
    content.logLevel = m_log.GetMaxLevel();

    unsigned major = 0;
    unsigned minor = 0;
    bool windows64 = false;
    const bool versionKnown = m_options.windowsVersion ? m_options.windowsVersion(major, minor, windows64)
                                                       : RunningWindowsVersion(major, minor, windows64);
    // An unknown version does not end the run here: variant stays null, the plan gets an empty
    // variant, and PrepareBootCompaction has to deal with it.
    if (!versionKnown)
        m_log.Print(TraceLevel::kError, "Error: VorEvurezThread, GetVersionEx failed, LastError = %lu", GetLastError());
    const wchar_t* variant = versionKnown ? BootcompactVariant(major, minor, windows64) : nullptr;
    m_log.Print(TraceLevel::kInfo, "VorEvurezThread, VorEvurez binary name %ls", variant ? variant : L"(none)");

    plan.moduleFolder = m_options.moduleFolder.empty() ? OwnFolder() : m_options.moduleFolder;
    plan.dataFolder = m_dataFolder;
    plan.systemFolder = SystemFolder();
    plan.windowsFolder = WindowsFolder();
    plan.variant = variant ? variant : L"";
    plan.taskName = m_taskName;
    // Uses the CurrentControlSet link of the running system, whereas the boot configuration
    // carries the number read from the Select key above.
    plan.bootExecute = {m_options.systemRoot, SystemKey(L"CurrentControlSet\\Control\\Session Manager")};
    // Never a path of the current drive's root for want of a folder.
    if (plan.moduleFolder.empty() || plan.systemFolder.empty() || plan.windowsFolder.empty())
    {
        m_log.Print(TraceLevel::kError, "Stop: VorEvurezThread, defragmentation initiation failed (0), no folders");
        return 0;
    }

    // The functions capture this, so they must not be kept beyond the engine's life. They give the
    // set-up its signature check, its task calls and the place for the old boot list.
    BootSetupSeams seams;
    seams.trusted = [this](const std::wstring& path, HANDLE file) { return IsTrusted(path, file); };
    seams.createTask = [this](const std::wstring& program, const std::wstring& name) {
        return CreateMonitoringTask(program, name, m_log);
    };
    seams.deleteTask = [this](const std::wstring& name) { return DeleteMonitoringTask(name, m_log); };
    seams.keepPrevious = [this](const std::wstring& previous) { return KeepPreviousBootExecute(previous); };
    const int prepared = PrepareBootCompaction(plan, seams, m_log);
    if (prepared == 0)
    {
        m_log.Print(TraceLevel::kError, "Stop: VorEvurezThread, defragmentation initiation failed (0), duration: %s",
                    Duration(start).c_str());
        return 0;
    }
    // Written at once with the boot it belongs to: should this process end
    // before DeInit, the next Init still knows the compaction is pending and
    // leaves Bootcompact's file where it is.
    settings.lastSessionId = m_sessionId;
    IniFileWrite ini(m_settingsFile);
    ini.Set(kSession, L"LastSessionID", m_sessionId);
    // The signature must be the present boot's. With one left from an earlier boot, the next Init
    // would take this boot for a restart and clear the bits although the compaction is still to
    // come.
    ini.Set(kMeasurement, L"LastBootTimeSignature", std::to_wstring(BootSignature()));
    (void)ini.Save();
    // Sets the bits in settings and in the file together. While either registration bit stands, a
    // later Init in the same boot leaves the follow-up program alone.
    StoreRebootPrepared(prepared);
    m_log.Print(TraceLevel::kInfo, "Stop: VorEvurezThread, defragmentation initiated (%d), duration: %s", prepared,
                Duration(start).c_str());
    return prepared;
}

// Init calls this only while it holds the lockout, and after it has cleared rebootPrepared for a
// restarted machine. Both matter: the bits decide whether the follow-up may be removed, and the
// lockout keeps another engine from arming meanwhile.
void HiveAnalysisEngine::TidyAfterRestart(bool restarted)
{
    const AfterRestartPlaces places{m_dataFolder, SystemFolder(), WindowsFolder()};
    if (places.systemFolder.empty() || places.windowsFolder.empty())
        return;
    // Set bits mean the armed boot has not come yet. They are clear after a restart and also when
    // nothing was armed, so RemoveFollowUp must cope with finding nothing to remove.
    if ((settings.rebootPrepared & (kBootCompactionRegistered | kFollowUpTaskRegistered)) == 0)
    {
        // The follow-up program runs while Bootcompact's file is still where
        // its entry names it, so it can mark the boot and remove the entry.
        FollowUpSeams seams;
        seams.taskPresent = [](const std::wstring& name) { return IsMonitoringTaskPresent(name); };
        seams.deleteTask = [this](const std::wstring& name) { return DeleteMonitoringTask(name, m_log); };
        seams.trusted = [this](const std::wstring& path, HANDLE file) { return IsTrusted(path, file); };
        // The follow-up counts as run only when RunProcessAndWait reports ERROR_SUCCESS; the wait
        // is limited to 60 seconds so that Init cannot hang on it.
        seams.run = m_options.runFollowUp
                        ? m_options.runFollowUp
                        : [](const std::wstring& path, const std::wstring& parameters) {
                              return RunProcessAndWait(KvString(path.c_str()), KvString(parameters.c_str()), 0, true,
                                                       kFollowUpRunLimitMs, nullptr) == ERROR_SUCCESS;
                          };
        RemoveFollowUp(places, m_taskName, seams, m_log);
    }
    // Bootcompact reads its file at the next boot: it is moved only once that boot has come.
    if (restarted && !settings.lastSessionId.empty())
        (void)KeepLastSessionFiles(places, settings.lastSessionId, m_log);
}

} // namespace hivetidy
