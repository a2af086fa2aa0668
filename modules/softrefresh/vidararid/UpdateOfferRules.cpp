/*
 * Reads a program path out of an event's XML and turns an entry's tag back into an offer index;
 * input that does not fit gives an empty result instead of an error.
 */
#include "modules/softrefresh/vidararid/UpdateOfferRules.h"

#include "foundation/xml/SimpleXMLElement.h"

#include <cwctype>

namespace softrefresh
{
namespace
{
// Searches depth first, the element itself before its children, so the first match in document
// order wins. The result points into the tree it was given and must not outlive it.
SimpleXMLElement* FindElement(SimpleXMLElement& element, const CString& name)
{
    if (element.GetName() == name)
        return &element;
    for (size_t i = 0; i < element.GetChildCount(); ++i)
        if (SimpleXMLElement* found = FindElement(*element.GetChild(i), name))
            return found;
    return nullptr;
}
} // namespace

std::wstring ProgramPathFromEvent(const std::wstring& eventXml,
                                  const std::function<bool(const std::wstring&)>& fileExists)
{
    SimpleXMLElement event(SimpleXMLElement::kFromText, CString(eventXml.c_str()));
    SimpleXMLElement* data = FindElement(event, L"EventData");
    if (data == nullptr)
        return std::wstring();
    for (size_t i = 0; i < data->GetChildCount(); ++i)
    {
        const std::wstring text = data->GetChild(i)->GetValue().GetString();
        // The whole text must name the file: a path inside a longer sentence passes the first test
        // but not fileExists.
        if (text.find(L":\\") != std::wstring::npos && fileExists(text))
            return text;
    }
    return std::wstring();
}

std::optional<size_t> OfferIndexFromTag(const std::wstring& tag, size_t offerCount)
{
    // An entry comes back from the outside host: "x" or "-1" select nothing, not the first offer.
    constexpr size_t kMostDigits = 9;
    // Nine digits give at most 999999999, which fits a 32-bit size_t, so the sum below cannot
    // overflow. For "12" it goes 0, 1, 12.
    if (tag.empty() || tag.size() > kMostDigits)
        return std::nullopt;
    size_t index = 0;
    for (const wchar_t c : tag)
    {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        index = index * 10 + static_cast<size_t>(c - L'0');
    }
    if (index >= offerCount)
        return std::nullopt;
    return index;
}
} // namespace softrefresh
