/*
 * Watches the registry's uninstall keys and tells the host about programs that should go. Run
 * waits, then loops through passes: wait for a key change, let it settle, read the list, and judge
 * it against the stored count and keys. A report leaves the bad program, if there is one, in
 * m_found and ends the run. The entry actions come later and act on that program only if the
 * entry's tag still matches it; m_foundLock guards it between the run and the actions.
 */
#include "modules/appremover/vidararid/UninstallerVidaRarid.h"

#include "modules/appremover/module/AppremoverRules.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/StarterPath.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "framework/services/NamedSemaphores.h"
#include "framework/vidararid/EntryText.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

namespace appremover
{
namespace
{
constexpr wchar_t kUninstallPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kScanArgument[] = L"/scan:Appremover";
constexpr wchar_t kChildFilter[] = L"explorer.exe";

std::wstring FolderOf(const std::wstring& path)
{
    // Keeps the trailing backslash: "C:\Apps\main.exe" gives "C:\Apps\". Without a backslash, npos
    // + 1 wraps to 0 and the folder is empty.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The private database: it reads the store but never writes it, and runs
// only its uninstall information worker.
UninstallListView ReadFromPrivateDatabase(const std::function<bool()>& stopping, const UninstallWatchSeams& seams)
{
    UninstallListView view;
    software::CSoftwareProducts products(seams.storeFolder.empty() ? nullptr : seams.storeFolder.c_str());
    products.SetReadOnly(true);
    if (seams.prepareDatabase)
        seams.prepareDatabase(products);
    if (products.AreWorkersIdle() && !products.StartUninstallInformation())
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the uninstall information did not start");
    while (!products.AreWorkersIdle() && !stopping())
        Sleep(seams.timing.pollMs);
    if (stopping())
        return view;
    view.list = products.CopyUninstallList();
    for (const software::UninstallEntry& entry : view.list)
    {
        software::SoftwareProductRecord record;
        // The hive comes from the product record. A key without a record counts as not the user's,
        // so its uninstaller is started without the switch to the desktop user.
        if (products.FindProductByKey(entry.ProductKey, &record) && record.RegRoot == HKEY_CURRENT_USER)
            view.userHiveKeys.insert(entry.ProductKey);
    }
    return view;
}
} // namespace

CUninstallerVidaRarid::CUninstallerVidaRarid(UninstallWatchSeams seams) : m_seams(std::move(seams))
{
    // Only empty members get a default, so a value given by the caller stays.
    if (m_seams.watchedKeys.empty())
        m_seams.watchedKeys = {{HKEY_LOCAL_MACHINE, kUninstallPath, KEY_WOW64_32KEY},
                               {HKEY_LOCAL_MACHINE, kUninstallPath, KEY_WOW64_64KEY},
                               {HKEY_CURRENT_USER, kUninstallPath, KEY_WOW64_32KEY},
                               {HKEY_CURRENT_USER, kUninstallPath, KEY_WOW64_64KEY}};
    if (!m_seams.text)
        m_seams.text = [](const wchar_t* key) {
            return std::wstring(LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString());
        };
    if (m_seams.mainProgramSemaphore.empty())
        m_seams.mainProgramSemaphore = AltivoSemaphore::kInstance;
    if (m_seams.programFolder.empty())
        m_seams.programFolder = FolderOf(GetHostProgramPath().GetString());
    m_descriptor.id = L"UninstallerVidaRarid";
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    m_descriptor.checkModuleName = kIdentifier;
    m_descriptor.automode = true;
}

CUninstallerVidaRarid::~CUninstallerVidaRarid()
{
    // The run body uses this object's members: it ends before they do.
    Stop();
}

std::wstring CUninstallerVidaRarid::Text(const wchar_t* key) const
{
    return m_seams.text(key);
}

std::unique_ptr<CRegistry> CUninstallerVidaRarid::OpenSettings() const
{
    if (m_seams.settingsKey.empty())
        return std::make_unique<CRegistrySettings>();
    auto settings = std::make_unique<CRegistry>();
    if (!settings->SetRootKey(m_seams.settingsRoot) || !settings->SetKey(KvString(m_seams.settingsKey.c_str()), true))
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the vidararid's settings key does not open");
    return settings;
}

UninstallListView CUninstallerVidaRarid::ReadUninstallList()
{
    const auto stopping = [this] { return IsStopping(); };
    if (m_seams.readUninstallList)
        return m_seams.readUninstallList(stopping);
    return ReadFromPrivateDatabase(stopping, m_seams);
}

void CUninstallerVidaRarid::Run()
{
    // Holds back the first look, by default 1800 * 100 ms or three minutes; a stop during the wait
    // ends the run.
    if (!WaitForStopEvent(m_seams.timing.startWaitMs) || IsStopping())
        return;
    {
        // A program held from an earlier run is dropped: until the same one is found again, an old
        // message's tag matches nothing and its Solve opens the uninstall manager.
        std::lock_guard<std::mutex> lock(m_foundLock);
        m_found.reset();
        m_foundInUserHive = false;
    }
    UninstallLook look;
    if (!WaitForNewSoftware(look))
        return;
    InformHost(MakeEntry(look));
}

bool CUninstallerVidaRarid::WaitForChange(bool firstPass)
{
    // Manual reset, and shared by all the watched keys. It is declared before them and so outlives
    // them, which matters because closing a watched key signals its event.
    UniqueHandle changed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!changed)
        return false;
    // A missing view is not watched; the others still are.
    std::vector<UniqueKey> keys;
    for (const WatchedUninstallKey& watched : m_seams.watchedKeys)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(watched.root, watched.path.c_str(), 0, KEY_READ | watched.view, &key) != ERROR_SUCCESS)
            continue;
        keys.emplace_back(key);
        // Watches the subtree for subkeys added or removed, not for changed values. The last TRUE
        // makes the call return at once and signal the event later. A registration fires once, so
        // each pass registers anew, and the key must stay open until the wait ends.
        if (RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME, changed.Get(), TRUE) != ERROR_SUCCESS)
            CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### no change notification on %s", watched.path.c_str());
    }
    // Counted once its keys are watched: a change made after a pass is seen counted is never missed.
    ++m_passes;
    // The run event lets a stop cut the wait short; without one, IsStopping notices the stop after
    // at most passWaitMs.
    const HANDLE waits[] = {changed.Get(), GetRunEvent()};
    const DWORD count = waits[1] != nullptr ? 2 : 1;
    for (;;)
    {
        const DWORD result = WaitForMultipleObjects(count, waits, FALSE, m_seams.timing.passWaitMs);
        if (IsStopping())
            return false;
        // The first pass goes on after one wait even if nothing changed, so programs installed
        // before the watch began are judged too.
        if (result == WAIT_OBJECT_0 || firstPass)
            return true;
        if (result != WAIT_TIMEOUT)
            return false;
    }
}

bool CUninstallerVidaRarid::WaitForNewSoftware(UninstallLook& look)
{
    // Read once per run and then grown in memory by each look, so a key judged in one pass is not
    // new in the next even when it was not stored.
    std::vector<std::wstring> known;
    for (const KvString& key : OpenSettings()->ReadMultiString(kKnownKeysValue))
        known.emplace_back(key.GetString());
    while (!IsStopping())
    {
        look = UninstallLook();
        // The counter goes up inside the call, after this test. Run does not reset it, so a later
        // run of the same object waits for a real change.
        if (!WaitForChange(m_passes == 0))
            break;
        // By default 600 * 100 ms, one minute, for the installation to finish. Changes in that
        // time are still seen, because the list is read after it.
        if (!WaitForStopEvent(m_seams.timing.settleMs) || IsStopping())
            break;
        UninstallListView view = ReadUninstallList();
        // A stopped read gives an empty list: if its count of 0 were stored, every program would
        // look new next time.
        if (IsStopping())
            break;
        const std::unique_ptr<CRegistry> settings = OpenSettings();
        const DWORD listed = static_cast<DWORD>(view.list.size());
        // With no stored count the default is the present size, so a first look sees no growth.
        // With 40 stored and 43 listed, the look counts 3 new, and 43 is stored for the next pass.
        const DWORD stored = settings->ReadDword(kListCountValue, listed);
        if (!settings->WriteDword(kListCountValue, listed))
            CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the list count was not stored");
        look = JudgeUninstallList(view.list, stored, known);
        // Stored before the main program is looked for: programs held back because it runs are
        // known afterwards and are not reported later.
        if (ShouldStoreKnownKeys(look))
        {
            std::vector<KvString> texts;
            for (const std::wstring& key : known)
                texts.emplace_back(key.c_str());
            if (!settings->WriteMultiString(kKnownKeysValue, texts))
                CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the known keys were not stored");
        }
        if (look.report && SemaphoreExists(m_seams.mainProgramSemaphore.c_str()))
        {
            CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### the main program runs: nothing is reported");
            look.report = false;
        }
        CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### pass %d: %d new, bad %d, partner %d, report %d",
                           m_passes.load(), look.newPrograms, look.found ? 1 : 0, look.partnerSeen ? 1 : 0,
                           look.report ? 1 : 0);
        if (look.report)
        {
            // The view is local to this pass, so the hive is noted together with the program. For
            // a report of several programs look.found is empty, and m_found stays empty too.
            std::lock_guard<std::mutex> lock(m_foundLock);
            m_found = look.found;
            m_foundInUserHive = look.found && view.userHiveKeys.count(look.found->ProductKey) > 0;
            return true;
        }
    }
    return false;
}

VidaRaridEntry CUninstallerVidaRarid::MakeEntry(const UninstallLook& look) const
{
    VidaRaridEntry entry;
    entry.id = kEntryId;
    entry.vidaRaridName = Text(L"IDS_VIDARARID_SETTINGS_NAME");
    entry.buttons.hideShowDetails = true;
    entry.buttons.hideShowReport = true;
    // A bad program takes precedence: with one found among 5 new ones, the entry names only that
    // one. Without one, the report rests on growth alone, so newPrograms is at least 2.
    if (look.found)
    {
        entry.type = kTypeOneProgram;
        entry.name = Text(L"IDS_VIDARARID_EVENT_OPEN_NAME_ONE");
        entry.description = FillEntryText(Text(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION_ONE"), look.found->DisplayName);
        entry.forceManual = !look.found->CanUninstallQuietly;
        entry.buttons.solve = Text(L"IDS_VIDARARID_BTN_SOLVE_ONE");
        // The answer to the message names what it showed, whatever the task holds by then.
        entry.tag = look.found->ProductKey;
    }
    else
    {
        entry.type = kTypeSeveralPrograms;
        entry.name = Text(L"IDS_VIDARARID_EVENT_OPEN_NAME");
        entry.description =
            FillEntryText(Text(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION"), std::to_wstring(look.newPrograms));
        entry.forceManual = true;
        entry.buttons.solve = Text(L"IDS_VIDARARID_BTN_SOLVE");
    }
    return entry;
}

void CUninstallerVidaRarid::FillFoundTexts(VidaRaridEntry& entry, const wchar_t* nameId, const wchar_t* descriptionId,
                                           const std::wstring& program) const
{
    entry.name = Text(nameId);
    entry.description = FillEntryText(Text(descriptionId), program);
    entry.buttons.hideShowDetails = true;
    entry.buttons.hideShowReport = true;
}

bool CUninstallerVidaRarid::RunUninstaller(const software::UninstallEntry& program, bool userHive) const
{
    const bool quiet = program.CanUninstallQuietly && !program.QuietUninstallCommand.empty();
    const std::wstring& command = quiet ? program.QuietUninstallCommand : program.UninstallCommand;
    if (command.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### %s has no uninstall command", program.DisplayName.c_str());
        return false;
    }
    // A command of the user's hive is the user's to run: the elevated tray
    // starts it as the desktop user, or not at all.
    const bool asDesktopUser = userHive && IsRunningAsAdmin();
    DWORD exitCode = 0;
    const bool started =
        RunCommandLine(KvString(command.c_str()), 0, KvString(kChildFilter), false, nullptr, asDesktopUser, &exitCode);
    CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### uninstaller of %s: started %d, exit %u",
                       program.DisplayName.c_str(), started ? 1 : 0, static_cast<unsigned>(exitCode));
    return started;
}

void CUninstallerVidaRarid::RunStarter() const
{
    const std::wstring starter = StarterPathIn(m_seams.programFolder);
    if (starter.empty())
    {
        // The task runs elevated: it starts nothing that lies outside the program's own folder.
        CrashHandlerTraceW(TraceLevel::kError,
                           L"UNIN ### install.cfg STARTEREXE is not a file name of the installation; not run");
        return;
    }
    const DWORD result =
        RunProcessAndWait(KvString(starter.c_str()), KvString(kScanArgument), kStarterIdleWaitMs, false, 0, nullptr);
    CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### Run %s %s, #%d", starter.c_str(), kScanArgument,
                       static_cast<int>(result));
}

bool CUninstallerVidaRarid::HoldsProgramOf(const VidaRaridEntry& entry) const
{
    // An entry for several programs has an empty tag, so it matches nothing even while a program
    // is held.
    return m_found && !entry.tag.empty() && m_found->ProductKey == entry.tag;
}

// Works on its own copy of the entry: each branch changes that copy and sends it to the host,
// except for an answered entry, where a second press must start nothing.
bool CUninstallerVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    if (!entry.IsOpen())
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### Solve on an answered entry: nothing is run");
        return false;
    }
    // The answer is kStateStarted, not solved, because the user still has to choose in the
    // manager. It is called without m_foundLock, since RunStarter waits on a process.
    const auto openUninstallManager = [this](VidaRaridEntry& answered) {
        RunStarter();
        answered.SetAnswerState(kStateStarted);
        InformHost(answered);
        return false;
    };
    if (entry.type == kTypeSeveralPrograms)
        return openUninstallManager(entry);
    std::unique_lock<std::mutex> lock(m_foundLock);
    if (!HoldsProgramOf(entry))
    {
        lock.unlock();
        // The press still leads somewhere: the user chooses in the uninstall manager, and no program is run.
        CrashHandlerTraceW(TraceLevel::kInfo,
                           L"UNIN ### the program \"%s\" is no longer offered: the uninstall manager opens instead",
                           entry.tag.c_str());
        return openUninstallManager(entry);
    }
    if (entry.automode)
    {
        // In automode the host only hears of it: the user decides on the uninstall.
        entry.SetAnswerState(kStateSolved);
        FillFoundTexts(entry, L"IDS_VIDARARID_EVENT_SOLVED_NAME", L"IDS_VIDARARID_EVENT_SOLVED_DESCRIPTION",
                       m_found->DisplayName);
        // m_found is left in place here, so a reset through OnEntry2 still finds the program.
        entry.resetable = true;
        InformHost(entry);
        return false;
    }
    // Copied so that the lock can be released while the uninstaller runs; until that ends, the run
    // or another action may replace or drop m_found.
    const software::UninstallEntry program = *m_found;
    const bool userHive = m_foundInUserHive;
    lock.unlock();
    if (!RunUninstaller(program, userHive))
    {
        // Nothing ran: the entry stays open, saying so, and the program stays offered.
        entry.SetAnswerState(kStateOpen);
        FillFoundTexts(entry, L"IDS_VIDARARID_EVENT_FAILED_NAME", L"IDS_VIDARARID_EVENT_FAILED_DESCRIPTION",
                       program.DisplayName);
        InformHost(entry);
        return false;
    }
    lock.lock();
    // Compared again by key, since the lock was open: a different program found meanwhile stays
    // offered.
    if (m_found && m_found->ProductKey == program.ProductKey)
        m_found.reset();
    lock.unlock();
    entry.SetAnswerState(kStateSolved);
    FillFoundTexts(entry, L"IDS_VIDARARID_EVENT_SOLVED_NAME", L"IDS_VIDARARID_EVENT_SOLVED_DESCRIPTION",
                   program.DisplayName);
    entry.resetable = false;
    InformHost(entry);
    return false;
}

bool CUninstallerVidaRarid::OnEntry2(VidaRaridEntry entry)
{
    // Held to the end, because the texts read m_found and the reset must come after them. An entry
    // whose tag no longer matches is ignored without word to the host.
    std::lock_guard<std::mutex> lock(m_foundLock);
    if (!HoldsProgramOf(entry))
        return false;
    entry.SetAnswerState(kStateReset);
    FillFoundTexts(entry, L"IDS_VIDARARID_EVENT_RESET_NAME", L"IDS_VIDARARID_EVENT_RESET_DESCRIPTION",
                   m_found->DisplayName);
    InformHost(entry);
    m_found.reset();
    return false;
}

bool CUninstallerVidaRarid::OnEntry3(VidaRaridEntry entry)
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    // The host is not informed. A later Solve on the same entry, if still open, opens the
    // uninstall manager.
    if (HoldsProgramOf(entry))
        m_found.reset();
    return false;
}
} // namespace appremover
