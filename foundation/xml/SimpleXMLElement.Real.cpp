// Real-number values of the element. Files written on a machine with a comma
// as its decimal separator must read back anywhere, so the text always holds a dot.
#include "foundation/xml/SimpleXMLElement.h"
#include "foundation/json/CRunTimeLocale.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr size_t kRealTextLength = 512;

template <typename Integer> Integer CeilingReading(double value, Integer low, Integer high)
{
    if (std::isnan(value))
        return 0;
    const double up = std::ceil(value);
    if (up <= static_cast<double>(low))
        return low;
    if (up >= static_cast<double>(high))
        return high;
    return static_cast<Integer>(up);
}
} // namespace

SimpleXMLElement::SimpleXMLElement(const CString& name, double value) : SimpleXMLElement(name, CString())
{
    SetValue(value);
}

void SimpleXMLElement::SetValue(double value)
{
    wchar_t text[kRealTextLength] = {};
    std::swprintf(text, kRealTextLength, L"%f", value);
    std::wstring stored = text;
    for (wchar_t& c : stored)
        if (c == L',')
            c = L'.';
    SlimLockHold lock(m_lock);
    m_value = std::move(stored);
    m_value64 = CeilingReading<LONGLONG>(value, LLONG_MIN, LLONG_MAX);
    m_value32 = CeilingReading<int>(value, INT_MIN, INT_MAX);
}

double SimpleXMLElement::GetValueReal() const
{
    std::string narrow;
    {
        SlimLockHold lock(m_lock);
        // A number is ASCII: the first other character ends it anyway.
        for (const wchar_t c : m_value)
        {
            if (c == 0 || c > 0x7F)
                break;
            narrow.push_back(static_cast<char>(c));
        }
    }
    _locale_t c = CRunTimeCLocale();
    return c ? _strtod_l(narrow.c_str(), nullptr, c) : std::strtod(narrow.c_str(), nullptr);
}

SimpleXMLElement* SimpleXMLElement::AddChild(const CString& name, double value, bool replace)
{
    SimpleXMLElement* child = replace ? FindChild(name) : nullptr;
    if (!child)
        child = AddChild(name, CString(), false);
    child->SetValue(value);
    return child;
}
