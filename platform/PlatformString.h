#pragma once
// The platform class library's wide string, as far as the shared code uses it:
// a value type over std::wstring. Case changes follow the C locale (letters
// A-Z and a-z only), as the library's own lower- and upper-casing does.
#include <cwchar>
#include <string>

class CString
{
  public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(const wchar_t* text, int length) : m_text(text && length > 0 ? std::wstring(text, length) : std::wstring())
    {
    }

    // Never null.
    const wchar_t* GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Replaces every occurrence of oldText, left to right; inserted text is
    // never searched again. A null newText deletes. Returns the count.
    int Replace(const wchar_t* oldText, const wchar_t* newText)
    {
        if (!oldText || !*oldText)
            return 0;
        const size_t oldLength = wcslen(oldText);
        const std::wstring replacement = newText ? newText : L"";
        int count = 0;
        for (size_t at = m_text.find(oldText); at != std::wstring::npos;
             at = m_text.find(oldText, at + replacement.size()))
        {
            m_text.replace(at, oldLength, replacement);
            ++count;
        }
        return count;
    }

    CString& MakeLower()
    {
        for (wchar_t& c : m_text)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c + (L'a' - L'A'));
        return *this;
    }

    CString& MakeUpper()
    {
        for (wchar_t& c : m_text)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - (L'a' - L'A'));
        return *this;
    }

    CString& operator+=(const CString& text)
    {
        m_text += text.m_text;
        return *this;
    }
    CString& operator+=(const wchar_t* text)
    {
        if (text)
            m_text += text;
        return *this;
    }
    CString& operator+=(wchar_t character)
    {
        m_text += character;
        return *this;
    }

    // Ordinal comparison of the UTF-16 code units.
    friend bool operator==(const CString& left, const CString& right) { return left.m_text == right.m_text; }
    friend bool operator!=(const CString& left, const CString& right) { return left.m_text != right.m_text; }
    friend bool operator<(const CString& left, const CString& right) { return left.m_text < right.m_text; }

  private:
    std::wstring m_text;
};
