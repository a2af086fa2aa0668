/*
 * Watches the fixed drives' free space and sends the host one message when the emptiest is nearly
 * full. Run repeats Pass until a message goes out or the host stops the task; Pass measures the
 * drives, asks FreeSpaceRule whether to warn, and stores the time of sending for the next task.
 * The host hands the message back through the OnEntry methods, which answer it as solved, after
 * starting the main program's scan where that was asked. The machine is reached through m_seams,
 * which the constructor completes before other methods use it.
 */
#include "modules/dataminder/vidararid/DataManagerVidaRarid.h"

#include "modules/common/system/JunkSystem.h"

#include "modules/dataminder/module/DataminderGuiModule.h"
#include "modules/dataminder/module/DataminderTexts.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/StarterPath.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/text/TextFormat.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
constexpr DWORD kStarterIdleWaitMs = 5000;

// Fills only what the caller left empty, so a test can replace one fact and keep the rest real.
// passMs has its own default and is not touched here.
void FillRealSeams(FreeSpaceVidaRaridSeams& seams)
{
    // The machine's facts as the cleaner modules share them (tests of the whole tray replace them there).
    if (!seams.fixedDrives)
        seams.fixedDrives = [] { return CurrentJunkSystem().fixedDrives(); };
    if (!seams.space)
        seams.space = [](const std::wstring& root) {
            const JunkSystem& system = CurrentJunkSystem();
            return DriveSpace{system.freePercent(root), system.freeBytes(root)};
        };
    if (!seams.now)
        seams.now = [] { return CurrentJunkSystem().now(); };
    if (!seams.mainProgramRunning)
        seams.mainProgramRunning = [] { return CurrentJunkSystem().mainProgramRunning(); };
    if (!seams.readLast)
        seams.readLast = [] {
            // The fallback 0 is what IsDue takes as never sent, so a machine without the value may
            // be warned at once.
            return static_cast<int64_t>(CRegistrySettings().ReadInt64(KvString(CDataManagerVidaRarid::kLastValue), 0));
        };
    if (!seams.writeLast)
        seams.writeLast = [](int64_t now) {
            if (!CRegistrySettings().WriteInt64(KvString(CDataManagerVidaRarid::kLastValue), now))
                CrashHandlerTraceW(TraceLevel::kWarning, L"DATAMANAGER ### the last message time was not stored");
        };
    if (!seams.startProgram)
        seams.startProgram = [](const std::wstring& program, const std::wstring& arguments) {
            const DWORD result = RunProcessAndWait(KvString(program.c_str()), KvString(arguments.c_str()),
                                                   kStarterIdleWaitMs, false, 0, nullptr);
            CrashHandlerTraceW(TraceLevel::kInfo, L"DATAMANAGER ### Run %ls %ls, #%lu", program.c_str(),
                               arguments.c_str(), result);
        };
    if (!seams.text)
        seams.text = [](const wchar_t* key) { return std::wstring(DataminderText(key).GetString()); };
    if (seams.programFolder.empty())
        seams.programFolder = GetHostProgramFolder().GetString();
}
} // namespace

CDataManagerVidaRarid::CDataManagerVidaRarid(FreeSpaceVidaRaridSeams seams) : m_seams(std::move(seams))
{
    // From here on each function member can be called, so the other methods use them without
    // checking for an empty one.
    FillRealSeams(m_seams);
    m_descriptor.id = L"DataManagerVidaRarid";
    m_descriptor.checkModuleName = kIdentifier;
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
}

CDataManagerVidaRarid::~CDataManagerVidaRarid()
{
    Stop();
}

void CDataManagerVidaRarid::UpdateFreeSpace()
{
    // An empty list is asked for again at the next pass; once filled, it stays for the life of the
    // object.
    if (m_roots.empty())
        m_roots = m_seams.fixedDrives();
    // m_space[i] belongs to m_roots[i]. Pass uses the one index from LowestDrive on both, so they
    // must keep the same length and order.
    m_space.assign(m_roots.size(), DriveSpace{});
    for (size_t i = 0; i < m_roots.size(); ++i)
        m_space[i] = m_seams.space(m_roots[i]);
}

void CDataManagerVidaRarid::Run()
{
    if (m_notified || IsStopping())
        return;
    // The pause ends at once when the host stops the task.
    do
    {
        // The first look comes before the first wait, so a full drive is reported as soon as the
        // task runs, not after passMs.
        if (Pass())
            return;
    } while (WaitForStopEvent(m_seams.passMs));
}

bool CDataManagerVidaRarid::Pass()
{
    UpdateFreeSpace();
    const std::optional<size_t> lowest = FreeSpaceRule::LowestDrive(m_space);
    // The test for no drive must stay first, since the index is dereferenced right after it. The
    // later checks run only for a full drive, so the registry is not read on ordinary passes.
    if (!lowest || !FreeSpaceRule::IsFull(m_space[*lowest]))
        return false;
    // The open main program shows the drives itself.
    if (m_seams.mainProgramRunning())
        return false;
    const int64_t now = m_seams.now();
    if (!FreeSpaceRule::IsDue(now, m_seams.readLast()))
        return false;
    // The time and the flag are set before the host hears of the message, so an answer that comes
    // back quickly finds both in place.
    m_seams.writeLast(now);
    m_notified = true;
    InformHost(FullEntry(m_roots[*lowest], m_space[*lowest].freePercent));
    return true;
}

VidaRaridEntry CDataManagerVidaRarid::FullEntry(const std::wstring& root, double freePercent) const
{
    std::wstring shownRoot = root;
    // Turns doubled backslashes into single ones for display. The search resumes at the same place
    // after each erase, so a run of three also shrinks to one.
    for (size_t at = shownRoot.find(L"\\\\"); at != std::wstring::npos; at = shownRoot.find(L"\\\\", at))
        shownRoot.erase(at, 1);
    VidaRaridEntry entry;
    entry.id = kEntryId;
    entry.type = kEntryType;
    entry.state = kStateOpen;
    entry.vidaRaridName = m_seams.text(L"IDS_VIDARARID_SETTINGS_NAME");
    entry.name = m_seams.text(L"IDS_VIDARARID_EVENT_OPEN_NAME");
    // The percent is rounded up: 4.2 is shown as 5 and 0.3 as 1, so 0 appears only for a drive
    // with exactly nothing free. The values go in the order percent, root, which the localized
    // text has to follow.
    entry.description = FormatLocalizedText(KvString(m_seams.text(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION").c_str()),
                                            {static_cast<int>(std::ceil(freePercent)), shownRoot.c_str()})
                            .GetString();
    entry.buttons.solve = m_seams.text(L"IDS_VIDARARID_BTN_SOLVE");
    entry.buttons.hideShowDetails = true;
    entry.buttons.hideShowReport = true;
    return entry;
}

bool CDataManagerVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // Only the open message of a full drive offers the scan; its answer does not again.
    if (entry.id != kEntryId || !entry.IsOpen())
        return false;
    const std::wstring starter = StarterPathIn(m_seams.programFolder);
    if (starter.empty())
        // The task runs elevated: it starts nothing that lies outside the program's own folder.
        CrashHandlerTraceW(TraceLevel::kError,
                           L"DATAMANAGER ### install.cfg STARTEREXE is not a file name of the installation; not run");
    else
        m_seams.startProgram(starter, kScanArgument);
    // startProgram returns nothing, so the answer does not depend on how the start went. The entry
    // is this method's own copy and reaches the host only through InformHost.
    entry.SetAnswerState(kStateSolved);
    InformHost(entry);
    return true;
}

// Answers whatever entry it gets as solved and starts no program.
bool CDataManagerVidaRarid::OnEntry2(VidaRaridEntry entry)
{
    entry.SetAnswerState(kStateSolved);
    InformHost(entry);
    return false;
}
} // namespace dataminder
