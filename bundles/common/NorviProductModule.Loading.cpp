// Loading the listed sub-modules, their kinds and enabled state, and the
// statistics a bundle leaves in the registry when it ends.
#include "bundles/common/NorviProductModule.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/registry/RegistrySettings.h"
#include "framework/module/Stopwatch.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cmath>

namespace
{
constexpr int kIdentifierBuffer = 255;
constexpr wchar_t kEnabledPrefix[] = L"ENABLED_";
constexpr LONG kEnabledValueSize = 1;

// For a sub-module named abc this gives ENABLED_abc, with the name's case kept.
KvString EnabledValueName(const std::wstring& name)
{
    return KvString(kEnabledPrefix) + name.c_str();
}

// The format must hold exactly one %s: with %s_TotalSolvedProblems and abc the result is
// abc_TotalSolvedProblems.
KvString CounterName(const wchar_t* format, const std::wstring& name)
{
    KvString text;
    text.Format(format, name.c_str());
    return text;
}
} // namespace

// modules\<name>\<name>.dll in the folder two levels above the bundle's own folder.
KvString CNorviProductModule::SubModulePath(const std::wstring& name) const
{
    KvOSAL::KvPath path(GetOwnModulePath());
    // The first step that fails ends the chain and yields an empty string, which LoadModules
    // treats like a missing file.
    if (!path.MoveToParent() || !path.MoveToParent() || !path.AppendComponent(L"modules") ||
        !path.AppendComponent(name.c_str()))
        return KvString();
    path.SetFileTitle(name.c_str());
    path.SetExtension(L"dll");
    return path.GetPathString();
}

int CNorviProductModule::LoadModules()
{
    if (m_isLoaded.load())
        return GetLoadedCount();
    bool idle = false;
    // Only one caller can turn the flag from false to true. Any other returns at once instead of
    // waiting for the load or run in progress.
    if (!m_busy.compare_exchange_strong(idle, true))
        return GetLoadedCount();
    // Another thread may have finished loading between the first test and the claim. Without this
    // second test the sub-modules would be appended to m_loaded twice. The claim has to be given
    // back before returning.
    if (m_isLoaded.load())
    {
        m_busy = false;
        return GetLoadedCount();
    }

    Stopwatch wholeLoad = Stopwatch::StartNew();
    NotifyLoad(true);

    // Excluded and missing sub-modules disappear from the list; their icon rectangles stay.
    const KvString excluded = ReadInstallCfgString(L"install", L"ExclModule", L"");
    std::vector<SubModuleEntry> kept;
    for (const SubModuleEntry& entry : m_subModules)
    {
        if (excluded.Find(entry.name.c_str()) >= 0)
            continue;
        const KvString path = SubModulePath(entry.name);
        if (path.IsEmpty() || !KvOSAL::IsExistingFile(path))
            continue;
        kept.push_back(entry);
    }
    // SaveStatistics sums over this list, so the counters of entries dropped here no longer reach
    // the bundle's totals. Entries that merely fail to load below stay in it and still count.
    m_subModules = kept;

    const KvString identifier = m_identifier.c_str();
    for (const SubModuleEntry& entry : m_subModules)
    {
        Stopwatch entryLoad = Stopwatch::StartNew();
        auto dll = std::make_unique<CCheckDLL>();
        IModule* module = dll->Load(SubModulePath(entry.name));
        // Skipping leaves the entry listed but not loaded, so positions drift apart: if the second
        // of three fails, index 1 in m_loaded is the third listed.
        if (module == nullptr)
            continue;
        wchar_t loadedIdentifier[kIdentifierBuffer] = {};
        module->GetIdentifier(loadedIdentifier, kIdentifierBuffer);
        // The DLL must identify itself by the listed name, case aside. On a mismatch dll goes out
        // of scope, which destroys the object and unloads the library.
        if (_wcsicmp(loadedIdentifier, entry.name.c_str()) != 0)
            continue;
        auto loaded = std::make_unique<LoadedSubModule>();
        loaded->dll = std::move(dll);
        loaded->displayFlags = entry.displayFlags;
        loaded->defaultCheckFlags = entry.defaultCheckFlags;
        loaded->name = entry.name;
        m_loaded.push_back(std::move(loaded));

        KvString line;
        line.Format(L"%s - LOAD %s (%dms)", identifier.GetString(), entry.name.c_str(),
                    static_cast<int>(entryLoad.GetElapsedMilliseconds()));
        ReportLog(TraceLevel::kVerbose, line);
    }
    RefreshKinds();

    // Sent while the busy flag is still held, so a LoadModules call arriving during the
    // notification gets the count and starts no second load.
    NotifyLoad(false);
    // Set before the busy flag is released: the next caller to claim the flag then finds the load
    // done in its second test.
    m_isLoaded = true;
    m_busy = false;
    KvString line;
    line.Format(L"LOAD %s (%dms)", identifier.GetString(), static_cast<int>(wholeLoad.GetElapsedMilliseconds()));
    ReportLog(TraceLevel::kVerbose, line);
    return GetLoadedCount();
}

const SubModuleEntry* CNorviProductModule::FindListEntry(const std::wstring& name) const
{
    for (const SubModuleEntry& entry : m_subModules)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// By name, never by position: a listed sub-module that failed to load must not
// hand its kind to the next one.
void CNorviProductModule::RefreshKinds()
{
    for (int i = 0; i < GetLoadedCount(); ++i)
    {
        LoadedSubModule& entry = *m_loaded[i];
        const SubModuleEntry* listed = FindListEntry(entry.name);
        int kind = listed ? listed->kind : SubModuleKind::kNotRefreshed;
        // Disabled wins over the listed kind, so a sub-module switched off gets kListedOnly
        // whatever the list says.
        if (!IsSubModuleEnabled(i))
            kind = SubModuleKind::kListedOnly;
        entry.kind = kind;
    }
}

// Null for any index outside 0 to count - 1: with three loaded, -1 and 3 both give null. The
// pointer is borrowed; m_loaded keeps ownership.
LoadedSubModule* CNorviProductModule::Loaded(int index)
{
    if (index < 0 || index >= GetLoadedCount())
        return nullptr;
    return m_loaded[index].get();
}

IModule* CNorviProductModule::LoadedModule(int index)
{
    LoadedSubModule* entry = Loaded(index);
    return entry && entry->dll ? entry->dll->GetModule() : nullptr;
}

void CNorviProductModule::SetSubModuleEnabled(int index, bool enabled)
{
    const LoadedSubModule* entry = Loaded(index);
    if (entry == nullptr)
        return;
    CRegistrySettings settings;
    if (!settings.WriteBool(EnabledValueName(entry->name), enabled))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %s: could not store the enabled state of %s",
                           m_identifier.c_str(), entry->name.c_str());
    // Runs even after a failed write. The kinds are worked out from what the registry holds, not
    // from the requested value, so they keep matching the stored state.
    RefreshKinds();
}

bool CNorviProductModule::IsSubModuleEnabled(int index)
{
    const LoadedSubModule* entry = Loaded(index);
    if (entry == nullptr)
        return false;
    // Only a value of exactly one byte says anything; any other reads as enabled.
    CRegistrySettings settings;
    const KvString name = EnabledValueName(entry->name);
    return settings.GetValueSize(name) != kEnabledValueSize || settings.ReadBool(name, true);
}

void CNorviProductModule::SaveStatistics()
{
    CRegistrySettings settings;
    DWORD solved = 0;
    DWORD unsolved = 0;
    for (const SubModuleEntry& entry : m_subModules)
    {
        solved += settings.ReadDword(CounterName(L"%s_TotalSolvedProblems", entry.name), 0);
        unsolved += settings.ReadDword(CounterName(L"%s_TotalUnsolvedProblems", entry.name), 0);
    }
    // The bundle's own counters carry its identifier in capitals.
    const auto bundleCounter = [this](const wchar_t* format) {
        // The whole value name is put in capitals, suffix included: abc becomes
        // ABC_TOTALSOLVEDPROBLEMS.
        KvString name = CounterName(format, m_identifier);
        name.MakeUpper();
        return name;
    };
    bool written = settings.WriteDword(bundleCounter(L"%s_TotalSolvedProblems"), solved);
    // Only a bundle that checked something has a level and open problems to tell.
    if (m_checked.load())
    {
        double level = 0.0;
        {
            // The lock covers just the copy of the level, so no registry write happens while it is
            // held.
            CSingleLock lock(m_lock);
            level = m_resultLevel;
        }
        // The write stands left of &&, so it is attempted even if an earlier one failed, and
        // written still ends false.
        written = settings.WriteDword(bundleCounter(L"%s_TotalUnsolvedProblems"), unsolved) && written;
        // Rounded up to a whole number: a level of 1.2 is stored as 2, while 2.0 stays 2.
        written = settings.WriteDword(bundleCounter(L"%s_LastLevel"), static_cast<DWORD>(std::ceil(level))) && written;
    }
    if (!written)
        CrashHandlerTraceW(TraceLevel::kDetail, L"%s: statistics not stored (no settings key)", m_identifier.c_str());
}
