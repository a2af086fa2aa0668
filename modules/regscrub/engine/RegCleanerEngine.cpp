/*
 * Brings the registry cleaner engine up and down around its runs. Init works in a fixed order,
 * since each step needs the one before: folders give the paths for settings and log, and the open
 * log takes the messages about versions and lists. Only after all of that does the engine count as
 * available. DeInit goes the other way, saving the ignore list and settings before the log is
 * closed. Both hold the lockout mutex while they work if they can get it, and both need
 * administrator rights.
 */
#include "modules/regscrub/engine/RegCleanerEngine.h"
#include "foundation/files/IniFileWrite.h"
#include "platform/DataFolderDoor.h"

#include "foundation/paths/InstallConfig.h"
#include "modules/common/regtools/FileInfo.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/TextRoutines.h"
#include "modules/regscrub/lists/RegListFile.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace regscrub
{
namespace
{

constexpr wchar_t kMeasurementSection[] = L"Measurement";
constexpr DWORD kLogBufferBytes = 4194304;
constexpr int kListLogLevel = TraceLevel::kLoading;
constexpr int kSaveLogLevel = TraceLevel::kInfo;
constexpr int kErrorLogLevel = TraceLevel::kError;
constexpr int kIgnoreListCapacity = 256;
constexpr int kWhiteListCapacity = 128;
constexpr int kBlackListCapacity = 64;

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has all bits set, so without the first test a missing path would pass as a
    // folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Made and held through the door: a folder below the shared data folder that
// is a link, or lies behind one, is refused and nothing is written there.
bool EnsureFolder(const std::wstring& path)
{
    HeldChain folder;
    return folder.Hold(path, HeldChain::kMake);
}

// Gives an absolute path without trailing backslashes, so that names can be appended with one. A
// path that cannot be resolved or does not fit the buffer is used as it came.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    std::wstring full = length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : path;
    while (full.size() > 3 && full.back() == L'\\')
    {
        full.pop_back();
    }
    return full;
}

// Padded with zeros from year to second, so names sort by time; hyphens stand in for the colons
// that file names do not allow.
std::wstring LocalTimeName()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    swprintf(text, std::size(text), L"%04d-%02d-%02d %02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return text;
}

// The version block of a program file, when it holds more than the bare file.
bool ReadVersion(const wchar_t* path, regtools::FileInfo& info)
{
    // GetFileInfo gets nothing but this structure, so the path has to be filled in first.
    info = {};
    lstrcpynW(info.path, path, regtools::kFileInfoPathLength);
    return regtools::GetFileInfo(info) > 3;
}

} // namespace

// Logs the running program and then the module this code is in. The lines use the error level
// though they are no errors, so that they also show in a log set to errors only.
void RegCleanerEngine::LogVersions()
{
    wchar_t host[regtools::kFileInfoPathLength] = {};
    GetModuleFileNameW(nullptr, host, regtools::kFileInfoPathLength);
    regtools::FileInfo info{};
    if (ReadVersion(host, info))
    {
        const SYSTEMTIME& t = info.lastWritten;
        m_log.Print(kErrorLogLevel, "Host: %ls Version: %d.%d.%d.%04d (from %04d-%02d-%02d %02d:%02d:%02d)", info.path,
                    info.major, info.minor, info.build, info.revision, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                    t.wSecond);
    }
    wchar_t self[regtools::kFileInfoPathLength] = {};
    // The address of a function in this file leads to its own module, which differs from the host
    // program when the engine is in a DLL.
    regtools::GetAddressLocation(reinterpret_cast<const void*>(&ReadVersion), self, regtools::kFileInfoPathLength);
    m_versionRead = ReadVersion(self, m_ownVersion);
    if (m_versionRead)
    {
        m_log.Print(kErrorLogLevel, "Init: %ls Version: %d.%d.%d.%04d (from %s)", m_ownVersion.path, m_ownVersion.major,
                    m_ownVersion.minor, m_ownVersion.build, m_ownVersion.revision, "2014-05-16 12:59:37");
    }
}

// The flag pairs each successful InitCaseTables with one release, so calling this twice does no
// harm.
void RegCleanerEngine::ReleaseCaseTables()
{
    if (m_caseTablesHeld)
    {
        regtools::FreeCaseTables();
        m_caseTablesHeld = false;
    }
}

RegCleanerEngine::~RegCleanerEngine()
{
    if (m_available)
    {
        DeInit();
    }
}

// Settles the paths and makes the folders. An explicit path in the options goes before the
// installed configuration.
bool RegCleanerEngine::SetUpFolders(const Options& options)
{
    std::wstring userContent = options.userContentPath;
    if (userContent.empty())
    {
        userContent =
            ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath"), KvString(L"NULL")).GetString();
    }
    userContent = FullPath(userContent);
    // The engine never makes up a user content folder of its own: without it
    // there is nowhere safe for lists, backups and logs.
    if (!IsFolder(userContent))
    {
        return false;
    }
    m_engineFolder = userContent + L"\\" + kEngineName;
    m_backupsFolder = m_engineFolder + L"\\Backups";
    m_settingsFile = m_engineFolder + L"\\RegCleanerDll.cfg";
    m_ignoreListFile = m_engineFolder + L"\\IgnoreList.slw2";
    // The engine folder comes first because the backups lie inside it; if it fails, the second is
    // not tried.
    return EnsureFolder(m_engineFolder) && EnsureFolder(m_backupsFolder);
}

void RegCleanerEngine::ReadSettings()
{
    slowExecuteTime =
        static_cast<int>(GetPrivateProfileIntW(kMeasurementSection, L"SlowExecuteTime", 0, m_settingsFile.c_str()));
    fastExecuteTime =
        static_cast<int>(GetPrivateProfileIntW(kMeasurementSection, L"FastExecuteTime", 0, m_settingsFile.c_str()));
    wchar_t text[32] = {};
    GetPrivateProfileStringW(kMeasurementSection, L"LastBootTimeSignature", L"0", text, std::size(text),
                             m_settingsFile.c_str());
    const int64_t stored = _wtoi64(text);
    // Becomes 1 only if a signature was stored and it matches the present boot. A missing entry
    // reads as 0 and counts as another boot.
    sameBootCounter = stored != 0 && regtools::BootSignaturesMatch(stored, regtools::GetBootTimeSignature()) ? 1 : 0;
}

void RegCleanerEngine::WriteSettings()
{
    IniFileWrite ini(m_settingsFile);
    // With a counter of 0 the stored signature is left as it is.
    if (sameBootCounter != 0)
        ini.Set(kMeasurementSection, L"LastBootTimeSignature", std::to_wstring(regtools::GetBootTimeSignature()));
    ini.Set(kMeasurementSection, L"SlowExecuteTime", std::to_wstring(slowExecuteTime));
    ini.Set(kMeasurementSection, L"FastExecuteTime", std::to_wstring(fastExecuteTime));
    (void)ini.Save();
}

bool RegCleanerEngine::OpenLog(const Options& options)
{
    const std::wstring logFolder = m_engineFolder + L"\\Log";
    if (!EnsureFolder(logFolder))
    {
        return false;
    }
    m_logFile = logFolder + L"\\" + LocalTimeName() + L" " + kEngineName + L".log";
    if (!m_log.Open(m_logFile.c_str(), kLogBufferBytes, regtools::MyLogfile::kCloseAfterWrite,
                    regtools::MyLogfile::kTraceLogSizeLimit))
    {
        return false;
    }
    // A level of 0 or more in the options wins. A negative one asks the configuration, where text
    // that is no number ends up as level 0.
    int level = options.logLevel;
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

void RegCleanerEngine::LoadLists()
{
    // The older store is never read: its records are too old to matter.
    DeleteFileW((m_engineFolder + L"\\IgnoreList.slw1").c_str());
    (void)m_ignoreList.Init(kIgnoreListCapacity, "IgnoreList");
    (void)m_whiteList.Init(kWhiteListCapacity, "WhiteList");
    (void)m_blackList.Init(kBlackListCapacity, "BlackList");
    struct ListFile
    {
        const char* name;
        std::wstring path;
        int loaded;
    };
    const std::wstring whitePath = m_engineFolder + L"\\WhiteList.cfg";
    const std::wstring blackPath = m_engineFolder + L"\\BlackList.cfg";
    // The three loads run here, in this order, while the array is being filled; the loop below
    // only logs their results.
    const ListFile files[] = {
        {"IgnoreList", m_ignoreListFile, m_ignoreList.Load(m_ignoreListFile.c_str(), false)},
        {"WhiteList", whitePath, LoadRegList(m_whiteList, whitePath.c_str(), &m_log)},
        {"BlackList", blackPath, LoadRegList(m_blackList, blackPath.c_str(), &m_log)},
    };
    for (const ListFile& file : files)
    {
        // A list with no items takes the error line too, but Init goes on with it empty.
        if (file.loaded > 0)
        {
            m_log.Print(kListLogLevel, "%s loaded, %d Items", file.name, file.loaded);
        }
        else
        {
            m_log.Print(kListLogLevel, "%s ERROR, File: %ls", file.name, file.path.c_str());
        }
    }
}

void RegCleanerEngine::SaveIgnoreList()
{
    // Taken before saving, so the log tells how many changes this save was about.
    const int changes = m_ignoreList.GetChanges();
    const int written = m_ignoreList.Save(m_ignoreListFile.c_str());
    if (written == RecordStringList::kSaveFailed)
    {
        // The previous file stays: a lost memory of cleanings would clean
        // returning entries again at once.
        m_log.Print(kErrorLogLevel, "Save IgnoreList failed, File: %ls", m_ignoreListFile.c_str());
    }
    else if (written > 0 && changes > 0)
    {
        m_log.Print(kSaveLogLevel, "Save IgnoreList: %d Changes - %d Items", changes, written);
    }
    else if (written > 0)
    {
        m_log.Print(kSaveLogLevel, "Keep IgnoreList: %d Items", written);
    }
}

// Returns false without touching anything if the engine is already up. A failure in the folders or
// the log frees the case tables again and leaves the engine unavailable, so Init can be called
// anew.
bool RegCleanerEngine::Init(const Options& options)
{
    if (m_available || !regtools::HasAdministratorRights())
    {
        return false;
    }
    m_caseTablesHeld = regtools::InitCaseTables();
    regtools::SetOSGeneration(regtools::GetOSDescription());
    regtools::SetStopScan(false);
    ClearAbort();
    // Makes the next run count the keys afresh.
    m_totalKeyCount = 0;
    m_locations = RegistryLocations(options.registrySandbox);
    m_runLockoutTries = options.runLockoutTries;
    // Kept in the member because runs and DeInit must lock under the same name as Init.
    m_lockoutName = options.lockoutName.empty() ? std::wstring(kLockoutMutexName) : options.lockoutName;
    regtools::EngineLockout lockout(m_lockoutName);
    (void)lockout.Acquire(regtools::kInitLockoutTries, nullptr); // goes on without it, as the engine always has
    if (!SetUpFolders(options))
    {
        ReleaseCaseTables();
        return false;
    }
    ReadSettings();
    if (!OpenLog(options))
    {
        ReleaseCaseTables();
        return false;
    }
    // Known since the lock was taken above, but there was no log to write it to until now.
    if (lockout.WasAbandoned())
    {
        m_log.Print(TraceLevel::kWarning, "Lockout mutex was abandoned by its previous owner, taken over");
    }
    LogVersions();
    LoadLists();
    m_log.Flush();
    m_available = true;
    return true;
}

// False only without administrator rights; an engine that was never up, or is already down, gives
// true.
bool RegCleanerEngine::DeInit()
{
    if (!regtools::HasAdministratorRights())
    {
        return false;
    }
    if (!m_available)
    {
        return true;
    }
    regtools::EngineLockout lockout(m_lockoutName);
    const bool held = lockout.Acquire(regtools::kDeInitLockoutTries, &m_log);
    if (m_versionRead)
    {
        m_log.Print(kErrorLogLevel, "DeInit: %ls Version: %d.%d.%d.%04d", m_ownVersion.path, m_ownVersion.major,
                    m_ownVersion.minor, m_ownVersion.build, m_ownVersion.revision);
    }
    // Must come before the lists are freed, or there would be nothing left to save.
    SaveIgnoreList();
    m_ignoreList.Free();
    m_whiteList.Free();
    m_blackList.Free();
    // The settings are written only under the lock, so that two engines do not write the file at
    // the same time.
    if (held)
    {
        WriteSettings();
    }
    m_log.Flush();
    m_log.Close();
    ReleaseCaseTables();
    m_available = false;
    return true;
}

} // namespace regscrub
