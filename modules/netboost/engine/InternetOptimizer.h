#pragma once
// CInternetOptimizer: Netboost's engine for one process, shared by the module
// object and its page. It loads the groups of setting clusters from
// IntOptSettings.dat, gives each setting what Int_Old_v1.dat keeps for it and
// its texts from IntOpt_texts.dat, drops the browser clusters of browsers not
// installed, and then checks, optimises or resets everything.
//
//   CInternetOptimizer* optimizer = CInternetOptimizer::Instance();   null: the data file is missing
//   int wrong = optimizer->CheckSettings(cancel);
//   changed = optimizer->OptimizeAll();                                a report line per changed setting
//   optimizer->ResetSettings(changed);                                 only what that call changed
//   CInternetOptimizer::DestroyInstance();
//
// Every operation holds the optimizer's lock. What a setting replaces is in
// the store before it changes anything, so nothing is left to save at the end.
#include "modules/netboost/engine/PreviousValueStore.h"
#include "modules/netboost/engine/SettingCluster.h"

#include <memory>
#include <mutex>
#include <vector>

namespace netboost
{
class IProgressHost
{
  public:
    virtual ~IProgressHost() = default;
    virtual void OnProgress(double percent) = 0;
    virtual void AddReportLine(const KvString& text) = 0;
};

struct ClusterGroup
{
    KvString id;
    KvString name;
    std::vector<std::unique_ptr<CSettingCluster>> clusters;

    // Removes the first cluster whose id equals the text without regard to case.
    void RemoveCluster(const KvString& id);
};

// The running Windows as a bit of the data files' winVer masks: 5.1 -> 2,
// 6.0 -> 4, 6.1 -> 8, 6.2 -> 16, any other version 1.
int GetWindowsVersionBit();
int WindowsVersionBitOf(const KvString& versionText);

// A setting's name as a report line shows it: trimmed, one trailing colon removed.
KvString ReportName(const KvString& name);

struct OptimizerFiles
{
    KvString settingsFile;
    KvString textsFile; // empty: none
    KvString storeFile; // empty: nothing can be kept, so nothing is changed
    int windowsBit = 1;
};

class CInternetOptimizer
{
  public:
    // The process's optimizer over the module folder's files; null (logged)
    // when IntOptSettings.dat is missing. Safe from any thread.
    static CInternetOptimizer* Instance();
    static void DestroyInstance();

    explicit CInternetOptimizer(const OptimizerFiles& files);
    ~CInternetOptimizer();
    CInternetOptimizer(const CInternetOptimizer&) = delete;
    CInternetOptimizer& operator=(const CInternetOptimizer&) = delete;

    int CheckSettings(const ICancelSource* cancel);
    // The settings whose value this call changed, for ResetSettings.
    std::vector<CInternetSetting*> OptimizeAll();
    void ResetOptimized();
    // Puts back the settings one OptimizeAll changed, leaving the rest as they are.
    void ResetSettings(const std::vector<CInternetSetting*>& settings);
    int GetWrongSettingsCount() const { return m_wrongSettingsCount; }
    // Settings the last check found not optimal where they may not be changed
    // (a read-only file); they are not among the wrong ones, which an optimise can change.
    int GetLockedSettingsCount() const { return m_lockedSettingsCount; }
    // Settings whose state the last check could not learn (a command that gave
    // no answer in time, a file not reached); not among the wrong ones either.
    int GetUnknownSettingsCount() const { return m_unknownSettingsCount; }
    // Of the settings, those that the last check found optimal: neither wrong,
    // nor locked, nor unknown.
    int CountOptimal(const std::vector<const CInternetSetting*>& settings);
    // The settings the last check found not optimal (those an optimise changes).
    std::vector<const CInternetSetting*> NotOptimalSettings();
    void SetProgressHost(IProgressHost* host) { m_progressHost = host; }

    // Walk the groups only under Lock().
    std::recursive_mutex& Lock() { return m_lock; }
    const std::vector<ClusterGroup>& GetGroups() const { return m_groups; }

  private:
    void FillDataWithLocalizations();
    void FilterSettings();

    std::recursive_mutex m_lock;
    int m_wrongSettingsCount = 0;
    int m_lockedSettingsCount = 0;
    int m_unknownSettingsCount = 0;
    OptimizerFiles m_files;
    PreviousValueStore m_store;
    std::vector<ClusterGroup> m_groups;
    IProgressHost* m_progressHost = nullptr;
};
} // namespace netboost
