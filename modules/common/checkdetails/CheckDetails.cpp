/*
 * Keeps findings in insertion order in m_entries, while m_order lists their indexes in display
 * order. Sorting rearranges m_order alone, so an index returned by AddEntry stays good until
 * Clear. Getters and setters resolve (entry, sub, byPosition) through Item or Entry, which turn a
 * display position into an index first. m_entryCount and each subCount are kept by hand beside
 * their vectors, and the range checks rely on them, so whatever changes a vector must change its
 * count too.
 */
#include "modules/common/checkdetails/CheckDetails.h"

#include "foundation/paths/LocalizedTexts.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace
{

std::wstring DefaultLabel(const wchar_t* key)
{
    const CString text = LoadLocalizedString(CString(key), false);
    return std::wstring(text.GetString());
}

// CompareStringOrdinal yields 1, 2 or 3 for less, equal and greater, and CSTR_EQUAL is 2, so the
// result is -1, 0 or 1. The comparison is by character code without case, independent of the
// user's locale.
int CompareNoCase(const std::wstring& first, const std::wstring& second)
{
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) -
           CSTR_EQUAL;
}

// The leading decimal number of a text, the point as decimal separator
// whatever the user's locale says; reading stops at the first misfit.
double LeadingDecimal(const std::wstring& text)
{
    // A scale of 0 means the point has not been met. "1.5" runs as value 1, scale 1 at the point,
    // then scale 0.1 and value 1.5.
    double value = 0;
    double scale = 0;
    for (const wchar_t c : text)
    {
        // A second point fails this test and ends the reading, so "1.2.3" gives 1.2. A text that
        // starts with a misfit gives 0.
        if (c == L'.' && scale == 0)
        {
            scale = 1;
        }
        else if (c >= L'0' && c <= L'9')
        {
            if (scale == 0)
            {
                value = value * 10 + (c - L'0');
            }
            else
            {
                scale /= 10;
                value += (c - L'0') * scale;
            }
        }
        else
        {
            break;
        }
    }
    return value;
}

struct SizeUnit
{
    // The unit with its leading blank, matched case-sensitively.
    const wchar_t* text;
    uint64_t scale; // applied to trunc(x * 1024), except for bytes
};

} // namespace

CCheckDetails::CCheckDetails()
{
    LoadDefaultLabels();
}

CCheckDetails::~CCheckDetails()
{
    Clear();
}

void CCheckDetails::LoadDefaultLabels()
{
    m_labelName = DefaultLabel(L"IDS_DEFAULTGUICTRL_LABEL_NAME");
    m_labelCount = DefaultLabel(L"IDS_DEFAULTGUICTRL_LABEL_COUNT");
    m_labelAdditional = DefaultLabel(L"IDS_DEFAULTGUICTRL_LABEL_ADDITIONAL");
    m_labelCheckBox = DefaultLabel(L"IDS_DEFAULTGUICTRL_LABEL_CHECKBOX");
}

// parentIndex is an entry index, not a display position. The parent's own tick is left as it is,
// unlike in SetActive.
int32_t CCheckDetails::AddEntry(const std::wstring& name, const std::wstring& additional, bool active,
                                int32_t parentIndex, bool enabled)
{
    CheckDetailItem item;
    item.name = name;
    item.additional = additional;
    item.active = active;
    item.enabled = enabled;
    if (parentIndex < 0 || parentIndex >= m_entryCount)
    {
        m_entries.push_back(std::move(item));
        // The new index goes to the end of the display order, even after a sort. With three
        // entries present, 3 is pushed and returned.
        m_order.push_back(m_entryCount);
        return m_entryCount++;
    }
    CheckDetailItem& parent = m_entries[static_cast<size_t>(parentIndex)];
    parent.subEntries.push_back(std::move(item));
    return parent.subCount++;
}

// Labels return to their defaults as well, so a caller with labels of its own must set them after
// this call, as LoadFromFile does.
void CCheckDetails::Clear()
{
    LoadDefaultLabels();
    m_entries.clear();
    m_order.clear();
    m_entryCount = 0;
}

int32_t CCheckDetails::EntryAtPosition(int32_t position) const
{
    return position >= 0 && position < m_entryCount ? m_order[static_cast<size_t>(position)] : -1;
}

// A position out of range becomes -1 and then fails the index check, giving null. The pointer
// leads into m_entries, so adding an entry or clearing can invalidate it.
CheckDetailItem* CCheckDetails::Entry(int32_t entry, bool byPosition)
{
    const int32_t index = byPosition ? EntryAtPosition(entry) : entry;
    return index >= 0 && index < m_entryCount ? &m_entries[static_cast<size_t>(index)] : nullptr;
}

const CheckDetailItem* CCheckDetails::Item(int32_t entry, int32_t sub, bool byPosition) const
{
    // The cast only allows sharing the lookup in Entry, which changes nothing.
    const CheckDetailItem* item = const_cast<CCheckDetails*>(this)->Entry(entry, byPosition);
    if (item && sub >= 0 && sub < item->subCount)
    {
        return &item->subEntries[static_cast<size_t>(sub)];
    }
    return item;
}

// The sub number -1 makes Item return the entry itself. GetCount(-1, false) is thus the way to ask
// for the number of entries, and a positive result alone does not prove that the entry exists.
int32_t CCheckDetails::GetCount(int32_t entry, bool byPosition) const
{
    const CheckDetailItem* item = Item(entry, -1, byPosition);
    return item ? item->subCount : m_entryCount;
}

std::wstring CCheckDetails::GetName(int32_t entry, int32_t sub, bool byPosition) const
{
    const CheckDetailItem* item = Item(entry, sub, byPosition);
    return item ? item->name : std::wstring();
}

std::wstring CCheckDetails::GetAdditional(int32_t entry, int32_t sub, bool byPosition) const
{
    const CheckDetailItem* item = Item(entry, sub, byPosition);
    return item ? item->additional : std::wstring();
}

bool CCheckDetails::IsActive(int32_t entry, int32_t sub, bool byPosition) const
{
    const CheckDetailItem* item = Item(entry, sub, byPosition);
    return item && item->active;
}

bool CCheckDetails::IsEnabled(int32_t entry, int32_t sub, bool byPosition) const
{
    const CheckDetailItem* item = Item(entry, sub, byPosition);
    return item && item->enabled;
}

void CCheckDetails::SetAdditional(const std::wstring& text, int32_t entry, int32_t sub, bool byPosition)
{
    CheckDetailItem* item = const_cast<CheckDetailItem*>(Item(entry, sub, byPosition));
    if (item)
    {
        item->additional = text;
    }
}

void CCheckDetails::SetActive(bool value, int32_t entry, int32_t sub, bool byPosition)
{
    // The entry is fetched even when a sub-entry is meant, because its own tick must follow those
    // of its sub-entries.
    CheckDetailItem* item = Entry(entry, byPosition);
    if (!item)
    {
        return;
    }
    if (sub >= 0 && sub < item->subCount)
    {
        item->subEntries[static_cast<size_t>(sub)].active = value;
        if (value)
        {
            item->active = true;
        }
        else if (item->active)
        {
            // The tick just cleared is already stored, so the loop sees the new state. Of two
            // ticked sub-entries, clearing the first leaves the entry ticked and clearing the
            // second clears it.
            bool anyActive = false;
            for (const CheckDetailItem& child : item->subEntries)
            {
                anyActive = anyActive || child.active;
            }
            item->active = anyActive;
        }
        return;
    }
    // A sub number out of range also ends here and overwrites the ticks of all sub-entries.
    item->active = value;
    for (CheckDetailItem& child : item->subEntries)
    {
        child.active = value;
    }
}

void CCheckDetails::SetLabels(const std::wstring& name, const std::wstring& count, const std::wstring& additional,
                              const std::wstring& checkBox)
{
    // Directly after Clear, an empty name leaves the default label in place.
    if (!name.empty())
    {
        m_labelName = name;
    }
    m_labelCount = count;
    m_labelAdditional = additional;
    m_labelCheckBox = checkBox;
}

void CCheckDetails::GetLabels(std::wstring* name, std::wstring* count, std::wstring* additional,
                              std::wstring* checkBox) const
{
    if (name)
    {
        *name = m_labelName;
    }
    if (count)
    {
        *count = m_labelCount;
    }
    if (additional)
    {
        *additional = m_labelAdditional;
    }
    if (checkBox)
    {
        *checkBox = m_labelCheckBox;
    }
}

// Yields entry indexes, not display positions, and compares names with case. The outputs stay
// untouched if either pointer is null or there are no entries; otherwise a failed search leaves
// both at -1.
bool CCheckDetails::FindEntry(int32_t* entryIndex, int32_t* subIndex, const std::wstring& name,
                              const std::wstring& subName) const
{
    if (!entryIndex || !subIndex || m_entryCount == 0)
    {
        return false;
    }
    *entryIndex = -1;
    *subIndex = -1;
    for (int32_t index = m_entryCount - 1; index >= 0; --index)
    {
        const CheckDetailItem& entry = m_entries[static_cast<size_t>(index)];
        if (entry.name != name)
        {
            continue;
        }
        if (subName.empty())
        {
            *entryIndex = index;
            return true;
        }
        // An entry of the right name without the wanted sub-entry does not end the search; an
        // earlier entry of the same name may still hold it.
        for (int32_t sub = entry.subCount - 1; sub >= 0; --sub)
        {
            if (entry.subEntries[static_cast<size_t>(sub)].name == subName)
            {
                *entryIndex = index;
                *subIndex = sub;
                return true;
            }
        }
    }
    return false;
}

// Only strictly out-of-order neighbours swap, so equal items keep their order.
template <typename OutOfOrder> void CCheckDetails::BubbleSort(OutOfOrder outOfOrder)
{
    if (m_entryCount < 2)
    {
        return;
    }
    // Passes repeat until one makes no swap. Names C, A, B start as order 0, 1, 2; the first pass
    // gives 1, 2, 0 and the second only confirms it.
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (size_t i = 0; i + 1 < m_order.size(); ++i)
        {
            const CheckDetailItem& first = m_entries[static_cast<size_t>(m_order[i])];
            const CheckDetailItem& second = m_entries[static_cast<size_t>(m_order[i + 1])];
            // The predicate must be false for equal items. One that is true both ways round would
            // swap the same pair forever.
            if (outOfOrder(first, second))
            {
                std::swap(m_order[i], m_order[i + 1]);
                swapped = true;
            }
        }
    }
}

void CCheckDetails::SortByName(bool ascending)
{
    BubbleSort([ascending](const CheckDetailItem& a, const CheckDetailItem& b) {
        const int order = CompareNoCase(a.name, b.name);
        return ascending ? order > 0 : order < 0;
    });
}

void CCheckDetails::SortByCount(bool ascending)
{
    BubbleSort([ascending](const CheckDetailItem& a, const CheckDetailItem& b) {
        return ascending ? a.subCount > b.subCount : a.subCount < b.subCount;
    });
}

void CCheckDetails::SortByActive(bool inactiveFirst)
{
    BubbleSort([inactiveFirst](const CheckDetailItem& a, const CheckDetailItem& b) {
        return inactiveFirst ? (a.active && !b.active) : (!a.active && b.active);
    });
}

// One kind of comparison is chosen for the whole list: sizes if every text has a unit, else
// numbers, else text. A single empty text among "10" and "9" forces text order, where "10" comes
// before "9".
void CCheckDetails::SortByAdditional(bool ascending)
{
    bool sizes = true;
    for (const CheckDetailItem& entry : m_entries)
    {
        sizes = sizes && ParseSizeText(entry.additional) != kNoSize;
    }
    bool numbers = !sizes;
    if (numbers)
    {
        for (const CheckDetailItem& entry : m_entries)
        {
            // _wcstoi64 returns 0 both for a zero and for a text without a number, so a 0 counts
            // only when the text is exactly "0".
            if (_wcstoi64(entry.additional.c_str(), nullptr, 10) == 0 && CompareNoCase(entry.additional, L"0") != 0)
            {
                numbers = false;
            }
        }
    }
    auto ordered = [ascending](auto first, auto second) { return ascending ? first > second : first < second; };
    if (sizes)
    {
        BubbleSort([&](const CheckDetailItem& a, const CheckDetailItem& b) {
            return ordered(ParseSizeText(a.additional), ParseSizeText(b.additional));
        });
    }
    else if (numbers)
    {
        BubbleSort([&](const CheckDetailItem& a, const CheckDetailItem& b) {
            return ordered(static_cast<uint64_t>(_wcstoi64(a.additional.c_str(), nullptr, 10)),
                           static_cast<uint64_t>(_wcstoi64(b.additional.c_str(), nullptr, 10)));
        });
    }
    else
    {
        BubbleSort([&](const CheckDetailItem& a, const CheckDetailItem& b) {
            // The comparison result is held against 0, which lets the same helper serve texts as
            // well as numbers.
            return ordered(CompareNoCase(a.additional, b.additional), 0);
        });
    }
}

uint64_t CCheckDetails::ParseSizeText(const std::wstring& text)
{
    static constexpr SizeUnit kUnits[] = {
        {L" TB", 1ull << 30}, {L" GB", 1ull << 20}, {L" MB", 1ull << 10}, {L" kB", 1}, {L" Byte", 0}};
    for (const SizeUnit& unit : kUnits)
    {
        const size_t at = text.find(unit.text);
        // Something must stand before the unit, so " GB" alone is no size.
        if (at == std::wstring::npos || at < 1)
        {
            continue;
        }
        const double x = LeadingDecimal(text.substr(0, at));
        if (unit.scale == 0)
        {
            return static_cast<uint64_t>(x);
        }
        // The fraction is cut before scaling: "1.5 GB" gives 1536 times 2^20, which is 1610612736,
        // and "0.3 MB" gives 307 times 1024, which is 314368.
        return static_cast<uint64_t>(x * 1024) * unit.scale;
    }
    return kNoSize;
}

bool CCheckDetails::IsReusableAge(int32_t age)
{
    // One unsigned comparison checks both ends: ages 1 to 604799 pass. Age 0 and the -1 of a
    // failed Load wrap to huge values and are refused, as is 604800.
    return static_cast<uint32_t>(age - 1) <= static_cast<uint32_t>(kMaxReuseAgeSeconds - 2);
}
