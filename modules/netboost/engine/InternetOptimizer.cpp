/*
 * Builds a tree of groups, clusters and settings and runs checks, optimisations and resets over
 * it. The constructor reads the definitions, ties each setting to the store, adds the texts and
 * then drops clusters of browsers that are not installed; after that the tree keeps its shape. A
 * check leaves its result in flags on the settings and in three counters here, and the query
 * methods read those instead of checking again. Walks over the finished tree hold the recursive
 * m_lock, while a separate global mutex guards only the creation and destruction of the shared
 * instance.
 */
#include "modules/netboost/engine/InternetOptimizer.h"

#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <atomic>
#include <cwchar>

namespace netboost
{
namespace
{
constexpr int kTraceLoad = 14;
constexpr int kTraceTexts = 16;
constexpr wchar_t kBrowserGroup[] = L"group_browser";

// Guards g_instance alone; the optimizer's contents are under its own m_lock.
std::mutex g_instanceLock;
std::unique_ptr<CInternetOptimizer> g_instance;

void LogText(const wchar_t* what, const KvString& id, const KvString& text)
{
    CrashHandlerTraceW(kTraceTexts,
                       L"InternetTuning # CInternetOptimizer::FillDataWithLocalizations ## %ls found: %ls => %ls", what,
                       id.GetString(), text.GetString());
}

// The first two "%s" of the text replaced in turn.
KvString FormatTwo(const KvString& format, const KvString& first, const KvString& second)
{
    // Plain search and replace, so other percent signs stay as they are. "%s set to %s" with
    // "Cache" and "10" first becomes "Cache set to %s", then "Cache set to 10". A text with fewer
    // placeholders just uses fewer values.
    std::wstring text = format.GetString();
    for (const KvString* value : {&first, &second})
    {
        const size_t at = text.find(L"%s");
        if (at == std::wstring::npos)
            break;
        text.replace(at, 2, value->GetString());
    }
    return KvString(text.c_str());
}
} // namespace

// Erasing destroys the cluster, and clusterId may be that cluster's own id, as in FilterSettings.
// Returning at once means that neither it nor the iterator is used afterwards.
void ClusterGroup::RemoveCluster(const KvString& clusterId)
{
    for (auto it = clusters.begin(); it != clusters.end(); ++it)
        if ((*it)->GetId().CompareNoCase(clusterId.GetString()) == 0)
        {
            clusters.erase(it);
            return;
        }
}

// Exact comparison works here because the parsed text and the literal round to the same double.
// Parsing stops at a second dot, so "6.1.7601" gives 6.1 and bit 8, while "10.0" or an empty text
// gives 1.
int WindowsVersionBitOf(const KvString& versionText)
{
    const double version = std::wcstod(versionText.GetString(), nullptr);
    if (version == 5.1)
        return 2;
    if (version == 6.0)
        return 4;
    if (version == 6.1)
        return 8;
    if (version == 6.2)
        return 16;
    return 1;
}

int GetWindowsVersionBit()
{
    // The value 1 also means not looked up yet, so on a version whose bit is 1 the lookup is
    // repeated on each call. Threads arriving together may each do the lookup and store its
    // result.
    static std::atomic<int> bit{1};
    if (bit == 1)
        bit = WindowsVersionBitOf(KvString(GetWindowsVersionText().GetString()));
    return bit;
}

KvString ReportName(const KvString& name)
{
    KvString text = name;
    text.TrimStart();
    text.TrimEnd();
    if (text.EndsWith(L":"))
        text = text.Left(text.GetLength() - 1);
    // The second trim removes blanks that stood before the colon: "Cache size : " becomes "Cache
    // size :", then "Cache size " and at last "Cache size".
    text.TrimStart();
    text.TrimEnd();
    return text;
}

// The pointer is borrowed and valid only until DestroyInstance. The lock is held through the whole
// construction, so a second caller waits instead of building another optimizer.
CInternetOptimizer* CInternetOptimizer::Instance()
{
    const std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
    {
        KvString folder = KvOSAL::KvPath(GetOwnModulePath()).GetFolder();
        KvOSAL::AddTrailingBackslash(folder);
        OptimizerFiles files;
        files.settingsFile = folder + kSettingsFileName;
        // Leaves g_instance empty, so a later call looks for the file again.
        if (GetFileAttributesW(files.settingsFile.GetString()) == INVALID_FILE_ATTRIBUTES)
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"### ERROR ### InternetTuning # CInternetOptimizer::CInternetOptimizer ## SettingsFile "
                               L"NOT found: %ls",
                               files.settingsFile.GetString());
            return nullptr;
        }
        files.textsFile = SettingTexts::FindFile(folder);
        files.storeFile = PreviousValueStore::DefaultPath();
        files.windowsBit = GetWindowsVersionBit();
        g_instance = std::make_unique<CInternetOptimizer>(files);
    }
    return g_instance.get();
}

// Invalidates the pointers handed out by Instance and the setting pointers taken from the
// optimizer. A later Instance call builds a new one from the files.
void CInternetOptimizer::DestroyInstance()
{
    const std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instance.reset();
}

// Loads what the store kept before the settings exist, so that each can be given its original
// value as it is set up.
CInternetOptimizer::CInternetOptimizer(const OptimizerFiles& files) : m_files(files), m_store(files.storeFile)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## SettingsFile "
                       L"found: %ls",
                       files.settingsFile.GetString());
    m_store.EnsureFile();
    const std::unique_ptr<SimpleXMLElement> kept = m_store.Load();
    SettingDefinitions definitions = ReadSettingDefinitions(files.settingsFile, files.windowsBit);
    size_t clusterCount = 0;
    for (GroupDefinition& groupDefinition : definitions.groups)
    {
        ClusterGroup group;
        group.id = groupDefinition.id;
        CrashHandlerTraceW(kTraceLoad,
                           L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## ClusterGroup added: %ls",
                           group.id.GetString());
        for (ClusterDefinition& clusterDefinition : groupDefinition.clusters)
        {
            // The settings are prepared before the cluster is made, because clusterDefinition is
            // moved into it below.
            for (const auto& setting : clusterDefinition.settings)
            {
                setting->SetJournal(&m_store);
                // Entries are found by setting id, the name that MakeStoreEntry gives them. The
                // loaded tree is freed when the constructor returns, so nothing may keep a pointer
                // into it.
                if (kept)
                    setting->LoadOriginal(kept->FindChild(CString(setting->GetId().GetString())));
            }
            // A run on a cluster's own thread holds the optimizer's lock and ends with a check of everything.
            auto cluster = std::make_unique<CSettingCluster>(std::move(clusterDefinition), &m_lock,
                                                             [this] { CheckSettings(nullptr); });
            CrashHandlerTraceW(kTraceLoad,
                               L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## SettingCluster added: %ls",
                               cluster->GetId().GetString());
            group.clusters.push_back(std::move(cluster));
            ++clusterCount;
        }
        m_groups.push_back(std::move(group));
    }
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## ClusterGroups "
                       L"found: %i",
                       static_cast<int>(m_groups.size()));
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## "
                       L"SettingClusters found: %i",
                       static_cast<int>(clusterCount));
    // The texts come first because FilterSettings logs the cluster names that are filled in here.
    FillDataWithLocalizations();
    FilterSettings();
}

// Takes no lock: a run needs m_lock for its closing check, so holding it here while waiting for
// that run would deadlock. m_store is declared before m_groups and is therefore destroyed after
// the settings that point to it.
CInternetOptimizer::~CInternetOptimizer()
{
    // A run still going checks every cluster when it ends: all runs end before any cluster goes.
    for (ClusterGroup& group : m_groups)
        for (const auto& cluster : group.clusters)
            cluster->EndRuns();
}

void CInternetOptimizer::FillDataWithLocalizations()
{
    SettingTexts texts;
    // Without a texts file the group names stay empty and the optimizer works on.
    if (!texts.Load(m_files.textsFile))
        return;
    for (ClusterGroup& group : m_groups)
    {
        group.name = texts.Name(group.id);
        LogText(L"Name", group.id, group.name);
        for (const auto& cluster : group.clusters)
        {
            cluster->SetTexts(texts.Name(cluster->GetId()), texts.Description(cluster->GetId()));
            LogText(L"Name", cluster->GetId(), cluster->GetName());
            LogText(L"Description", cluster->GetId(), cluster->GetDescription());
            for (const auto& setting : cluster->GetSettings())
            {
                setting->SetName(texts.Name(setting->GetId()));
                setting->SetDescription(texts.Description(setting->GetId()));
                LogText(L"Name", setting->GetId(), setting->GetName());
                LogText(L"Description", setting->GetId(), setting->GetDescription());
            }
        }
    }
}

// Only the browser group is filtered; clusters of other groups stay whether or not they report
// themselves installed.
void CInternetOptimizer::FilterSettings()
{
    for (ClusterGroup& group : m_groups)
    {
        if (group.id.CompareNoCase(kBrowserGroup) != 0)
            continue;
        for (size_t i = 0; i < group.clusters.size();)
        {
            CSettingCluster& cluster = *group.clusters[i];
            if (cluster.IsInstalled())
            {
                CrashHandlerTraceW(TraceLevel::kError,
                                   L"InternetTuning # CInternetOptimizer::FilterSettings ## Browser is installed: %ls",
                                   cluster.GetName().GetString());
                ++i;
                continue;
            }
            CrashHandlerTraceW(TraceLevel::kError,
                               L"InternetTuning # CInternetOptimizer::FilterSettings ## Browser is NOT installed: %ls",
                               cluster.GetName().GetString());
            // This destroys the object that cluster refers to, so the reference must not be used
            // after it.
            group.RemoveCluster(cluster.GetId());
            // The scan starts over after a removal. With A, B and C where only B is missing, A is
            // passed, B is removed, and then A and C are looked at from the start. It ends because
            // every restart has one cluster fewer.
            i = 0;
        }
    }
}

// A null cancel means that the check cannot be cancelled. The lock has to be recursive, since a
// cluster's run already holds it when it calls back here on its own thread.
int CInternetOptimizer::CheckSettings(const ICancelSource* cancel)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    int count = 0;
    int locked = 0;
    int unknown = 0;
    for (ClusterGroup& group : m_groups)
        for (const auto& cluster : group.clusters)
        {
            if (cancel != nullptr && cancel->IsCancelRequested())
            {
                // Partial counts are dropped, so a cancelled check returns 0 just as a check with
                // nothing wrong does. The break leaves only this group; the next group meets the
                // request at its first cluster.
                count = 0;
                locked = 0;
                unknown = 0;
                CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CInternetOptimizer::CheckSettings ## Aborted "
                                                       L"by user!");
                break;
            }
            count += cluster->Check(cancel);
            // These two belong to the Check just made and have to be read after it.
            locked += cluster->GetLockedCount();
            unknown += cluster->GetUnknownCount();
        }
    m_wrongSettingsCount = count;
    m_lockedSettingsCount = locked;
    m_unknownSettingsCount = unknown;
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CInternetOptimizer::CheckSettings ## WrongSettingsCount: %i", count);
    return count;
}

// Finds changes by comparing each setting's value before and after its cluster is optimised, not
// by trusting a result code. The returned pointers still belong to the clusters.
std::vector<CInternetSetting*> CInternetOptimizer::OptimizeAll()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CInternetSetting*> changed;
    const KvString format(LoadLocalizedString(L"IDS_INTOPT_REPORT_LOG", false).GetString());
    for (ClusterGroup& group : m_groups)
        for (const auto& cluster : group.clusters)
        {
            // Both lists run parallel to GetSettings(), and the loop after Optimize relies on the
            // same index meaning the same setting.
            std::vector<KvString> before;
            std::vector<KvString> optimal;
            for (const auto& setting : cluster->GetSettings())
            {
                KvString value;
                setting->ReadCurrentValue(value, true);
                before.push_back(value);
                optimal.push_back(setting->GetOptimalValue());
            }
            cluster->Optimize();
            for (size_t i = 0; i < before.size(); ++i)
            {
                // Reported only when it changed: a command's shown value is not the text it finds.
                CInternetSetting& setting = *cluster->GetSettings()[i];
                KvString after;
                setting.ReadCurrentValue(after, true);
                if (after.Compare(before[i]) == 0)
                    continue;
                changed.push_back(&setting);
                // A change from "0" to an optimal "1" gets a report line. A setting that already
                // showed the optimal text but reads differently now gets none, yet it is in
                // changed and can be reset.
                if (m_progressHost != nullptr && before[i].Compare(optimal[i]) != 0)
                    m_progressHost->AddReportLine(FormatTwo(format, ReportName(setting.GetName()), optimal[i]));
            }
        }
    return changed;
}

// Goes by the flags of the last check and reads no setting anew. The pointers stay valid as long
// as the optimizer, and the list can be given to CountOptimal after a later check to see how many
// have become optimal.
std::vector<const CInternetSetting*> CInternetOptimizer::NotOptimalSettings()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<const CInternetSetting*> settings;
    for (ClusterGroup& group : m_groups)
        for (const auto& cluster : group.clusters)
            for (const auto& setting : cluster->GetSettings())
                if (setting->IsNotOptimal())
                    settings.push_back(setting.get());
    return settings;
}

int CInternetOptimizer::CountOptimal(const std::vector<const CInternetSetting*>& settings)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    int optimal = 0;
    // IsNotOptimal alone is not enough: CFirefoxSetting, for one, leaves it false for a read-only
    // or unreadable file.
    for (const CInternetSetting* setting : settings)
        if (!setting->IsNotOptimal() && !setting->IsLocked() && !setting->IsUnknown())
            ++optimal;
    return optimal;
}

// The pointers must come from this optimizer while it still exists. A reset that fails does not
// stop the ones after it.
void CInternetOptimizer::ResetSettings(const std::vector<CInternetSetting*>& settings)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (CInternetSetting* setting : settings)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CInternetOptimizer::ResetSettings ## %ls",
                           setting->GetId().GetString());
        (void)setting->Reset();
    }
}

// Works by whole clusters and by their present state, whereas ResetSettings takes an exact list.
void CInternetOptimizer::ResetOptimized()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (ClusterGroup& group : m_groups)
        for (const auto& cluster : group.clusters)
            if (cluster->GetState() == CSettingCluster::kResettable)
                cluster->Reset();
}
} // namespace netboost
