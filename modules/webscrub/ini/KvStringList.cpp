/*
 * Keeps string keys, with optional values, packed one after another in a single character buffer
 * and finds them by hash. An item array sorted by hash points into that buffer, and two optional
 * indexes list the item numbers by key and by buffer offset. Callers mostly use positions, whose
 * meaning depends on the position mode; these are turned into item numbers before the buffer is
 * read. Adding, replacing and removing shift the buffer, so each of them must also correct the
 * stored offsets, and the first and last also the item numbers in the indexes. Without indexes,
 * added items wait unsorted until Settle runs, which lookups do first. The maps at the end reuse
 * all this and differ in what they store as a value.
 */
#include "modules/webscrub/ini/KvStringList.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <wchar.h>

namespace webscrub
{
// Multiplies, then mixes in one 16-bit unit, wrapping at 32 bits: "a" gives 0x61 and an empty text
// 0. Letter case counts, so a case-ignoring list must pass lower-cased text.
uint32_t KvStringHash(const wchar_t* text, int length)
{
    uint32_t hash = 0;
    for (int i = 0; i < length; ++i)
        hash = (hash * 0x811C9DC5u) ^ static_cast<uint16_t>(text[i]);
    return hash;
}

namespace
{
// Growth of the entry buffer: generous while small, cautious once large.
int GrownCapacity(int needed)
{
    // Calculated in 64 bits, as the product can exceed an int before it is capped. A need of 100
    // gives 800 characters, and 0x10000 (65536) gives 262144.
    const int64_t n = needed;
    int64_t capacity;
    if (n <= 0xFFFF)
        capacity = n * 8;
    else if (n <= 0xFFFFF)
        capacity = n * 4;
    else if (n <= 0x9FFFFF)
        capacity = n * 2;
    else
        capacity = n + n / 2;
    return static_cast<int>(std::min<int64_t>(capacity, 0x7FFFFFF0));
}
} // namespace

// A case-ignoring list starts with positions in key order, any other with positions in insertion
// order.
CKvStringList::CKvStringList(bool ignoreCase)
    : m_ignoreCase(ignoreCase), m_positionMode(ignoreCase ? kModeKeyOrder : kModeInsertionOrder)
{
}

CKvStringList::~CKvStringList() = default;

// Empties the content and its indexes, while the position mode and the choice about order indexes
// stay as set.
void CKvStringList::Clear()
{
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_used = 0;
    m_count = 0;
    m_items.clear();
    m_sortedItems = 0;
    m_sortedIndex.clear();
    m_orderIndex.clear();
}

// Brings items appended since the last call into hash order. Only the new tail is sorted and then
// merged: hashes 3, 7 followed by new 5, 3 become 3, 3, 5, 7. Item numbers can change here, so one
// taken earlier must not be used across an unsettled add.
void CKvStringList::Settle() const
{
    if (m_sortedItems == m_items.size())
        return;
    // Equal hashes keep the order they were added in, as an insert behind its equals did.
    const auto middle = m_items.begin() + static_cast<std::ptrdiff_t>(m_sortedItems);
    const auto byHash = [](const Item& a, const Item& b) { return a.hash < b.hash; };
    std::stable_sort(middle, m_items.end(), byHash);
    std::inplace_merge(m_items.begin(), middle, m_items.end(), byHash);
    m_sortedItems = m_items.size();
    const size_t count = m_items.size();
    // Merging can separate or join neighbours anywhere, so the marks are renewed for the whole
    // array.
    for (size_t i = 0; i < count; ++i)
    {
        m_items[i].sameHashAsNext = (i + 1 < count && m_items[i + 1].hash == m_items[i].hash) ? 1 : 0;
        m_items[i].sameHashAsPrevious = (i > 0 && m_items[i - 1].hash == m_items[i].hash) ? 1 : 0;
    }
}

// True switches the indexes off and makes positions equal to item numbers. Switching them on again
// rebuilds both indexes but does not restore an earlier position mode.
void CKvStringList::SetOrderIndexes(bool noIndexes)
{
    m_noOrderIndexes = noIndexes;
    if (noIndexes)
    {
        m_sortedIndex.clear();
        m_orderIndex.clear();
        m_positionMode = kModeItems;
    }
    else
        RebuildIndexes();
}

void CKvStringList::SetPositionMode(int mode)
{
    // Without order indexes only the item array can answer a position.
    if (mode >= kModeInsertionOrder && mode <= kModeItems && !m_noOrderIndexes)
        m_positionMode = mode;
}

void CKvStringList::RebuildIndexes()
{
    // The indexes hold item numbers, so the items must have their final order before the numbers
    // are taken.
    Settle();
    m_sortedIndex.resize(m_count);
    m_orderIndex.resize(m_count);
    for (int i = 0; i < m_count; ++i)
        m_sortedIndex[i] = m_orderIndex[i] = i;
    // A stable sort leaves repeated keys in item order, which is the order they were added in. The
    // offset sort below has no ties, since each entry starts at its own offset.
    std::stable_sort(m_sortedIndex.begin(), m_sortedIndex.end(), [this](int a, int b) {
        return CompareKeys(m_buffer.data() + m_items[a].offset, m_items[a].keyLength,
                           m_buffer.data() + m_items[b].offset, m_items[b].keyLength) < 0;
    });
    std::sort(m_orderIndex.begin(), m_orderIndex.end(),
              [this](int a, int b) { return m_items[a].offset < m_items[b].offset; });
}

int CKvStringList::CompareKeys(const wchar_t* a, int aLength, const wchar_t* b, int bLength) const
{
    const int common = std::min(aLength, bLength);
    const int result = m_ignoreCase ? _wcsnicmp(a, b, common) : wcsncmp(a, b, common);
    if (result != 0)
        return result;
    // When the common part is equal the shorter key comes first: "Path" against "Path2" gives 4 -
    // 5 = -1.
    return aLength - bLength;
}

// Copies and hashes a key for searching or adding. A negative length means the key is
// zero-terminated; null, empty and overlong keys are refused, so an empty key can serve as the end
// of a list.
bool CKvStringList::Prepare(const wchar_t* key, int length, PreparedKey& prepared) const
{
    if (!key || length == 0)
        return false;
    const size_t whole = length < 0 ? wcslen(key) : static_cast<size_t>(length);
    // The upper limit keeps 2 * n + 2 below within an int.
    if (whole == 0 || whole > 0x7FFFFFF0 / 2 - 2)
        return false;
    const int n = static_cast<int>(whole);
    prepared.length = n;
    // A case-ignoring list holds the key twice, as given and in lower case: "Ab" takes six
    // characters, "Ab", zero, "ab", zero. The hash comes from the second copy while the first is
    // what gets stored, so the spelling survives.
    prepared.text.assign(m_ignoreCase ? 2 * n + 2 : n + 1, L'\0');
    std::memcpy(prepared.text.data(), key, n * sizeof(wchar_t));
    if (m_ignoreCase)
    {
        std::memcpy(prepared.text.data() + n + 1, key, n * sizeof(wchar_t));
        _wcslwr(prepared.text.data() + n + 1);
        prepared.hash = KvStringHash(prepared.text.data() + n + 1, n);
    }
    else
        prepared.hash = KvStringHash(key, n);
    return true;
}

// Returns an item number, or -1. Among repeated keys it is the one added first, because equal
// hashes keep their order of adding.
int CKvStringList::FindPrepared(const PreparedKey& prepared) const
{
    if (m_count == 0)
        return -1;
    Settle();
    const auto found = std::lower_bound(m_items.begin(), m_items.end(), prepared.hash,
                                        [](const Item& item, uint32_t hash) { return item.hash < hash; });
    if (found == m_items.end() || found->hash != prepared.hash)
        return -1;
    int first = static_cast<int>(found - m_items.begin());
    // Equal hashes stand together; the marks chain them.
    for (int i = first;; ++i)
    {
        const Item& item = m_items[i];
        // Different keys can share a hash, so the text decides; comparing lengths first spares
        // most text comparisons.
        if (item.keyLength == prepared.length &&
            CompareKeys(m_buffer.data() + item.offset, item.keyLength, prepared.text.data(), prepared.length) == 0)
            return i;
        if (!item.sameHashAsNext)
            break;
    }
    return -1;
}

int CKvStringList::FindItem(const wchar_t* key, int length) const
{
    PreparedKey prepared;
    if (!Prepare(key, length, prepared))
        return -1;
    return FindPrepared(prepared);
}

// Translates a position into an item number under the current mode, or -1 when out of range.
int CKvStringList::ItemOfPosition(int position) const
{
    if (position < 0 || position >= m_count)
        return -1;
    Settle();
    if (m_noOrderIndexes || m_positionMode == kModeItems)
        return position;
    return m_positionMode == kModeKeyOrder ? m_sortedIndex[position] : m_orderIndex[position];
}

// The reverse of ItemOfPosition. With an index in use this is a linear search, as the indexes map
// positions to items and not back.
int CKvStringList::PositionOfItem(int item) const
{
    if (item < 0)
        return -1;
    Settle();
    if (m_noOrderIndexes || m_positionMode == kModeItems)
        return item;
    const std::vector<int>& index = m_positionMode == kModeKeyOrder ? m_sortedIndex : m_orderIndex;
    const auto found = std::find(index.begin(), index.end(), item);
    return found == index.end() ? -1 : static_cast<int>(found - index.begin());
}

// The result is a position, good until the next add, removal or change of mode.
int CKvStringList::Find(const wchar_t* key, int length) const
{
    return PositionOfItem(FindItem(key, length));
}

// Sorts item numbers by offset and then turns each into a position of the current mode, so the
// result can go straight into GetKeyAt or GetValueAt. It needs no order index.
std::vector<int> CKvStringList::PositionsInBufferOrder() const
{
    Settle();
    std::vector<int> items(m_count);
    for (int i = 0; i < m_count; ++i)
        items[i] = i;
    std::sort(items.begin(), items.end(), [this](int a, int b) { return m_items[a].offset < m_items[b].offset; });
    for (int& item : items)
        item = PositionOfItem(item);
    return items;
}

// The pointer leads into the shared buffer, so a later add, replace or remove can move the text
// under it or free it.
const wchar_t* CKvStringList::GetKeyAt(int position) const
{
    const int item = ItemOfPosition(position);
    return item < 0 ? nullptr : m_buffer.data() + m_items[item].offset;
}

const wchar_t* CKvStringList::ValueOfItem(int item) const
{
    if (item < 0 || !HasValues())
        return nullptr;
    // The value starts right behind the zero that ends the key.
    return m_buffer.data() + m_items[item].offset + m_items[item].keyLength + 1;
}

wchar_t* CKvStringList::MutableValueOfItem(int item)
{
    return const_cast<wchar_t*>(ValueOfItem(item));
}

void CKvStringList::EnsureBuffer(int needed)
{
    // Rounds up to a multiple of four, so 13 becomes 16. Growing swaps in a new buffer, and
    // pointers into the old one go stale.
    needed = (needed + 3) & ~3;
    if (needed <= static_cast<int>(m_buffer.size()))
        return;
    std::vector<wchar_t> grown(GrownCapacity(needed), L'\0');
    if (m_used > 0 && !m_buffer.empty())
        std::memcpy(grown.data(), m_buffer.data(), m_used * sizeof(wchar_t));
    m_buffer.swap(grown);
}

void CKvStringList::WriteValue(wchar_t* target, const wchar_t* value, int valueLength) const
{
    if (valueLength > 0)
        std::memcpy(target, value, valueLength * sizeof(wchar_t));
    target[valueLength] = L'\0';
}

// An insert or removal affects only the pairs next to it, so the item and its two neighbours are
// enough.
void CKvStringList::UpdateMarksAround(int item)
{
    for (int i = std::max(0, item - 1); i <= std::min(m_count - 1, item + 1); ++i)
    {
        m_items[i].sameHashAsNext = (i + 1 < m_count && m_items[i + 1].hash == m_items[i].hash) ? 1 : 0;
        m_items[i].sameHashAsPrevious = (i > 0 && m_items[i - 1].hash == m_items[i].hash) ? 1 : 0;
    }
}

// Appends an entry, or opens a gap for it when beforeOffset lies inside the used part. In a text
// map "Path" with "a" takes seven characters, two of them zeros; one more zero closes the list, so
// m_used becomes 8 and the next entry starts at 7. Repeated keys are accepted.
bool CKvStringList::AddEntry(const wchar_t* key, int length, const wchar_t* value, int valueLength, int beforeOffset)
{
    PreparedKey prepared;
    if (!Prepare(key, length, prepared))
        return false;
    if (valueLength < 0)
        valueLength = value ? static_cast<int>(wcslen(value)) : 0;
    if (valueLength > 0x7FFFFFF0 / 2 - prepared.length)
        return false;
    const int size = EntrySize(prepared.length, valueLength);
    const int start = m_used == 0 ? 0 : m_used - 1; // the final zero is overwritten
    // Worked out in 64 bits, so a sum beyond the limit is refused and cannot wrap.
    if (static_cast<int64_t>(start) + size + 1 > 0x7FFFFFF0)
        return false;
    EnsureBuffer(start + size + 1);
    int offset = start;
    if (beforeOffset >= 0 && beforeOffset < start)
    {
        offset = beforeOffset;
        // Moves the later entries up by the size of the new one, and their offsets must follow.
        // The closing zero is not moved, as it is written afresh below.
        std::memmove(m_buffer.data() + offset + size, m_buffer.data() + offset, (start - offset) * sizeof(wchar_t));
        for (Item& other : m_items)
            if (other.offset >= offset)
                other.offset += size;
    }
    std::memcpy(m_buffer.data() + offset, prepared.text.data(), prepared.length * sizeof(wchar_t));
    m_buffer[offset + prepared.length] = L'\0';
    if (HasValues())
        WriteValue(m_buffer.data() + offset + prepared.length + 1, value, valueLength);
    m_used = start + size + 1;
    m_buffer[m_used - 1] = L'\0';

    Item item;
    item.hash = prepared.hash;
    item.keyLength = prepared.length;
    item.valueLength = HasValues() ? valueLength : 0;
    item.offset = offset;
    if (m_items.capacity() == m_items.size())
        m_items.reserve(std::max<size_t>(kItemCapacityHint, 2 * m_items.size()));
    if (m_noOrderIndexes)
    {
        // Sorted when next read (Settle): a run of adds costs one sort.
        m_items.push_back(item);
        ++m_count;
        return true;
    }
    Settle();
    // Goes behind items of equal hash, so the first one added stays the one that lookups find.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item.hash,
                                     [](uint32_t hash, const Item& other) { return hash < other.hash; });
    const int number = static_cast<int>(at - m_items.begin());
    m_items.insert(m_items.begin() + number, item);
    ++m_sortedItems;
    ++m_count;
    UpdateMarksAround(number);

    // Items from this number on moved up by one, so the indexes must follow: {2, 0, 1} with number
    // 1 becomes {3, 0, 2} before 1 itself is put in.
    for (std::vector<int>* index : {&m_sortedIndex, &m_orderIndex})
        for (int& n : *index)
            if (n >= number)
                ++n;
    // The comparison reads the new key through m_items, so the item and its text must already be
    // in place. A repeated key goes behind its equals.
    const auto keyAt = std::upper_bound(m_sortedIndex.begin(), m_sortedIndex.end(), number, [this](int a, int b) {
        return CompareKeys(m_buffer.data() + m_items[a].offset, m_items[a].keyLength,
                           m_buffer.data() + m_items[b].offset, m_items[b].keyLength) < 0;
    });
    m_sortedIndex.insert(keyAt, number);
    // Ordering by offset puts an entry inserted before another one at that place, not at the end.
    const auto orderAt = std::upper_bound(m_orderIndex.begin(), m_orderIndex.end(), number,
                                          [this](int a, int b) { return m_items[a].offset < m_items[b].offset; });
    m_orderIndex.insert(orderAt, number);
    return true;
}

bool CKvStringList::Add(const wchar_t* key, int length)
{
    return AddEntry(key, length, nullptr, 0);
}

bool CKvStringList::InsertBefore(const wchar_t* key, int length, const wchar_t* otherKey, int otherLength)
{
    // The other key is looked up like any key, so a case-ignoring list finds it in any letter case.
    const int other = FindItem(otherKey, otherLength);
    // If the other key is not found the new one is appended.
    return AddEntry(key, length, nullptr, 0, other < 0 ? -1 : m_items[other].offset);
}

// Changes the length of a value in place. Key and hash stay the same, so neither the item order
// nor the indexes need work.
bool CKvStringList::ReplaceValueOfItem(int item, const wchar_t* value, int valueLength)
{
    if (item < 0 || !HasValues())
        return false;
    if (valueLength < 0)
        valueLength = value ? static_cast<int>(wcslen(value)) : 0;
    Item& target = m_items[item];
    const int delta = valueLength - target.valueLength;
    if (static_cast<int64_t>(m_used) + delta > 0x7FFFFFF0)
        return false;
    EnsureBuffer(m_used + delta);
    const int valueStart = target.offset + target.keyLength + 1;
    const int tail = valueStart + target.valueLength;
    // The moved tail includes the old value's closing zero, so none is written afterwards.
    // Changing "Path" from "a" to "bcd" gives a delta of 2: the two characters from 6 move to 8,
    // and m_used goes from 8 to 10.
    std::memmove(m_buffer.data() + tail + delta, m_buffer.data() + tail, (m_used - tail) * sizeof(wchar_t));
    for (Item& other : m_items)
        if (other.offset > target.offset)
            other.offset += delta;
    if (valueLength > 0)
        std::memcpy(m_buffer.data() + valueStart, value, valueLength * sizeof(wchar_t));
    target.valueLength = valueLength;
    m_used += delta;
    return true;
}

// Takes the item out of the indexes first, then out of the buffer, then out of the item array.
// Item numbers above it drop by one.
bool CKvStringList::RemoveItem(int item)
{
    if (item < 0 || item >= m_count)
        return false;
    Settle();
    if (!m_noOrderIndexes)
    {
        for (std::vector<int>* index : {&m_sortedIndex, &m_orderIndex})
        {
            index->erase(std::find(index->begin(), index->end(), item));
            for (int& n : *index)
                if (n > item)
                    --n;
        }
    }
    // A copy, because the erase below overwrites the array slot while its offset and size are
    // still needed.
    const Item removed = m_items[item];
    const int size = EntrySize(removed.keyLength, removed.valueLength);
    const int end = removed.offset + size;
    std::memmove(m_buffer.data() + removed.offset, m_buffer.data() + end, (m_used - end) * sizeof(wchar_t));
    m_used -= size;
    for (Item& other : m_items)
        if (other.offset > removed.offset)
            other.offset -= size;
    m_items.erase(m_items.begin() + item);
    // Settle has sorted everything by now, so both counts fall together and the array still counts
    // as sorted.
    --m_sortedItems;
    --m_count;
    UpdateMarksAround(item);
    // Drops the leftover closing zero, so an emptied list looks like one that was cleared.
    if (m_count == 0)
        m_used = 0;
    return true;
}

bool CKvStringList::RemoveAt(int position)
{
    return RemoveItem(ItemOfPosition(position));
}

bool CKvStringList::Remove(const wchar_t* key, int length)
{
    return RemoveItem(FindItem(key, length));
}

// Only stores a copy; the list keeps its present content until AttachBuffer is called. A negative
// length counts as 0.
void CKvStringList::SetAttachBuffer(const wchar_t* list, int length)
{
    m_attachBuffer.assign(list, list + std::max(length, 0));
}

// Replaces the whole content with the list stored before, and uses that copy up. An empty one
// leaves an empty list and still returns true.
bool CKvStringList::AttachBuffer()
{
    // A list is read up to its double zero; an unterminated one is closed here.
    std::vector<wchar_t> list;
    list.swap(m_attachBuffer);
    list.push_back(L'\0');
    list.push_back(L'\0');
    std::vector<Item> items;
    size_t pos = 0;
    // An empty key ends the scan. With values, two zeros in a row can also be an empty value: "A",
    // zero, zero, "B", zero, "x" reads as A with an empty value, then B with "x".
    while (pos < list.size() && list[pos] != L'\0')
    {
        Item item;
        item.offset = static_cast<int>(pos);
        item.keyLength = static_cast<int>(wcslen(list.data() + pos));
        pos += item.keyLength + 1;
        if (HasValues())
        {
            if (pos >= list.size())
                break;
            item.valueLength = static_cast<int>(wcslen(list.data() + pos));
            pos += item.valueLength + 1;
        }
        items.push_back(item);
    }
    Clear();
    if (items.empty())
        return true;
    // Cuts off whatever stood behind the end of the list and restores the one closing zero that
    // AddEntry expects.
    list.resize(pos + 1);
    list[pos] = L'\0';
    EnsureBuffer(static_cast<int>(pos + 1));
    m_used = static_cast<int>(pos + 1);
    std::memcpy(m_buffer.data(), list.data(), m_used * sizeof(wchar_t));
    std::vector<wchar_t> lower;
    for (Item& item : items)
    {
        const wchar_t* key = m_buffer.data() + item.offset;
        if (m_ignoreCase)
        {
            // The hash must equal the one Prepare makes, hence lower case. It is worked out on a
            // copy, so the stored key keeps its spelling.
            lower.assign(key, key + item.keyLength + 1);
            _wcslwr(lower.data());
            item.hash = KvStringHash(lower.data(), item.keyLength);
        }
        else
            item.hash = KvStringHash(key, item.keyLength);
    }
    // Stable, so repeated keys keep their order from the list and the first one is found.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.hash < b.hash; });
    m_items = std::move(items);
    m_sortedItems = m_items.size();
    m_count = static_cast<int>(m_items.size());
    for (int i = 0; i < m_count; ++i)
        UpdateMarksAround(i);
    // Clear emptied both indexes above, so they are built anew from the finished items.
    if (!m_noOrderIndexes)
        RebuildIndexes();
    return true;
}

// --- CKvStringMap ---

bool CKvStringMap::AddWithValue(const wchar_t* key, int length, const wchar_t* value, int valueLength)
{
    // A null value is stored as an empty one, whatever length came with it.
    if (!value)
        valueLength = 0;
    return AddEntry(key, length, value ? value : L"", valueLength);
}

bool CKvStringMap::InsertBefore(const wchar_t* key, int length, const wchar_t* otherKey, int otherLength)
{
    const int other = FindItem(otherKey, otherLength);
    // The new entry gets an empty value, and an unknown other key means it is appended.
    return AddEntry(key, length, L"", 0, other < 0 ? -1 : GetItems()[other].offset);
}

const wchar_t* CKvStringMap::GetValue(const wchar_t* key, int length) const
{
    // Null means the key is missing; an empty value gives a pointer to an empty text.
    return ValueOfItem(FindItem(key, length));
}

const wchar_t* CKvStringMap::GetValueAt(int position) const
{
    return ValueOfItem(ItemOfPosition(position));
}

int CKvStringMap::GetValueLengthAt(int position) const
{
    const int item = ItemOfPosition(position);
    // 0 stands for a bad position as well as for an empty value.
    return item < 0 ? 0 : GetItems()[item].valueLength;
}

bool CKvStringMap::SetValue(const wchar_t* key, const wchar_t* value, int valueLength)
{
    // A missing key gives false and nothing is added. Null sets an empty value.
    return ReplaceValueOfItem(FindItem(key, -1), value ? value : L"", value ? valueLength : 0);
}

bool CKvStringMap::SetValueAt(int position, const wchar_t* value, int valueLength)
{
    return ReplaceValueOfItem(ItemOfPosition(position), value ? value : L"", value ? valueLength : 0);
}

// --- CKvStringPtrMap ---

void CKvStringPtrMap::WriteValue(wchar_t* target, const wchar_t* value, int) const
{
    // Copies the bytes of the pointer itself and adds no closing zero, unlike the text version.
    std::memcpy(target, value, sizeof(void*));
}

bool CKvStringPtrMap::AddPointer(const wchar_t* key, int length, void* pointer)
{
    // The address of the parameter is passed as if it were text. That is enough because the bytes
    // are copied before this call returns.
    return AddEntry(key, length, reinterpret_cast<const wchar_t*>(&pointer), kPointerWidth);
}

void* CKvStringPtrMap::PointerOfItem(int item) const
{
    void* pointer = nullptr;
    const wchar_t* slot = ValueOfItem(item);
    // The slot follows a key of any length and may not be aligned for a pointer, so it is copied
    // and not read directly. A missing item gives null, just like a stored null.
    if (slot)
        std::memcpy(&pointer, slot, sizeof(void*));
    return pointer;
}

void CKvStringPtrMap::SetPointerOfItem(int item, void* pointer)
{
    wchar_t* slot = MutableValueOfItem(item);
    // The slot keeps its size, so it is overwritten in place and no offset changes.
    if (slot)
        std::memcpy(slot, &pointer, sizeof(void*));
}
} // namespace webscrub
