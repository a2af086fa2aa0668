/*
 * Brings the hive analysis engine up and down around its runs and keeps its settings between
 * program starts. Init finds the data folder, reads the settings, compares the stored boot
 * signature with the present one to notice a restart, opens the log and tidies up after a
 * compaction. Only when all of that worked does m_available let Run start. DeInit writes back what
 * the runs changed and closes the log. Several processes can share the settings file, so a named
 * lockout is taken at both ends, and without it the settings are not written.
 */
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"
#include "foundation/files/IniFileWrite.h"
#include "platform/DataFolderDoor.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "modules/common/regtools/EngineLockout.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/TextRoutines.h"
#include "modules/hivetidy/engine/HiveList.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cstdlib>
#include <iterator>

namespace hivetidy
{
namespace
{
constexpr wchar_t kMeasurement[] = L"Measurement";
constexpr wchar_t kSession[] = L"Session";
constexpr DWORD kLogBufferBytes = 4194304;
// The version lines are no errors, but at this level they also appear in a log that is limited to
// errors.
constexpr int kVersionLogLevel = TraceLevel::kError;
constexpr DWORD kFullPathChars = MAX_PATH * 4;
constexpr size_t kTaskNameChars = 127;

// False for a missing or unreadable path as well as for a plain file.
bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Made and held through the door: a folder below the shared data folder that
// is a link, or lies behind one, is refused and nothing is written there.
bool EnsureFolder(const std::wstring& path)
{
    HeldChain folder;
    return folder.Hold(path, HeldChain::kMake);
}

// Resolves a relative path against the current directory, so SetUpFolders checks IsAbsolute first.
// A path that fails or does not fit gives an empty string. Backslashes at the end are removed, so
// "C:\Data\" becomes "C:\Data", but the limit of 3 characters keeps "C:\" whole, since "C:" means
// something else.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[kFullPathChars] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), kFullPathChars, buffer, nullptr);
    std::wstring full = length > 0 && length < kFullPathChars ? std::wstring(buffer, length) : std::wstring();
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

// Accepts "C:\Data" and paths that begin with two backslashes. "C:Data" and "\Data" are refused
// because both depend on the current drive or directory, and "C:/Data" because only backslashes
// count.
bool IsAbsolute(const std::wstring& path)
{
    return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

// The local time down to the second, with hyphens instead of colons because the text becomes part
// of a file name. Year first and fixed widths make the logs sort by time. Its 19 characters fit
// the buffer that ReadSettings uses for the id.
std::wstring SessionName()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    swprintf(text, std::size(text), L"%04d-%02d-%02d %02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return text;
}

// Clears info first, so nothing from an earlier read remains after a failure. The path is cut to
// the field's length and always terminated.
bool ReadVersion(const wchar_t* path, regtools::FileInfo& info)
{
    info = {};
    lstrcpynW(info.path, path, regtools::kFileInfoPathLength);
    return regtools::GetFileInfo(info) > 3;
}

// A missing file, section or key gives 0, and so does text that does not start with a number.
// Callers therefore read 0 as "never stored". The 32 characters hold any 64-bit number with its
// sign.
int64_t ReadIni64(const wchar_t* section, const wchar_t* key, const std::wstring& file)
{
    wchar_t text[32] = {};
    GetPrivateProfileStringW(section, key, L"0", text, static_cast<DWORD>(std::size(text)), file.c_str());
    return _wtoi64(text);
}

// Opens and saves the file for one value at a time, and a failed save is not reported. Code that
// must know the outcome uses IniFileWrite itself, as KeepPreviousBootExecute does.
void WriteIni(const wchar_t* section, const wchar_t* key, const std::wstring& value, const std::wstring& file)
{
    IniFileWrite ini(file);
    ini.Set(section, key, value);
    (void)ini.Save();
}
} // namespace

// Masks out the priority bit first, so a scan with raised priority is still called "Scan". The
// names are literals, and callers may keep the pointer.
const wchar_t* GetModeName(int mode)
{
    switch (mode & ~kRaisePriorityBit)
    {
    case kModeScan:
        return L"Scan";
    case kModeClean:
        return L"Clean";
    case kModeBackup:
        return L"Backup";
    case kModeBackupClean:
        return L"Backup & Clean";
    case kModeKeyCount:
        return L"KeyCount";
    default:
        return L"Unknown";
    }
}

// An engine whose Init failed, or that was already taken down, has m_available false, so nothing
// is written for it here.
HiveAnalysisEngine::~HiveAnalysisEngine()
{
    if (m_available)
        DeInit();
}

// Only differences between two calls are used. The 64-bit counter does not wrap after 49.7 days as
// the 32-bit one does.
ULONGLONG HiveAnalysisEngine::Ticks() const
{
    return m_options.tickCount ? m_options.tickCount() : GetTickCount64();
}

// Init compares this value with the stored one, and the saving methods store it, so both sides
// must come from the same source, be it the option or the system.
int64_t HiveAnalysisEngine::BootSignature() const
{
    return m_options.bootSignature ? m_options.bootSignature() : regtools::GetBootTimeSignature();
}

// Sets m_dataFolder and m_settingsFile, which the reading and writing of settings and the log
// depend on. It must therefore succeed before Init goes on. Its own errors go to the crash
// handler's trace, as the log is not open yet.
bool HiveAnalysisEngine::SetUpFolders()
{
    std::wstring userContent = m_options.userContentPath;
    if (userContent.empty())
        userContent =
            ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath"), KvString(L"NULL")).GetString();
    // Without the configured folder there is nowhere that is ours: never a
    // folder made up beside whatever the current directory happens to be.
    if (userContent.empty() || CompareStringOrdinal(userContent.c_str(), -1, L"NULL", -1, TRUE) == CSTR_EQUAL ||
        !IsAbsolute(userContent))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # no user content folder (UserContentPath \"%ls\")",
                           userContent.c_str());
        return false;
    }
    userContent = FullPath(userContent);
    // The user content folder has to exist already; only the engine's own folder below it is made.
    if (userContent.empty() || !IsFolder(userContent))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # the user content folder does not exist: %ls",
                           m_options.userContentPath.c_str());
        return false;
    }
    m_dataFolder = userContent + L"\\" + kEngineName;
    m_settingsFile = m_dataFolder + L"\\" + kEngineName + L".cfg";
    if (!EnsureFolder(m_dataFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # cannot create %ls (%lu)", m_dataFolder.c_str(),
                           GetLastError());
        return false;
    }
    return true;
}

// With no settings file every number becomes 0 and the session id empty. The rest of the engine
// understands these: a key count of 0 makes ThreadProc count the keys, and bits of 0 mean that no
// compaction is pending.
void HiveAnalysisEngine::ReadSettings()
{
    const std::wstring& file = m_settingsFile;
    settings.slowScanTime = static_cast<int>(ReadIni64(kMeasurement, L"SlowScanTime", file));
    settings.fastScanTime = static_cast<int>(ReadIni64(kMeasurement, L"FastScanTime", file));
    settings.lastSolveTime = static_cast<int>(ReadIni64(kMeasurement, L"LastSolveTime", file));
    settings.lastFragmentation = static_cast<int>(ReadIni64(kMeasurement, L"LastFragmentation", file));
    settings.lastMeasured = ReadIni64(kMeasurement, L"LastMeasured", file);
    settings.rebootPrepared = static_cast<int>(ReadIni64(kSession, L"RebootPrepared", file));
    wchar_t session[64] = {};
    GetPrivateProfileStringW(kSession, L"LastSessionID", L"", session, static_cast<DWORD>(std::size(session)),
                             file.c_str());
    settings.lastSessionId = session;
    settings.lastKeyCount = ReadIni64(kMeasurement, L"LastKeyCount", file);
}

// Changes the value in memory and in the file at once, without waiting for DeInit. The caller must
// hold the lockout, as Init checks and as ThreadProc ensures for PrepareCompaction.
void HiveAnalysisEngine::StoreRebootPrepared(int bits)
{
    settings.rebootPrepared = bits;
    WriteIni(kSession, L"RebootPrepared", std::to_wstring(bits), m_settingsFile);
}

void HiveAnalysisEngine::WriteSettings(bool lockHeld)
{
    // Another process's engine may be writing the same file: nothing without the lockout.
    if (!lockHeld)
    {
        m_log.Print(TraceLevel::kWarning, "DeInit: lockout not obtained, settings not written");
        return;
    }
    const std::wstring& file = m_settingsFile;
    // Bits of 0 are not written here. Init does the clearing through StoreRebootPrepared, so a
    // load that armed nothing leaves the stored session id alone.
    if (settings.rebootPrepared != 0)
    {
        // The session that armed the compaction, never this load's own: a later
        // start in the same boot must not make the files of the armed one unfindable.
        if (!settings.lastSessionId.empty())
            WriteIni(kSession, L"LastSessionID", settings.lastSessionId, file);
        WriteIni(kSession, L"RebootPrepared", std::to_wstring(settings.rebootPrepared), file);
    }
    const std::wstring signature = std::to_wstring(BootSignature());
    // The signature is stored only along with a check or a resolution. A load that ran neither
    // leaves the old one, so a restart not yet recorded is seen again by the next Init.
    if (resolutionsRun > 0)
    {
        WriteIni(kMeasurement, L"LastBootTimeSignature", signature, file);
        WriteIni(kMeasurement, L"LastSolveTime", std::to_wstring(settings.lastSolveTime), file);
    }
    if (checksRun > 0)
    {
        WriteIni(kMeasurement, L"LastBootTimeSignature", signature, file);
        WriteIni(kMeasurement, L"SlowScanTime", std::to_wstring(settings.slowScanTime), file);
        WriteIni(kMeasurement, L"FastScanTime", std::to_wstring(settings.fastScanTime), file);
        // Prefers the count of this load's full scan. Without one, such as after a cancel, the
        // earlier or freshly counted scale is kept instead of being overwritten with 0.
        const int64_t keys = m_scannedKeyCount > 0 ? m_scannedKeyCount : settings.lastKeyCount;
        WriteIni(kMeasurement, L"LastKeyCount", std::to_wstring(keys), file);
        WriteIni(kMeasurement, L"LastFragmentation", std::to_wstring(settings.lastFragmentation), file);
        WriteIni(kMeasurement, L"LastMeasured", std::to_wstring(settings.lastMeasured), file);
    }
}

// Needs m_dataFolder from SetUpFolders and the session id, which gives each session its own log
// file. Init fails if the log cannot be opened.
bool HiveAnalysisEngine::OpenLog()
{
    const std::wstring logFolder = m_dataFolder + L"\\Log";
    if (!EnsureFolder(logFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # cannot create %ls (%lu)", logFolder.c_str(),
                           GetLastError());
        return false;
    }
    m_logFile = logFolder + L"\\" + m_sessionId + L" " + kEngineName + L".log";
    m_log.SetClock(m_options.logClock);
    if (!m_log.Open(m_logFile.c_str(), kLogBufferBytes, regtools::MyLogfile::kCloseAfterWrite,
                    regtools::MyLogfile::kTraceLogSizeLimit))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # cannot open the trace log %ls", m_logFile.c_str());
        return false;
    }
    // A negative level asks for the configured one, while 0 is taken as a real choice. If the
    // configuration has no entry, the log's default level is used; an entry that is no number
    // gives 0.
    int level = m_options.logLevel;
    if (level < 0)
    {
        const KvString configured =
            ReadInstallCfgString(KvString(L"TraceLog"), KvString(L"DebugLevel"),
                                 KvString(std::to_wstring(regtools::MyLogfile::kDefaultMaxLevel).c_str()));
        level = _wtoi(configured.GetString());
    }
    m_log.SetMaxLevel(level);
    return true;
}

// Besides logging, this fills m_ownVersion and m_versionRead. DeInit repeats the engine's version
// from them without reading the file again, and skips its line if the reading failed here.
void HiveAnalysisEngine::LogVersions()
{
    wchar_t host[regtools::kFileInfoPathLength] = {};
    GetModuleFileNameW(nullptr, host, regtools::kFileInfoPathLength);
    regtools::FileInfo info{};
    if (ReadVersion(host, info))
    {
        const SYSTEMTIME& t = info.lastWritten;
        m_log.Print(kVersionLogLevel, "Host: %ls Version: %d.%d.%d.%04d (from %04d-%02d-%02d %02d:%02d:%02d)",
                    info.path, info.major, info.minor, info.build, info.revision, t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute, t.wSecond);
    }
    wchar_t self[regtools::kFileInfoPathLength] = {};
    // The address of a function in this module finds the engine's own file, which can differ from
    // the host program logged above.
    regtools::GetAddressLocation(reinterpret_cast<const void*>(&ReadVersion), self, regtools::kFileInfoPathLength);
    m_versionRead = ReadVersion(self, m_ownVersion);
    if (m_versionRead)
    {
        const SYSTEMTIME& t = m_ownVersion.lastWritten;
        m_log.Print(kVersionLogLevel, "Init: %ls Version: %d.%d.%d.%04d (from %04d-%02d-%02d %02d:%02d:%02d)",
                    m_ownVersion.path, m_ownVersion.major, m_ownVersion.minor, m_ownVersion.build,
                    m_ownVersion.revision, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    }
}

// Returns false without touching anything if the engine is already up; DeInit must come first.
// Each early return leaves m_available false, so Run does nothing and the destructor writes
// nothing.
bool HiveAnalysisEngine::Init(const EngineOptions& options)
{
    if (m_available)
        return false;
    if (!regtools::HasAdministratorRights())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## the engine needs administrator rights");
        return false;
    }
    // Stored before anything else, because the folder, signature and log methods called below read
    // their options from here.
    m_options = options;
    m_lockoutName = options.lockoutName.empty() ? regtools::LockoutNameFor(kEngineName) : options.lockoutName;
    m_hiveListKey = options.hiveListKey.empty() ? std::wstring(kHiveListKeyPath) : options.hiveListKey;
    ClearAbort();
    // WriteSettings looks at these counters to decide which values belong to this load, so they
    // must not carry over from an earlier Init.
    checksRun = 0;
    resolutionsRun = 0;
    m_scannedKeyCount = 0;
    m_sessionId = SessionName();

    regtools::EngineLockout lockout(m_lockoutName);
    // No log is passed because it is only opened further down; a missing lockout is reported once
    // it is.
    const bool held = lockout.Acquire(regtools::kInitLockoutTries, nullptr); // goes on without it
    if (!SetUpFolders())
        return false;
    ReadSettings();
    const int64_t stored = ReadIni64(kMeasurement, L"LastBootTimeSignature", m_settingsFile);
    // A stored signature of 0 means none was ever saved, and that counts as a restart. Otherwise
    // the two are compared by BootSignaturesMatch, not for plain equality.
    const bool restarted = stored == 0 || !regtools::BootSignaturesMatch(stored, BootSignature());
    if (restarted)
    {
        // The machine restarted since the last save: a prepared compaction has run (or was dropped).
        settings.lastFragmentation = 0;
        settings.lastMeasured = 0;
        if (settings.rebootPrepared != 0)
        {
            // Cleared in memory even without the lockout, but in the file only with it.
            // lastSessionId stays on purpose, as TidyAfterRestart needs it to find the files of
            // the armed session.
            settings.rebootPrepared = 0;
            if (held)
                StoreRebootPrepared(0);
        }
    }
    if (!OpenLog())
        return false;
    if (!held)
        m_log.Print(TraceLevel::kWarning, "Init: lockout not obtained, going on without it");
    LogVersions();
    m_taskName = options.taskName.empty()
                     ? LoadLocalizedString(CString(L"IDR_DEFRAG_TASK_NAME"), true, CString(L"Hivetidy")).GetString()
                     : options.taskName;
    // Cut once, before any use: the task is created, looked up and deleted under m_taskName, and a
    // name shortened in only one of these places would not be found again.
    if (m_taskName.size() > kTaskNameChars)
        m_taskName.resize(kTaskNameChars);
    // Another engine may be arming right now: its job and program are never removed under it.
    if (held)
        TidyAfterRestart(restarted);
    else
        m_log.Print(TraceLevel::kWarning, "Init: nothing tidied without the lockout");
    m_log.Flush();
    m_available = true;
    return true;
}

// The order matters: WriteSettings may still log a warning, so the log is closed after it. The
// lockout is a local and is released last, when this process has finished with the settings file.
// A second call does nothing.
void HiveAnalysisEngine::DeInit()
{
    if (!m_available)
        return;
    regtools::EngineLockout lockout(m_lockoutName);
    const bool held = lockout.Acquire(regtools::kDeInitLockoutTries, &m_log);
    if (m_versionRead)
        m_log.Print(kVersionLogLevel, "DeInit: %ls Version: %d.%d.%d.%04d", m_ownVersion.path, m_ownVersion.major,
                    m_ownVersion.minor, m_ownVersion.build, m_ownVersion.revision);
    WriteSettings(held);
    m_log.Flush();
    m_log.Close();
    m_available = false;
}

} // namespace hivetidy
