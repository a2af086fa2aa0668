/*
 * Keeps one element of an XML tree: a name, a value, attributes in order and the child elements it
 * owns, all guarded by the element's own lock. Setting a value stores its text together with
 * 32-bit and 64-bit readings, so the integer getters do no parsing. SetValueText keeps line breaks
 * as a placeholder, which the text getters turn back. Child pointers handed out are borrowed and
 * end when the child is removed, replaced or cleared. Some methods call others with the lock
 * already held, so the lock must admit its holder again.
 */
#include "foundation/xml/SimpleXMLElement.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <unordered_map>

namespace
{
// Takes the length from the string itself, so a null character inside the text does not cut it
// short.
std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

CString ToCString(const std::wstring& text)
{
    return CString(text.data(), static_cast<int>(text.size()));
}

// _wcsicmp's answer, with ASCII folded here: the run-time's compare takes
// the locale for each call, and a large store asks some million names.
bool SameIgnoringCase(const wchar_t* left, const wchar_t* right)
{
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; };
    for (;; ++left, ++right)
    {
        // The characters before this point have already matched, so comparing only the two tails
        // settles the whole. Outside ASCII the run-time decides what counts as the same letter.
        if (*left >= 0x80 || *right >= 0x80)
            return _wcsicmp(left, right) == 0;
        if (lower(*left) != lower(*right))
            return false;
        // The two characters are equal here, so a null on the left means both texts ended
        // together.
        if (*left == L'\0')
            return true;
    }
}

bool SameName(const std::wstring& left, const CString& right)
{
    return SameIgnoringCase(left.c_str(), right.GetString());
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would never
    // end.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Text that is all white space gives an empty result, because the second loop stops at begin.
std::wstring Trimmed(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && iswspace(text[begin]))
        ++begin;
    while (end > begin && iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The C run-time's reading of a decimal number: leading white space, an
// optional sign, the digits up to the first other character; limits on overflow.
LONGLONG DecimalReading(const std::wstring& text, LONGLONG low, LONGLONG high)
{
    size_t at = 0;
    while (at < text.size() && iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    unsigned long long magnitude = 0;
    // The lowest value has no positive counterpart in its own type, so one is added before
    // negating and again after. For INT_MIN that is 2147483647 + 1 = 2147483648, one more than a
    // positive number may reach.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(-(low + 1)) + 1 : high;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    {
        magnitude = magnitude * 10 + (text[at] - L'0');
        if (magnitude > limit)
            return negative ? low : high;
    }
    // Negated while still unsigned, since a magnitude of 2147483648 or its 64-bit counterpart is a
    // legal negative reading, and the 64-bit one would not fit a signed type before the sign is
    // applied.
    return negative ? static_cast<LONGLONG>(0 - magnitude) : static_cast<LONGLONG>(magnitude);
}
} // namespace

SimpleXMLElement::SimpleXMLElement() : m_name(kDefaultName) {}

// The copy receives what ToXML writes. WriteText puts out the value only for an element without
// children, so a value held beside children is not part of that text.
SimpleXMLElement::SimpleXMLElement(const SimpleXMLElement& source)
{
    // Through the byte form, so every character outside ASCII survives the trip.
    Parse(source.ToXML(CString(), true), false);
}

SimpleXMLElement::SimpleXMLElement(FromTextTag, const CString& text, bool nested)
{
    if (!text.IsEmpty())
        Parse(text, nested);
    // No name after parsing means the text did not yield a named element. It then becomes the
    // value of an element with the default name, unless parsing already left a value, child or
    // attribute behind.
    if (m_name.empty())
    {
        m_name = kDefaultName;
        if (!HasContent())
            m_value = Text(text);
    }
}

SimpleXMLElement::SimpleXMLElement(const CString& name, const CString& value) : m_name(Text(name))
{
    SetValue(value);
}

SimpleXMLElement::SimpleXMLElement(const CString& name, const wchar_t* value) : m_name(Text(name))
{
    // Converted explicitly, because C++ prefers turning a pointer into a bool over building a
    // class object, and a bare pointer could end up in SetValue(bool).
    SetValue(CString(value));
}

SimpleXMLElement::SimpleXMLElement(const CString& name, int value) : m_name(Text(name))
{
    SetValue(value);
}

SimpleXMLElement::SimpleXMLElement(const CString& name, LONGLONG value) : m_name(Text(name))
{
    SetValue(value);
}

SimpleXMLElement::SimpleXMLElement(const CString& name, bool value) : m_name(Text(name))
{
    SetValue(value);
}

SimpleXMLElement::~SimpleXMLElement() = default;

SimpleXMLElement::SimpleXMLElement(std::wstring name) : m_name(std::move(name)) {}

void SimpleXMLElement::SetValue(const CString& value)
{
    SetValueText(Text(value));
}

void SimpleXMLElement::SetValueText(std::wstring stored)
{
    SlimLockHold lock(m_lock);
    // The numbers are read before line breaks become placeholders, while a leading break still
    // counts as white space: a break followed by 42 reads as 42. The text is moved away last, as
    // the lines before still need it.
    m_value64 = DecimalReading(stored, LLONG_MIN, LLONG_MAX);
    // Read separately with the int limits, so "3000000000" gives INT_MAX here while the 64-bit
    // reading keeps 3000000000.
    m_value32 = static_cast<int>(DecimalReading(stored, INT_MIN, INT_MAX));
    ReplaceAll(stored, L"\n", kLineBreakPlaceholder);
    m_value = std::move(stored);
}

void SimpleXMLElement::SetValue(int value)
{
    SlimLockHold lock(m_lock);
    m_value = std::to_wstring(value);
    m_value64 = value;
    m_value32 = value;
}

void SimpleXMLElement::SetValue(LONGLONG value)
{
    SlimLockHold lock(m_lock);
    m_value = std::to_wstring(value);
    m_value64 = value;
    // Keeps the low 32 bits instead of stopping at the int limits: 4294967297 gives 1, and
    // 4294967295 gives -1.
    m_value32 = static_cast<int>(static_cast<DWORD>(value & 0xFFFFFFFF));
}

void SimpleXMLElement::SetValue(bool value)
{
    SlimLockHold lock(m_lock);
    m_value = value ? L"1" : L"0";
    m_value64 = value ? 1 : 0;
    m_value32 = value ? 1 : 0;
}

CString SimpleXMLElement::GetValue() const
{
    SlimLockHold lock(m_lock);
    // The breaks are restored in a copy, so the stored text keeps its placeholders.
    std::wstring value = m_value;
    ReplaceAll(value, kLineBreakPlaceholder, L"\n");
    return ToCString(value);
}

std::wstring SimpleXMLElement::GetValueText() const
{
    SlimLockHold lock(m_lock);
    // Built from the bare pointer, so the result ends at the first null character, whereas
    // GetValue returns the full length.
    std::wstring value(m_value.c_str());
    ReplaceAll(value, kLineBreakPlaceholder, L"\n");
    return value;
}

// Compares with the text as GetValue would return it, case included; null counts as empty. Without
// a placeholder in the value no copy is needed.
bool SimpleXMLElement::ValueIs(const wchar_t* text) const
{
    const std::wstring_view other(text ? text : L"");
    SlimLockHold lock(m_lock);
    if (m_value.find(kLineBreakPlaceholder) == std::wstring::npos)
        return m_value == other;
    std::wstring value = m_value;
    ReplaceAll(value, kLineBreakPlaceholder, L"\n");
    return value == other;
}

int SimpleXMLElement::GetValueInt() const
{
    SlimLockHold lock(m_lock);
    return m_value32;
}

LONGLONG SimpleXMLElement::GetValueInt64() const
{
    SlimLockHold lock(m_lock);
    return m_value64;
}

// True for a reading of exactly 1. The text "true" has no digits, reads as 0 and gives false, and
// so does 2.
bool SimpleXMLElement::GetValueBool() const
{
    SlimLockHold lock(m_lock);
    return m_value32 == 1;
}

void SimpleXMLElement::SetName(const CString& name)
{
    SlimLockHold lock(m_lock);
    m_name = Text(name);
}

CString SimpleXMLElement::GetName() const
{
    SlimLockHold lock(m_lock);
    return ToCString(m_name);
}

// Ignores case; a null name matches only an empty one.
bool SimpleXMLElement::NameIs(const wchar_t* name) const
{
    SlimLockHold lock(m_lock);
    return SameIgnoringCase(m_name.c_str(), name ? name : L"");
}

void SimpleXMLElement::SetAttribute(const CString& name, const CString& value)
{
    SlimLockHold lock(m_lock);
    // RemoveAttribute takes the same lock again on this thread. As the new record goes to the end,
    // setting a again in the order a, b leaves b, a.
    RemoveAttribute(name);
    m_attributes.push_back({ToCString(Trimmed(Text(name))), value});
}

void SimpleXMLElement::SetParsedAttributes(const std::vector<std::pair<CString, CString>>& attributes)
{
    SlimLockHold lock(m_lock);
    // Attributes are found by their names folded to lower case; a name is
    // removed as SetAttribute removes it, by the name as given, and stored
    // trimmed. A document with thousands of attributes costs one pass.
    const auto folded = [](const wchar_t* name) {
        std::wstring key(name);
        for (wchar_t& c : key)
            c = static_cast<wchar_t>(towlower(c));
        return key;
    };
    // Removed records leave an empty slot until the end, so the positions kept in byName stay
    // right while others are dropped and added.
    std::vector<std::optional<XMLAttributeRecord>> records(m_attributes.begin(), m_attributes.end());
    std::unordered_map<std::wstring, std::vector<size_t>> byName;
    for (size_t i = 0; i < records.size(); ++i)
        byName[folded(records[i]->name.GetString())].push_back(i);
    for (const auto& [name, value] : attributes)
    {
        // The folded key only narrows the search; the compare below makes the decision. New
        // records enter the map too, so a name repeated in the list keeps its last value and
        // place: id=1, x=2, id=3 ends as x=2, id=3.
        if (const auto found = byName.find(folded(name.GetString())); found != byName.end())
            std::erase_if(found->second, [&](size_t i) {
                if (_wcsicmp(records[i]->name.GetString(), name.GetString()) != 0)
                    return false;
                // The slot is emptied and its position leaves the map in the same step, so a
                // position found in the map always refers to a filled slot.
                records[i].reset();
                return true;
            });
        records.push_back(XMLAttributeRecord{ToCString(Trimmed(Text(name))), value});
        byName[folded(records.back()->name.GetString())].push_back(records.size() - 1);
    }
    m_attributes.clear();
    for (auto& record : records)
        if (record)
            m_attributes.push_back(std::move(*record));
}

// A missing attribute and one with an empty value both give an empty string.
CString SimpleXMLElement::GetAttribute(const CString& name) const
{
    SlimLockHold lock(m_lock);
    for (const XMLAttributeRecord& attribute : m_attributes)
        if (_wcsicmp(attribute.name.GetString(), name.GetString()) == 0)
            return attribute.value;
    return {};
}

void SimpleXMLElement::RemoveAttribute(const CString& name)
{
    SlimLockHold lock(m_lock);
    std::erase_if(m_attributes, [&](const XMLAttributeRecord& attribute) {
        return _wcsicmp(attribute.name.GetString(), name.GetString()) == 0;
    });
}

size_t SimpleXMLElement::GetAttributeCount() const
{
    SlimLockHold lock(m_lock);
    return m_attributes.size();
}

// An index past the end gives a blank record. The count may change between GetAttributeCount and
// this call if another thread edits the element.
XMLAttributeRecord SimpleXMLElement::GetAttributeAt(size_t index) const
{
    SlimLockHold lock(m_lock);
    return index < m_attributes.size() ? m_attributes[index] : XMLAttributeRecord{};
}

// Without replace a new child is always appended, even beside one of the same name. With it, the
// child FindChild returns keeps its attributes and children and only its value changes.
template <typename Value> SimpleXMLElement* SimpleXMLElement::AddChildOf(const CString& name, Value value, bool replace)
{
    SimpleXMLElement* found = nullptr;
    {
        SlimLockHold lock(m_lock);
        if (replace)
            found = FindChild(name);
        if (!found)
        {
            // Searching and appending happen under one hold of the lock, so two threads replacing
            // the same missing name cannot both add it.
            m_children.push_back(std::make_unique<SimpleXMLElement>(name, value));
            return m_children.back().get();
        }
    }
    // The child has its own lock; holding the parent's while taking it would
    // order the two locks against a caller that holds the child's.
    found->SetValue(value);
    return found;
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, const CString& value, bool replace)
{
    return AddChildOf(name, value, replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, const wchar_t* value, bool replace)
{
    return AddChildOf(name, CString(value), replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, int value, bool replace)
{
    return AddChildOf(name, value, replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, UINT value, bool replace)
{
    // Widened so that values above INT_MAX stay positive: 4294967295 keeps that text and 64-bit
    // reading instead of becoming -1.
    return AddChildOf(name, static_cast<LONGLONG>(value), replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, DWORD value, bool replace)
{
    return AddChildOf(name, static_cast<LONGLONG>(value), replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, LONGLONG value, bool replace)
{
    return AddChildOf(name, value, replace);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, bool value, bool replace)
{
    return AddChildOf(name, value ? 1 : 0, replace);
}

SimpleXMLElement* SimpleXMLElement::FindChild(const CString& name)
{
    SlimLockHold lock(m_lock);
    // The one-entry cache answers a repeated lookup; a child renamed since
    // then no longer matches and sends the lookup through the list again.
    if (!m_lastChildName.empty() && SameName(m_lastChildName, name) && m_lastChildIndex < m_children.size() &&
        SameName(m_children[m_lastChildIndex]->m_name, name))
        return m_children[m_lastChildIndex].get();
    // The walk takes the first match in list order and remembers its position. Appending a child
    // moves no position, so the adding methods can leave the cache alone; a failed lookup leaves
    // it as it was.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (SameName(m_children[i]->m_name, name))
        {
            m_lastChildName = Text(name);
            m_lastChildIndex = i;
            return m_children[i].get();
        }
    return nullptr;
}

SimpleXMLElement* SimpleXMLElement::GetChild(size_t index) const
{
    SlimLockHold lock(m_lock);
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

// Returns the full number of children even when fewer fit: with 5 children and a capacity of 3,
// three pointers are written and 5 is returned, which tells the caller to ask again with more
// room.
size_t SimpleXMLElement::GetChildren(SimpleXMLElement** out, size_t capacity) const
{
    SlimLockHold lock(m_lock);
    for (size_t i = 0; i < capacity && i < m_children.size(); ++i)
        out[i] = m_children[i].get();
    return m_children.size();
}

size_t SimpleXMLElement::GetChildCount() const
{
    SlimLockHold lock(m_lock);
    return m_children.size();
}

SimpleXMLElement* SimpleXMLElement::AddChildCopy(const SimpleXMLElement& source)
{
    // Copied before the lock: the source may be this element or one of its children.
    auto copy = std::make_unique<SimpleXMLElement>(source);
    SlimLockHold lock(m_lock);
    m_children.push_back(std::move(copy));
    return m_children.back().get();
}

// With replace set, names must match exactly, case included, unlike in FindChild: "Item" does not
// replace "item".
bool SimpleXMLElement::AddChild(const SimpleXMLElement* element, bool replace)
{
    if (element == nullptr)
        return false;
    // Read and copied before the lock: the element may be this one or a child.
    const std::wstring name = element->GetName().GetString();
    if (replace)
    {
        bool replaced = false;
        SlimLockHold lock(m_lock);
        for (auto& child : m_children)
            if (child->m_name == name)
            {
                child = std::make_unique<SimpleXMLElement>(*element);
                replaced = true;
            }
        if (replaced)
        {
            m_lastChildName.clear();
            return true;
        }
    }
    // Also reached when replace found no match. The lock ended with the block above, so
    // AddChildCopy can make its copy without it.
    AddChildCopy(*element);
    return true;
}

// Removes every child whose name matches, ignoring case. The child's lock is taken inside the
// parent's, the same downward order WriteText uses.
void SimpleXMLElement::RemoveChild(const CString& name)
{
    SlimLockHold lock(m_lock);
    std::erase_if(m_children, [&](const std::unique_ptr<SimpleXMLElement>& child) {
        if (!SameName(child->m_name, name))
            return false;
        child->Clear();
        return true;
    });
    // Erasing shifts the children behind it, so the remembered position may now belong to another
    // child.
    m_lastChildName.clear();
    m_lastChildIndex = 0;
}

// The name and the value stay; only attributes and children go, the latter with everything below
// them.
void SimpleXMLElement::Clear()
{
    SlimLockHold lock(m_lock);
    m_attributes.clear();
    m_children.clear();
    m_lastChildName.clear();
    m_lastChildIndex = 0;
}

// The name does not count, which lets the constructor from text tell whether parsing left anything
// worth keeping.
bool SimpleXMLElement::HasContent() const
{
    SlimLockHold lock(m_lock);
    return !m_value.empty() || !m_children.empty() || !m_attributes.empty();
}
