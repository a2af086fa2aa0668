#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/XmlText.h"

namespace
{
constexpr wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::wstring Escaped(const std::wstring& text)
{
    const CString escaped = XmlEscape(CString(text.data(), static_cast<int>(text.size())));
    return std::wstring(escaped.GetString(), static_cast<size_t>(escaped.GetLength()));
}
} // namespace

// Written into one text: a subtree returned by value was copied once more
// at every level above it.
void SimpleXMLElement::WriteText(const std::wstring& indent, std::wstring& out) const
{
    CSingleLock lock(m_lock);
    out += indent.empty() ? std::wstring(kDeclaration) : indent;
    out += L"<" + Escaped(m_name);
    for (const XMLAttributeRecord& attribute : m_attributes)
    {
        out += L" " + Escaped(std::wstring(attribute.name.GetString(), attribute.name.GetLength())) + L" = \"";
        out += Escaped(std::wstring(attribute.value.GetString(), attribute.value.GetLength())) + L"\" ";
    }
    out += L">";
    if (m_children.empty())
        out += Escaped(m_value);
    else
    {
        out += L"\n";
        const std::wstring childIndent = indent + L"\t";
        for (const auto& child : m_children)
            child->WriteText(childIndent, out);
        out += indent;
    }
    out += L"</" + Escaped(m_name) + L">\n";
}

CString SimpleXMLElement::ToXML(const CString& indent, bool byteForm) const
{
    std::wstring text;
    WriteText(std::wstring(indent.GetString(), static_cast<size_t>(indent.GetLength())), text);
    const CString wide(text.data(), static_cast<int>(text.size()));
    // Element names are ASCII, so the UTF-8 of the whole text is the UTF-8 of
    // its attribute texts and values with the markup unchanged.
    return byteForm ? TextToUtf8Chars(wide) : wide;
}
