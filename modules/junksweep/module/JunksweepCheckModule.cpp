/*
 * Joins the junk records, the tickable list shown for them and the stored ticks. A check saves the
 * ticks, rescans and refills the list; a resolve saves the ticks, turns unticked rows into
 * exclusions, deletes, then refills the list from what is left. Position i in m_categoryIds and
 * top-level entry i in m_details stand for the same category, so both are cleared and filled
 * together. The ticks have to be saved before the list is cleared, because refilling takes them
 * from the settings.
 */
#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "modules/common/system/JunkSystem.h"
#include "modules/junksweep/module/JunkTexts.h"
#include "modules/junksweep/module/TrashFileCleanerVidaRarid.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/SystemInfo.h"

#include <algorithm>

namespace junksweep
{
namespace
{
constexpr unsigned kCheckDurationMs = 30000;
constexpr unsigned kResolveDurationMs = 60000;
constexpr int kIconKind = 1;
constexpr int kNoParent = -1;

// The marks on both sides make a search match whole identifiers: "##temp##" is not found inside
// "##tempfiles##".
std::wstring Token(const std::wstring& identifier)
{
    return L"##" + identifier + L"##";
}

std::wstring SizeText(uint64_t bytes)
{
    return FormatByteSize(bytes, true).GetString();
}

std::wstring Localized(const wchar_t* key)
{
    return LoadLocalizedString(key, false).GetString();
}

// Sends whole decimal megabytes, cut off and not rounded: 1,999,999 bytes are sent as 1.
void TrackMegabytes(const wchar_t* label, uint64_t bytes)
{
    wchar_t value[32] = {};
    swprintf(value, 32, L"%llu", static_cast<unsigned long long>(bytes / 1000 / 1000));
    TrackEvent(L"STATS", L"MARKETING", label, value, L"", 0);
}
} // namespace

CJunksweepCheckModule::CJunksweepCheckModule()
{
    BindLogger();
    BindTracker(L"", 0, L"", 0);
    m_data.SetProgressHost(this);
    m_title = Localized(L"IDS_STRING_TITLE");
    // A resolve opens its report only with a title.
    if (m_title.empty())
        m_title = kIdentifier;
    m_identifier = kIdentifier;
    m_description = Localized(L"IDS_STRING_DESCRIPTION");
    m_descriptionHeader = Localized(L"IDS_STRING_DESCRIPTION_HEADER");
    m_checkBtnTitle = Localized(L"IDS_STRING_CHECK_BUTTON_TEXT");
    m_resolveBtnTitle = Localized(L"IDS_STRING_RESOLVE_BUTTON_TEXT");
    AddVidaRarid(new CTrashFileCleanerVidaRarid(this));
}

CJunksweepCheckModule::~CJunksweepCheckModule()
{
    // The task calls into this object from its own thread: it ends first.
    ReleaseVidaRarids();
    // An exception leaving a destructor would end the process, so a failure to save the ticks is
    // swallowed.
    try
    {
        SaveCategoryStates();
    }
    catch (...)
    {
    }
    m_data.SetProgressHost(nullptr);
    UnbindTracker();
    UnbindLogger();
}

// The settings are opened anew for each read and write, so a key given to SetSettingsRegKey holds
// from the next access on.
std::unique_ptr<CRegistrySettings> CJunksweepCheckModule::OpenSettings() const
{
    return m_settingsRegKey.empty() ? std::make_unique<CRegistrySettings>()
                                    : std::make_unique<CRegistrySettings>(KvString(m_settingsRegKey.c_str()));
}

std::wstring CJunksweepCheckModule::ReadSetting(const wchar_t* name)
{
    return OpenSettings()->ReadString(name, L"").GetString();
}

void CJunksweepCheckModule::WriteSetting(const wchar_t* name, const std::wstring& value)
{
    (void)OpenSettings()->WriteString(name, value.c_str());
}

// The ticked list is asked first, so an identifier that stands in both lists counts as ticked.
int CJunksweepCheckModule::GetCategoryState(const std::wstring& identifier)
{
    if (ReadSetting(kActiveValue).find(Token(identifier)) != std::wstring::npos)
        return kCategoryTicked;
    if (ReadSetting(kInactiveValue).find(Token(identifier)) != std::wstring::npos)
        return kCategoryUnticked;
    return kCategoryUntouched;
}

// Any state but kCategoryTicked puts the identifier in the inactive list, kCategoryUntouched
// included. The token is added to its new list before it is taken out of the other, so a stop
// between the two writes leaves it in both.
void CJunksweepCheckModule::SetCategoryState(const std::wstring& identifier, int state)
{
    const std::wstring token = Token(identifier);
    const wchar_t* into = state == kCategoryTicked ? kActiveValue : kInactiveValue;
    const wchar_t* outOf = state == kCategoryTicked ? kInactiveValue : kActiveValue;
    std::wstring list = ReadSetting(into);
    if (list.find(token) == std::wstring::npos)
        WriteSetting(into, list + token);
    std::wstring other = ReadSetting(outOf);
    const size_t at = other.find(token);
    if (at != std::wstring::npos)
        WriteSetting(outOf, other.erase(at, token.size()));
}

// Stores a state for each listed category, so a default tick becomes a stored one here. Before the
// list is first filled there are no identifiers and nothing is written.
void CJunksweepCheckModule::SaveCategoryStates()
{
    for (size_t i = 0; i < m_categoryIds.size(); ++i)
    {
        SetCategoryState(m_categoryIds[i],
                         m_details.IsActive(static_cast<int32_t>(i), -1, false) ? kCategoryTicked : kCategoryUnticked);
    }
}

// The result has the form of TrashItem::drive. An empty text stays empty, which DeleteCategory
// takes as no restriction. Only a resolve in mode kResolveModeDrive uses the filter.
void CJunksweepCheckModule::SetDriveFilter(const std::wstring& drive)
{
    std::wstring text = drive;
    while (!text.empty() && text.back() == L'\\')
        text.pop_back();
    m_driveFilter = text;
}

// The data object counts from 0 to 1, the module in percent: 0.25 becomes 25.
void CJunksweepCheckModule::OnProgress(double value)
{
    (void)SetProgress(value * 100.0, L"");
}

void CJunksweepCheckModule::OnReportLine(const std::wstring& text)
{
    ReportText(text.c_str());
}

// Rows under a category are added in the order DeleteCategory counts its exclusions:
// sub-categories, then files. Only category ticks are stored, so after a refill each row takes its
// category's tick and a choice made on a single row is gone.
void CJunksweepCheckModule::FillDetails(bool trackFound)
{
    m_details.Clear();
    m_categoryIds.clear();
    uint64_t total = 0;
    for (const TrashCategory& category : m_data.GetCategories())
    {
        bool active = category.defaultActive;
        const int32_t entry =
            m_details.AddEntry(category.displayName, SizeText(category.size), active, kNoParent, kIconKind);
        m_categoryIds.push_back(category.identifier);
        // A stored choice beats the category's default; an untouched category keeps the default.
        switch (GetCategoryState(category.identifier))
        {
        case kCategoryTicked:
            m_details.SetActive(true, entry, -1, false);
            active = true;
            break;
        case kCategoryUnticked:
            m_details.SetActive(false, entry, -1, false);
            active = false;
            break;
        default:
            break;
        }
        for (const TrashCategory& sub : category.subCategories)
        {
            m_details.AddEntry(sub.displayName, SizeText(sub.size), active, entry, kIconKind);
            total += sub.size;
        }
        for (const TrashItem& item : category.items)
        {
            m_details.AddEntry(item.path, SizeText(item.size), active, entry, kIconKind);
            total += item.size;
        }
        if (trackFound)
            TrackMegabytes(L"TRASHFILES_FOUND_MB", total);
    }
}

void CJunksweepCheckModule::ExecuteCheckInternal(int)
{
    SaveCategoryStates();
    m_details.Clear();
    m_categoryIds.clear();
    SetExpectedDuration(kCheckDurationMs, false);
    (void)SetProgress(0.0, L"");
    // Every check walks the disk again; a resolve then works on exactly what it listed.
    m_data.Rescan();
    FillDetails(true);
    UpdateResult();
    (void)SetProgress(100.0, L"");
}

void CJunksweepCheckModule::UpdateResult()
{
    uint64_t selected = 0;
    int ticked = 0;
    const std::vector<TrashCategory>& categories = m_data.GetCategories();
    for (size_t i = 0; i < m_categoryIds.size(); ++i)
    {
        const int32_t entry = static_cast<int32_t>(i);
        if (!m_details.IsActive(entry, -1, false))
            continue;
        // Matched by identifier and not by position, so a listed category whose record is gone
        // adds nothing.
        const auto category = std::find_if(categories.begin(), categories.end(),
                                           [&](const TrashCategory& c) { return c.identifier == m_categoryIds[i]; });
        if (category != categories.end())
            selected += category->size;
        // Only rows are counted, so a ticked category without rows still leads to the "not found"
        // text.
        for (int32_t sub = 0; sub < m_details.GetCount(entry, false); ++sub)
            ticked += m_details.IsActive(entry, sub, false) ? 1 : 0;
    }
    // 536870912 selected bytes give level 50; from kFullLevelBytes on it stays at 100.
    const double level = selected < kFullLevelBytes
                             ? static_cast<double>(selected) / static_cast<double>(kFullLevelBytes) * 100.0
                             : 100.0;
    ::ReportStatistics statistics;
    statistics.DiskSpaceBytes = selected;
    SetResultWithStatistics(
        level, SizeText(selected),
        Localized(ticked != 0 ? L"IDS_STRING_RESULT_DESCRIPTION_FOUND" : L"IDS_STRING_RESULT_DESCRIPTION_NOTFOUND"),
        statistics);
}

void CJunksweepCheckModule::ExecuteResolveInternal(int mode)
{
    SetExpectedDuration(kResolveDurationMs, false);
    (void)SetProgress(0.0, L"");
    SaveCategoryStates();
    UpdateResult();
    // The flag holds for this one resolve.
    const bool reportOnly = m_reportOnly.exchange(false);

    m_data.SetCancelQuery([this] { return IsCancelRequested(); });
    std::vector<TrashCategory>& categories = m_data.GetCategories();
    // Gives the position in the records, which need not equal the position in the list, or -1 when
    // the category is no longer there.
    auto categoryIndexOf = [&](const std::wstring& identifier) {
        const auto at = std::find_if(categories.begin(), categories.end(),
                                     [&](const TrashCategory& c) { return c.identifier == identifier; });
        return at == categories.end() ? -1 : static_cast<int>(at - categories.begin());
    };
    // The ticked rows are counted before anything is deleted: the number is the divisor for the
    // progress and appears in the closing report line.
    int total = 0;
    for (size_t i = 0; i < m_categoryIds.size(); ++i)
    {
        const int32_t entry = static_cast<int32_t>(i);
        if (!m_details.IsActive(entry, -1, false) || categoryIndexOf(m_categoryIds[i]) < 0)
            continue;
        for (int32_t sub = 0; sub < m_details.GetCount(entry, false); ++sub)
            total += m_details.IsActive(entry, sub, false) ? 1 : 0;
    }

    m_data.ResetTally();
    int done = 0;
    // A cancel ends this loop between categories, and the query set above can end a deletion
    // within one. The steps after the loop run all the same, so a partial clean-up is still
    // reported.
    for (size_t i = 0; i < m_categoryIds.size() && !IsCancelRequested(); ++i)
    {
        const int32_t entry = static_cast<int32_t>(i);
        const int index = categoryIndexOf(m_categoryIds[i]);
        if (index < 0 || !m_details.IsActive(entry, -1, false))
            continue;
        std::vector<int> exclusions;
        // Row numbers serve as exclusion indexes: with two sub-categories and three files,
        // unticking the second file excludes 3.
        for (int32_t sub = 0; sub < m_details.GetCount(entry, false); ++sub)
        {
            if (m_details.IsActive(entry, sub, false))
                ++done;
            else
                exclusions.push_back(sub);
        }
        ReportText(JunkText(L"IDS_REPORT_CATEGORY", {categories[index].displayName.c_str()}).c_str());
        // A report-only run skips the deletion, so its tally stays at zero and the closing line
        // shows no removed bytes.
        if (!reportOnly)
            m_data.DeleteCategory(static_cast<size_t>(index), exclusions,
                                  mode == kResolveModeDrive ? m_driveFilter : std::wstring());
        // Without ticked rows there is nothing to divide by. With 50 in all and 20 in the first
        // category, progress stands at 40 after it.
        if (total != 0)
            (void)SetProgress(100.0 * done / total, L"");
    }
    // Emptied categories leave the records here, so positions found earlier no longer hold.
    m_data.FinishDeletion();
    m_data.SetCancelQuery(nullptr);

    FillDetails(false);
    const CTrashFilesData::Tally& tally = m_data.GetTally();
    // What left the disk, not what was ticked: a file that stayed is no cleaned byte.
    ::ReportStatistics statistics = GetStatistics();
    statistics.DiskSpaceBytes = tally.removedBytes;
    TrackMegabytes(L"TRASHFILES_CLEANED_MB", tally.removedBytes);
    if (tally.failed != 0 || tally.marked != 0)
        ReportText(JunkText(L"IDS_REPORT_NOT_DELETED", {tally.marked, tally.failed}).c_str());
    const std::wstring removedText = SizeText(tally.removedBytes);
    ReportTextStatistics(JunkText(L"IDS_REPORT_RESULT", {removedText.c_str(), total}).c_str(), statistics);
    // Files left for the next start count as solved, though their bytes are not part of
    // removedBytes.
    m_solvedCount = tally.deleted + tally.marked;
    m_details.Save(kIdentifier);
    (void)OpenSettings()->WriteInt64(kLastSolveValue, CurrentJunkSystem().now());
    UpdateResult();
    (void)SetProgress(100.0, L"");
}
} // namespace junksweep
