#pragma once
// One entry of the exclusion list (a filter of the data file's blacklist, or a
// file Windows is to delete at the next start), read once so that asking it of
// every file a scan finds costs no more than the comparison it needs. Entries
// are lower case; a path is compared as lowered. Most entries are a text with
// "*" only at its ends ("*.sys", "*\ntuser.*", or a whole path): those compare
// letter by letter, lowering only the letters they look at; any other takes the
// full wildcard rule on the lowered path.
#include <cwctype>
#include <string>

namespace junksweep
{
// The lowering of paths and entries: paths are mostly ASCII, and only other
// letters need the run time's table.
inline wchar_t LowerPathChar(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return static_cast<wchar_t>(c + (L'a' - L'A'));
    return c >= 0x80 ? static_cast<wchar_t>(towlower(c)) : c;
}

class ExclusionPattern
{
  public:
    // pattern: lower case.
    explicit ExclusionPattern(std::wstring pattern);

    // The answer of WildcardMatch(pattern, text lowered) == 0.
    [[nodiscard]] bool Matches(const std::wstring& text) const;

  private:
    enum class Kind
    {
        Everything, // only "*"
        Equal,      // no wildcard
        Prefix,     // "text*"
        Suffix,     // "*text"
        Contains,   // "*text*"
        Wildcard,   // anything else
    };

    std::wstring m_pattern;
    std::wstring m_literal; // the text between the outer "*"
    Kind m_kind = Kind::Wildcard;
};
} // namespace junksweep
