// Moving, removing and sorting children by position. Every change of the
// list drops the lookup cache of FindChild, whose index would point elsewhere.
#include "foundation/xml/SimpleXMLElement.h"

#include <cwchar>

namespace
{
// Strictly greater, so names differing only in case count as equal and are not swapped.
bool GreaterNoCase(const std::wstring& left, const std::wstring& right)
{
    return _wcsicmp(left.c_str(), right.c_str()) > 0;
}
} // namespace

void SimpleXMLElement::ForgetLastChild()
{
    m_lastChildName.clear();
    m_lastChildIndex = 0;
}

// An index past the end is ignored. Later children move down by one, which is why the remembered
// index must go.
void SimpleXMLElement::RemoveChildAt(size_t index)
{
    SlimLockHold lock(m_lock);
    if (index >= m_children.size())
        return;
    m_children[index]->Clear();
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    ForgetLastChild();
}

void SimpleXMLElement::SwapChildren(size_t first, size_t second)
{
    // Locked like every other change of the list: another thread may be
    // walking it.
    SlimLockHold lock(m_lock);
    if (first >= m_children.size() || second >= m_children.size())
        return;
    std::swap(m_children[first], m_children[second]);
    ForgetLastChild();
}

// Swaps neighbours until a pass makes no swap: c, a, b becomes a, b, c in the first pass and the
// second ends it. goesAfter must be false for equal children, or two of them would trade places
// forever; this also keeps equals in their order. The caller holds m_lock.
template <typename GoesAfter> void SimpleXMLElement::SortChildren(GoesAfter goesAfter)
{
    if (m_children.size() < 2)
        return;
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (size_t i = 0; i + 1 < m_children.size(); ++i)
        {
            if (!goesAfter(*m_children[i], *m_children[i + 1]))
                continue;
            std::swap(m_children[i], m_children[i + 1]);
            ForgetLastChild();
            swapped = true;
        }
    }
}

void SimpleXMLElement::SortChildrenByName(bool recursive)
{
    SlimLockHold lock(m_lock);
    SortChildren([](const SimpleXMLElement& left, const SimpleXMLElement& right) {
        return GreaterNoCase(left.m_name, right.m_name);
    });
    // Each child locks itself while this element's lock is still held, so locks are taken from
    // parent to child.
    if (recursive)
        for (const auto& child : m_children)
            child->SortChildrenByName(true);
}

void SimpleXMLElement::SortChildrenByKey(const CString& key)
{
    SlimLockHold lock(m_lock);
    // Without a key the children are ordered by their own values.
    if (key.IsEmpty())
    {
        SortChildren([](const SimpleXMLElement& left, const SimpleXMLElement& right) {
            return GreaterNoCase(left.m_value, right.m_value);
        });
        return;
    }
    // Children lacking the key move to the front in their existing order: b, none, a becomes none,
    // a, b. Values compare as text, so "10" comes before "9". The parameters are not const because
    // FindChild keeps a lookup cache in the element it searches.
    SortChildren([&key](SimpleXMLElement& left, SimpleXMLElement& right) {
        const SimpleXMLElement* leftKey = left.FindChild(key);
        if (!leftKey)
            return false;
        const SimpleXMLElement* rightKey = right.FindChild(key);
        return !rightKey || GreaterNoCase(leftKey->m_value, rightKey->m_value);
    });
}
