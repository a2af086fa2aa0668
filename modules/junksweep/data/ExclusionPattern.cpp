#include "modules/junksweep/data/ExclusionPattern.h"

#include "foundation/system/FolderTools.h"

namespace junksweep
{
namespace
{
// text (any case) at from holds part (lower case) for its whole length.
bool HoldsAt(const std::wstring& text, size_t from, const std::wstring& part)
{
    for (size_t i = 0; i < part.size(); ++i)
    {
        if (LowerPathChar(text[from + i]) != part[i])
            return false;
    }
    return true;
}

// True when lowering never yields c from another character: an ASCII
// character that is no letter ("\\", "."), since the case tables lower only
// letters, and only to letters.
bool OnlyItselfLowersTo(wchar_t c)
{
    return c < 0x80 && !(c >= L'a' && c <= L'z') && !(c >= L'A' && c <= L'Z');
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    if (part.size() > text.size())
        return false;
    const size_t last = text.size() - part.size();
    const wchar_t first = part[0];
    if (OnlyItselfLowersTo(first))
    {
        // Most such parts start with a backslash: the scan looks for it as it is.
        for (size_t at = 0; at <= last; ++at)
        {
            if (text[at] == first && HoldsAt(text, at, part))
                return true;
        }
        return false;
    }
    for (size_t at = 0; at <= last; ++at)
    {
        if (LowerPathChar(text[at]) == first && HoldsAt(text, at, part))
            return true;
    }
    return false;
}
} // namespace

ExclusionPattern::ExclusionPattern(std::wstring pattern) : m_pattern(std::move(pattern))
{
    const size_t first = m_pattern.find_first_not_of(L'*');
    if (first == std::wstring::npos)
    {
        m_kind = m_pattern.empty() ? Kind::Equal : Kind::Everything;
        return;
    }
    const size_t last = m_pattern.find_last_not_of(L'*');
    m_literal = m_pattern.substr(first, last - first + 1);
    if (m_literal.find_first_of(L"*?") != std::wstring::npos)
        return;
    const bool leading = first > 0;
    const bool trailing = last + 1 < m_pattern.size();
    m_kind = leading ? (trailing ? Kind::Contains : Kind::Suffix) : (trailing ? Kind::Prefix : Kind::Equal);
}

bool ExclusionPattern::Matches(const std::wstring& text) const
{
    // Every kind but the last compares the path's letters lowered one by one,
    // with no lowered copy of the whole path.
    switch (m_kind)
    {
    case Kind::Everything:
        return true;
    case Kind::Equal:
        return text.size() == m_literal.size() && HoldsAt(text, 0, m_literal);
    case Kind::Prefix:
        return text.size() >= m_literal.size() && HoldsAt(text, 0, m_literal);
    case Kind::Suffix:
        return text.size() >= m_literal.size() && HoldsAt(text, text.size() - m_literal.size(), m_literal);
    case Kind::Contains:
        return Contains(text, m_literal);
    case Kind::Wildcard:
        break;
    }
    std::wstring lowered(text);
    for (wchar_t& c : lowered)
        c = LowerPathChar(c);
    return WildcardMatch(m_pattern.c_str(), lowered.c_str()) == 0;
}
} // namespace junksweep
