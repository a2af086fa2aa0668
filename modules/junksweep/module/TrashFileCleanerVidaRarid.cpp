/*
 * Polls the free space of the fixed drives and sends the host one offer, for the low drive with
 * the most ticked junk. Drive and size travel in the entry's tag, from which the answers read them
 * back, so this object keeps nothing about an offer. Solving the offer runs a report-only resolve
 * and marks the entry solved; OnEntry3 then runs the same resolve with deletion. Both set the
 * report flag and the drive filter before ExecuteResolve, because the resolve reads them.
 */
#include "modules/junksweep/module/TrashFileCleanerVidaRarid.h"

#include "modules/common/system/JunkSystem.h"
#include "modules/junksweep/module/JunkTexts.h"
#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "foundation/system/SystemInfo.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace junksweep
{
namespace
{
constexpr int kTraceInformation = 8;

// "C:\#####700 MB" gives "C:\"; a tag without the separator comes back whole.
std::wstring DriveOfTag(const std::wstring& tag)
{
    return tag.substr(0, tag.find(CTrashFileCleanerVidaRarid::kTagSeparator));
}

std::wstring SizeOfTag(const std::wstring& tag)
{
    const size_t at = tag.find(CTrashFileCleanerVidaRarid::kTagSeparator);
    return at == std::wstring::npos ? std::wstring()
                                    : tag.substr(at + wcslen(CTrashFileCleanerVidaRarid::kTagSeparator));
}
} // namespace

CTrashFileCleanerVidaRarid::CTrashFileCleanerVidaRarid(CJunksweepCheckModule* module) : m_module(module)
{
    m_descriptor.id = L"TrashFileCleanerVidaRarid";
    m_descriptor.checkModuleName = L"Junksweep";
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
}

CTrashFileCleanerVidaRarid::~CTrashFileCleanerVidaRarid()
{
    // The run body uses this object's members and the module.
    Stop();
}

// The list of drives is read once and kept until PollOnce clears it, while the percentages are
// read on each call. An empty root keeps 100 and so never counts as low.
void CTrashFileCleanerVidaRarid::UpdateDriveFreeSpace()
{
    const JunkSystem& system = CurrentJunkSystem();
    if (m_drives.empty())
    {
        for (const std::wstring& root : system.fixedDrives())
            m_drives[root] = 100.0;
    }
    for (auto& [root, percent] : m_drives)
        percent = root.empty() ? 100.0 : system.freePercent(root);
}

void CTrashFileCleanerVidaRarid::Run()
{
    // The wait comes first, so the drives are first looked at one interval after the start.
    while (WaitForStopEvent(m_pollMs))
    {
        if (PollOnce())
            return;
    }
}

bool CTrashFileCleanerVidaRarid::PollOnce()
{
    UpdateDriveFreeSpace();
    // This test needs no scan; the disk is walked only once a drive is low.
    if (!FullDriveRule::AnyDriveLow(m_drives) || !m_module)
        return false;
    m_module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    if (IsStopping())
        return true;
    const std::vector<TrashCategory>& categories = m_module->GetData().GetCategories();
    // A category in neither stored list does not count, even when its defaultActive is true.
    auto ticked = [this](const std::wstring& identifier) {
        return m_module->GetCategoryState(identifier) == CJunksweepCheckModule::kCategoryTicked;
    };
    const auto full = FullDriveRule::PickFullDrive(
        m_drives, [&](const std::wstring& root) { return FullDriveRule::TickedJunkOn(categories, ticked, root); });
    // While the main program runs no offer is made, and the next poll tries again.
    if (!full || CurrentJunkSystem().mainProgramRunning())
        return false;
    CrashHandlerTraceW(kTraceInformation, L"TrashFiles: drive %ls has %.1f %% free and %llu bytes of junk",
                       full->root.c_str(), full->freePercent, static_cast<unsigned long long>(full->junkBytes));
    InformHost(OpenEntry(*full));
    // With the map empty, the next start reads the list of fixed drives again.
    m_drives.clear();
    return true;
}

VidaRaridEntry CTrashFileCleanerVidaRarid::OpenEntry(const FullDriveRule::FullDrive& drive) const
{
    const std::wstring sizeText = FormatByteSize(drive.junkBytes, true).GetString();
    VidaRaridEntry entry;
    entry.vidaRaridName = JunkText(L"IDS_VIDARARID_SETTINGS_NAME");
    entry.id = L"Full_" + drive.root;
    entry.name = JunkText(L"IDS_VIDARARID_EVENT_OPEN_NAME");
    entry.description =
        JunkText(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION",
                 {FullDriveRule::ShownPercent(drive.freePercent), drive.root.c_str(), sizeText.c_str()});
    entry.tag = drive.root + kTagSeparator + sizeText;
    entry.type = 0;
    entry.state = kStateOpen;
    entry.buttons.solve = JunkText(L"IDS_VIDARARID_BTN_SOLVE");
    return entry;
}

bool CTrashFileCleanerVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // Only the offer lists the junk: its answer is no second offer of the same.
    if (!entry.IsOpen())
        return false;
    std::wstring reportFile;
    if (m_module)
    {
        // The resolve resets this flag when it reads it, so it has to be set before each
        // report-only run.
        m_module->SetReportOnly(true);
        m_module->SetDriveFilter(DriveOfTag(entry.tag));
        m_module->ExecuteResolve(CJunksweepCheckModule::kResolveModeDrive);
        // The report the resolve wrote is the one the entry points at.
        reportFile = m_module->GetReportFilePath().GetString();
    }
    entry.SetAnswerState(kStateSolved);
    entry.name = JunkText(L"IDS_VIDARARID_EVENT_SOLVED_NAME");
    // The size comes from the tag, since a report-only run removes nothing that could be counted.
    entry.description = JunkText(L"IDS_VIDARARID_EVENT_SOLVED_DESCRIPTION", {SizeOfTag(entry.tag).c_str()});
    entry.resetable = true;
    entry.reportFilePath = reportFile;
    InformHost(entry);
    return false;
}

bool CTrashFileCleanerVidaRarid::OnEntry2(VidaRaridEntry entry)
{
    entry.SetAnswerState(kStateReset);
    entry.name = JunkText(L"IDS_VIDARARID_EVENT_RESET_NAME");
    entry.description = JunkText(L"IDS_VIDARARID_EVENT_RESET_DESCRIPTION");
    InformHost(entry);
    return false;
}

bool CTrashFileCleanerVidaRarid::OnEntry3(VidaRaridEntry entry)
{
    // Only a solved entry leads to deletion; an open or reset one is left alone.
    if (entry.state != kStateSolved || !m_module)
        return false;
    // Clears a flag that no resolve has used up yet, which would turn this run into a mere report.
    m_module->SetReportOnly(false);
    m_module->SetDriveFilter(DriveOfTag(entry.tag));
    m_module->ExecuteResolve(CJunksweepCheckModule::kResolveModeDrive);
    return false;
}
} // namespace junksweep
