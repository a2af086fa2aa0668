#pragma once
// The registry cleaner engine: its folder below the user content folder,
// settings file, log and lists, set up once by Init and written back by
// DeInit, each phase under the machine-wide lockout; in between, runs of the
// seven scan categories on a thread of their own.
//
//   RegCleanerEngine engine;
//   engine.SetHost(&module);                  progress, check details, report lines
//   if (engine.Init()) {
//       engine.mode = ModeScan;   found = engine.RunRegCleaner();    one detail entry per category
//       engine.mode = ModeClean;  cleaned = engine.RunRegCleaner();  the ticked categories
//   }
//   engine.DeInit();
#include "modules/common/regtools/EngineLockout.h"
#include "modules/common/regtools/FileInfo.h"
#include "modules/common/regtools/MyLogfile.h"
#include "modules/regscrub/categories/RegistryLocations.h"
#include "modules/regscrub/engine/RegCleanerHost.h"
#include "modules/regscrub/lists/CleaningAge.h"
#include "modules/regscrub/lists/RecordStringList.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace regscrub
{

constexpr wchar_t kEngineName[] = L"RegCleanerDll";
constexpr wchar_t kLockoutMutexName[] = L"Global\\RegCleanerDll Multiple Instance Lockout";

// What a run does with each problem it finds.
enum RegCleanerMode : int
{
    ModeScan = 0,        // count; one detail entry per category
    ModeClean = 1,       // as ModeBackupClean: export, record, delete what reached the export, report line
    ModeBackup = 2,      // export into the category's backup file
    ModeBackupClean = 3, // record, export, delete (only what reached the export), report line
    ModeKeyCount = 4,    // nothing: each category answers how many entries it would examine
};
// Raises the worker thread's priority for the run (never the process class).
constexpr int kRaisePriorityBit = 0x400;

[[nodiscard]] const wchar_t* GetModeName(int mode);

// Tests set the user content folder and the lockout name; empty values
// take install.cfg's UserContentPath and the machine-wide name.
struct EngineOptions
{
    std::wstring userContentPath;
    std::wstring lockoutName;
    int logLevel = -1; // -1: DebugLevel of [TraceLog] in install.cfg
    // A key below HKEY_CURRENT_USER that mirrors the scanned roots; empty: the real registry.
    std::wstring registrySandbox;
    int runLockoutTries = regtools::kRunLockoutTries; // rounds of 100 ms a run waits for the lockout
};

class RegCleanerEngine
{
  public:
    using Options = EngineOptions;

    RegCleanerEngine() = default;
    ~RegCleanerEngine();
    RegCleanerEngine(const RegCleanerEngine&) = delete;
    RegCleanerEngine& operator=(const RegCleanerEngine&) = delete;

    // False leaves the engine unavailable: no administrator rights, a user
    // content folder that does not exist, or a log that cannot be created.
    [[nodiscard]] bool Init(const Options& options = Options());
    // False only without administrator rights.
    bool DeInit();
    [[nodiscard]] bool IsAvailable() const { return m_available; }

    [[nodiscard]] const std::wstring& EngineFolder() const { return m_engineFolder; }
    [[nodiscard]] const std::wstring& BackupsFolder() const { return m_backupsFolder; }
    [[nodiscard]] const std::wstring& SettingsFile() const { return m_settingsFile; }
    [[nodiscard]] const std::wstring& LogFile() const { return m_logFile; }
    [[nodiscard]] CleaningLists Lists() { return {&m_ignoreList, &m_blackList, &m_log}; }
    [[nodiscard]] RecordStringList& IgnoreList() { return m_ignoreList; }
    [[nodiscard]] RecordStringList& WhiteList() { return m_whiteList; }
    [[nodiscard]] RecordStringList& BlackList() { return m_blackList; }
    [[nodiscard]] regtools::MyLogfile& Log() { return m_log; }

    int slowExecuteTime = 0; // ms of the first run after a boot
    int fastExecuteTime = 0; // ms of a later run in the same boot session
    int sameBootCounter = 0;
    int mode = ModeScan; // of the next run, with kRaisePriorityBit

    // --- Runs -----------------------------------------------------------------

    void SetHost(IRegCleanerHost* host) { m_host = host; }
    [[nodiscard]] IRegCleanerHost* Host() const { return m_host; }
    [[nodiscard]] const RegistryLocations& Locations() const { return m_locations; }

    // Runs RegCleanerThreadProc on its own thread in the current mode and
    // waits for it: the number of problems (of entries in KeyCount mode), 0
    // when the thread could not start. An abort ends the run at the next
    // entry; the thread is never killed, so no deletion is cut in half.
    int RunRegCleaner();
    // The thread body (callable directly on a thread of the caller's).
    int RegCleanerThreadProc();

    void RequestAbort() { m_abort.store(true); }
    void ClearAbort() { m_abort.store(false); }
    [[nodiscard]] bool IsAborted() const { return m_abort.load(); }
    [[nodiscard]] const std::atomic<bool>* AbortFlag() const { return &m_abort; }
    [[nodiscard]] int TotalKeyCount() const { return m_totalKeyCount; }
    // The folder of the current backup run ("" in the modes that delete and export nothing).
    [[nodiscard]] const std::wstring& BackupRunFolder() const { return m_backupRunFolder; }

    // --- Operations of the scan categories ------------------------------------

    // KEY_READ and 0x2001F with the view bits of this machine.
    [[nodiscard]] REGSAM ReadRights() const;
    [[nodiscard]] REGSAM WriteRights() const;
    // The current mode without kRaisePriorityBit.
    [[nodiscard]] int RunMode() const { return m_runMode; }
    // Once per examined key or value; reports per-mille progress at most
    // every 111 ms and sets the abort flag when the host says stop.
    void ReportScanProgress();
    // Deletes the key with everything below it, children first; true when
    // the key is gone. A tree with a black-listed entry inside is left whole.
    // removed receives every key that went, also when the key itself stays.
    bool DeleteKeyTree(HKEY root, const wchar_t* key, REGSAM rights, std::vector<std::wstring>* removed = nullptr);
    // Whether the black list names a key or value below key (a list that
    // cannot be read counts as naming one).
    [[nodiscard]] bool BlackListedInside(HKEY root, const wchar_t* key, REGSAM rights);
    bool DeleteRegValue(HKEY root, const wchar_t* key, HKEY opened, const wchar_t* value);
    // A "Key: <root>\<key>" line in the resolve report while a clean runs.
    void ReportDeletedKey(HKEY root, const wchar_t* key, const wchar_t* value);
    // "Key: <root>\<key> - Value: <value>" (root null: ".") and "Missing: <text>".
    void LogKeyProblem(HKEY root, const wchar_t* key, const wchar_t* value, const wchar_t* missing);
    void LogLastError(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
    // "<system text> (<code & 0xFFFFFF> [0x<code>])" in UTF-8.
    [[nodiscard]] static std::string FormatSystemError(DWORD code);
    // The lists and today's clock for CleaningAge and RecordCleaning.
    [[nodiscard]] const CleaningClock& Clock() const { return m_clock; }

  private:
    static DWORD WINAPI ThreadStart(void* engine);
    int RunCategories();
    void CountKeys();
    void AddScanEntry(const std::wstring& text, int count);
    void PrepareBackupRun();

    [[nodiscard]] bool SetUpFolders(const Options& options);
    void ReadSettings();
    void WriteSettings();
    [[nodiscard]] bool OpenLog(const Options& options);
    void LoadLists();
    void SaveIgnoreList();
    void LogVersions();
    void ReleaseCaseTables();

    bool m_available = false;
    bool m_caseTablesHeld = false;
    std::wstring m_lockoutName;
    int m_runLockoutTries = regtools::kRunLockoutTries;
    std::wstring m_engineFolder;
    std::wstring m_backupsFolder;
    std::wstring m_settingsFile;
    std::wstring m_logFile;
    std::wstring m_ignoreListFile;
    RecordStringList m_ignoreList;
    RecordStringList m_whiteList;
    RecordStringList m_blackList;
    regtools::MyLogfile m_log;

    regtools::FileInfo m_ownVersion{};
    bool m_versionRead = false;
    IRegCleanerHost* m_host = nullptr;
    RegistryLocations m_locations;
    std::atomic<bool> m_abort{false};
    int m_runMode = ModeScan;
    int m_totalKeyCount = 0;
    int m_progressCounter = 0;
    int m_lastPermille = 0;
    DWORD m_lastProgressTick = 0;
    bool m_progressReported = false;
    bool m_reportActive = false;
    CleaningClock m_clock;
    std::wstring m_backupRunFolder;
};

} // namespace regscrub
