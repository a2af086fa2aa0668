#pragma once
// The hive analysis engine ("VorEvurezDll" in its lockout, settings file and
// log): it walks every loaded hive named by the hive list, estimates the
// size its data would take in a freshly written hive file and compares that
// with the hive file on disk. The mean deviation over the hives, in
// hundredths of a percent, is the module's fragmentation figure.
//
//   HiveAnalysisEngine engine;
//   engine.SetHost(&module);                    // progress; false from it aborts
//   if (engine.Init(options)) {                 // settings file, trace log
//       engine.mode = kModeScan;
//       int figure = engine.Run();              // 0 when it did not run
//   }
//   engine.DeInit();                            // settings written under the lockout
//
// Init, DeInit and every run own the machine-wide lockout while they work,
// so the engines of the main program and the tray program never overlap.
#include "modules/common/regtools/FileInfo.h"
#include "modules/common/regtools/MyLogfile.h"
#include "modules/hivetidy/setup/BootSetupRules.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace hivetidy
{

constexpr wchar_t kEngineName[] = L"VorEvurezDll";

enum EngineMode : int
{
    kModeScan = 0,
    kModeClean = 1,
    kModeBackup = 2,
    kModeBackupClean = 3,
    kModeKeyCount = 4,
};
// Raises the engine thread's priority for the run (never the process class).
constexpr int kRaisePriorityBit = 0x400;
[[nodiscard]] const wchar_t* GetModeName(int mode);

// Receives the engine's progress on the thread that runs it.
class IHiveEngineHost
{
  public:
    virtual ~IHiveEngineHost() = default;
    // False: the host asked to stop.
    virtual bool OnEngineProgress(double percent) = 0;
};

// Tests and the test copy of the DLL set these; empty values take the
// machine's own (install.cfg, the system's hive list, the real clocks).
struct EngineOptions
{
    std::wstring userContentPath; // empty: [install] UserContentPath of install.cfg
    std::wstring lockoutName;     // empty: "Global\VorEvurezDll Multiple Instance Lockout"
    int logLevel = -1;            // -1: [TraceLog] DebugLevel of install.cfg
    HKEY hiveListRoot = HKEY_LOCAL_MACHINE;
    std::wstring hiveListKey; // empty: SYSTEM\CurrentControlSet\Control\hivelist
    int runLockoutTries = 280;
    std::function<int64_t()> bootSignature;               // minutes since 1601 of this boot
    std::function<ULONGLONG()> tickCount;                 // milliseconds, for durations
    std::function<bool(HANDLE, LARGE_INTEGER*)> fileSize; // GetFileSizeEx
    regtools::MyLogfile::Clock logClock = nullptr;        // the trace log's line time

    // The boot-time compaction's places and parties.
    HKEY systemRoot = HKEY_LOCAL_MACHINE;
    std::wstring systemKey;     // empty: "SYSTEM" (Session Manager, MountedDevices and Select below it)
    std::wstring systemFolder;  // empty: the native system folder
    std::wstring windowsFolder; // empty: the Windows folder
    std::wstring moduleFolder;  // empty: the folder of the module's own file
    std::wstring taskName;      // empty: the localized IDR_DEFRAG_TASK_NAME
    // The NT version and whether Windows is 64-bit; false: unknown.
    std::function<bool(unsigned& major, unsigned& minor, bool& windows64)> windowsVersion;
    // The maker's signature on the file the handle holds; empty: HasTrustedSignature.
    std::function<bool(const std::wstring& path, HANDLE file)> trusted;
    // Runs the follow-up program once and waits for its end; empty: the process runner.
    std::function<bool(const std::wstring& path, const std::wstring& parameters)> runFollowUp;
};

// The values of the settings file (VorEvurezDll.cfg).
struct EngineSettings
{
    int slowScanTime = 0;
    int fastScanTime = 0;
    int lastSolveTime = 0;
    int lastFragmentation = 0;
    int64_t lastMeasured = 0; // hour number
    int rebootPrepared = 0;
    std::wstring lastSessionId;
    int64_t lastKeyCount = 0;
};

class HiveAnalysisEngine
{
  public:
    HiveAnalysisEngine() = default;
    ~HiveAnalysisEngine();
    HiveAnalysisEngine(const HiveAnalysisEngine&) = delete;
    HiveAnalysisEngine& operator=(const HiveAnalysisEngine&) = delete;

    // False leaves the engine unavailable: no administrator rights, no user
    // content folder, or a trace log that cannot be made (each logged).
    [[nodiscard]] bool Init(const EngineOptions& options = EngineOptions());
    // Writes the settings back, only while it holds the lockout; then closes the log.
    void DeInit();
    [[nodiscard]] bool IsAvailable() const { return m_available; }

    void SetHost(IHiveEngineHost* host) { m_host = host; }
    // Starts the engine thread in the current mode and waits for its end,
    // reporting progress every 111 ms. Scan: the figure in hundredths of a
    // percent; Clean: 1 when the compaction was prepared; 0 when it did not
    // run or was aborted. The thread is always joined, never killed.
    int Run();
    // The thread's body; callable on a thread of the caller's.
    int ThreadProc();

    void RequestAbort() { m_abort.store(true); }
    void ClearAbort() { m_abort.store(false); }
    [[nodiscard]] bool IsAborted() const { return m_abort.load(); }
    [[nodiscard]] int KeyCounter() const { return m_keyCounter.load(); }
    // Whether the last run was a scan that walked every hive to its end and
    // measured at least one hive file: a figure of 0 from a run that did not
    // happen, or that had no file to compare with, must not be kept.
    [[nodiscard]] bool ScanCompleted() const { return m_scanCompleted.load(); }

    int mode = kModeScan;
    EngineSettings settings;
    int checksRun = 0;
    int resolutionsRun = 0;

    [[nodiscard]] const std::wstring& DataFolder() const { return m_dataFolder; }
    [[nodiscard]] const std::wstring& SettingsFile() const { return m_settingsFile; }
    [[nodiscard]] const std::wstring& LogFile() const { return m_logFile; }
    [[nodiscard]] const std::wstring& SessionId() const { return m_sessionId; }
    [[nodiscard]] regtools::MyLogfile& Log() { return m_log; }
    // Writes RebootPrepared at once (the set-up that registers the compaction does).
    void StoreRebootPrepared(int bits);
    [[nodiscard]] const std::wstring& TaskName() const { return m_taskName; }

  private:
    static DWORD WINAPI ThreadStart(void* engine);
    int Scan();
    // Clean: arms the boot-time compaction (RebootPrepared bits, 0 when nothing is armed).
    int PrepareCompaction();
    // Once the machine restarted: the last session's files into "Log"; with
    // no compaction pending, the follow-up job and program go.
    void TidyAfterRestart(bool restarted);
    [[nodiscard]] bool KeepPreviousBootExecute(const std::wstring& previous);
    [[nodiscard]] std::wstring SystemFolder() const;
    [[nodiscard]] std::wstring WindowsFolder() const;
    [[nodiscard]] std::wstring SystemKey(const wchar_t* below) const;
    [[nodiscard]] bool IsTrusted(const std::wstring& path, HANDLE file) const;
    [[nodiscard]] int64_t CountAllKeys();
    [[nodiscard]] int64_t FileSizeOf(const std::wstring& devicePath, DWORD* error);
    [[nodiscard]] ULONGLONG Ticks() const;
    [[nodiscard]] int64_t BootSignature() const;
    [[nodiscard]] std::string Duration(ULONGLONG start) const;
    [[nodiscard]] bool SetUpFolders();
    void ReadSettings();
    void WriteSettings(bool lockHeld);
    [[nodiscard]] bool OpenLog();
    void LogVersions();

    EngineOptions m_options;
    bool m_available = false;
    std::wstring m_lockoutName;
    std::wstring m_hiveListKey;
    std::wstring m_dataFolder;
    std::wstring m_settingsFile;
    std::wstring m_logFile;
    std::wstring m_sessionId;
    std::wstring m_taskName;
    regtools::MyLogfile m_log;
    regtools::FileInfo m_ownVersion{};
    bool m_versionRead = false;
    IHiveEngineHost* m_host = nullptr;
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_keyCounter{0};
    std::atomic<bool> m_scanCompleted{false};
    // The engine thread runs with the file-system redirection of a 32-bit process off.
    DWORD m_engineThread = 0;
    bool m_redirectionOff = false;
    int64_t m_scannedKeyCount = 0;
};

} // namespace hivetidy
