/*
 * Carries a user's ticks from one check to the next and turns per-category count texts into the
 * figures a result shows. Browsers and categories are matched by name rather than by index, since
 * either may differ between two checks. A category's text doubles as its status: digits are a
 * count, everything else means it could not be read. The functions keep no state of their own and
 * work only on the details passed in.
 */
#include "modules/webscrub/module/WebscrubResult.h"

#include "modules/webscrub/browsers/IBrowser.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>

namespace webscrub
{
using webscrub::SameText;

namespace
{
constexpr double kMaxLevel = 100.0;
constexpr int kUnattendedFlags = 2;

// Index -1 addresses the entry itself rather than one of its sub-entries; as a result, -1 means
// not found.
int FindEntry(const CCheckDetails& details, const std::wstring& name)
{
    const int32_t count = details.GetCount(-1, false);
    for (int32_t entry = 0; entry < count; ++entry)
    {
        if (SameText(details.GetName(entry, -1, false), name))
            return entry;
    }
    return -1;
}

int FindSub(const CCheckDetails& details, int entry, const std::wstring& title)
{
    const int32_t count = details.GetCount(entry, false);
    for (int32_t sub = 0; sub < count; ++sub)
    {
        if (SameText(details.GetName(entry, sub, false), title))
            return sub;
    }
    return -1;
}
} // namespace

void TakeOverTicks(CCheckDetails& fresh, const CCheckDetails& saved)
{
    const int32_t entries = fresh.GetCount(-1, false);
    for (int32_t entry = 0; entry < entries; ++entry)
    {
        const int savedEntry = FindEntry(saved, fresh.GetName(entry, -1, false));
        const int32_t subs = fresh.GetCount(entry, false);
        bool anyTicked = false;
        for (int32_t sub = 0; sub < subs; ++sub)
        {
            const int savedSub = savedEntry < 0 ? -1 : FindSub(saved, savedEntry, fresh.GetName(entry, sub, false));
            // Without a saved match the sub-entry keeps its default, which still counts for
            // anyTicked below.
            if (savedSub >= 0)
                fresh.SetActive(saved.IsActive(savedEntry, savedSub, false), entry, sub, false);
            anyTicked = anyTicked || fresh.IsActive(entry, sub, false);
        }
        if (!anyTicked)
            fresh.SetActive(false, entry, -1, false);
    }
}

ResultFigures SumTickedItems(CCheckDetails& details)
{
    ResultFigures figures;
    double sum = 0.0;
    const int32_t entries = details.GetCount(-1, false);
    for (int32_t entry = 0; entry < entries; ++entry)
    {
        const int32_t subs = details.GetCount(entry, false);
        if (subs <= 0)
            continue;
        uint32_t ticked = 0;
        for (int32_t sub = 0; sub < subs; ++sub)
        {
            const std::wstring text = details.GetAdditional(entry, sub, false);
            // Unread categories are counted even when unticked, so unticking one does not make the
            // check complete.
            if (!IsCountText(text))
                ++figures.unread;
            else if (details.IsActive(entry, sub, false))
                ticked += static_cast<uint32_t>(ParseCount(text));
        }
        details.SetAdditional(std::to_wstring(ticked), entry, -1, false);
        figures.total += ticked;
        sum += ticked;
    }
    // Two browsers with 30 and 250 ticked items average 140, which is capped at 100. The test also
    // avoids a division by zero when there are no entries.
    if (entries > 0)
        figures.level = std::min(sum / entries, kMaxLevel);
    if (figures.unread > 0)
        figures.level = std::max(figures.level, kIncompleteLevel);
    return figures;
}

const wchar_t* DescriptionKey(double level, int runFlags, bool incomplete)
{
    // Tested first because an incomplete check has a level of at least 1 even with nothing found,
    // and would otherwise be described as a find.
    if (incomplete)
        return L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE";
    if (level <= 0.0)
        return L"IDS_STRING_RESULT_DESCRIPTION_NOTFOUND";
    return runFlags == kUnattendedFlags ? L"IDS_STRING_RESULT_DESCRIPTION_FOUND_2"
                                        : L"IDS_STRING_RESULT_DESCRIPTION_FOUND";
}

std::wstring NotReadText(const std::wstring& words, const std::wstring& reason)
{
    return words + L": " + reason;
}

bool IsCountText(const std::wstring& text)
{
    // The test for empty is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

int ParseCount(const std::wstring& text)
{
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    if (value < 0)
        return 0;
    return static_cast<int>(std::min<long>(value, INT_MAX));
}
} // namespace webscrub
