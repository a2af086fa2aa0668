#pragma once
// The registry cleaner engine: its folder below the user content folder,
// settings file, log and lists, set up once by Init and written back by
// DeInit, each phase under the machine-wide lockout.
//
//   RegCleanerEngine engine;
//   if (engine.Init()) { ... runs ... }
//   engine.DeInit();
#include "CleaningAge.h"
#include "EngineLockout.h"
#include "MyLogfile.h"
#include "RecordStringList.h"

#include <string>

namespace regscrub
{

constexpr wchar_t EngineName[] = L"RegCleanerDll";

// Tests set the user content folder and the lockout name; empty values
// take install.cfg's UserContentPath and the machine-wide name.
struct EngineOptions
{
    std::wstring userContentPath;
    std::wstring lockoutName;
    int logLevel = -1; // -1: DebugLevel of [TraceLog] in install.cfg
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

  private:
    [[nodiscard]] bool SetUpFolders(const Options& options);
    void ReadSettings();
    void WriteSettings();
    [[nodiscard]] bool OpenLog(const Options& options);
    void LoadLists();
    void SaveIgnoreList();

    bool m_available = false;
    std::wstring m_lockoutName;
    std::wstring m_engineFolder;
    std::wstring m_backupsFolder;
    std::wstring m_settingsFile;
    std::wstring m_logFile;
    std::wstring m_ignoreListFile;
    RecordStringList m_ignoreList;
    RecordStringList m_whiteList;
    RecordStringList m_blackList;
    regtools::MyLogfile m_log;
};

} // namespace regscrub
