#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/XmlText.h"

namespace
{
constexpr wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

void AppendEscaped(std::wstring& out, const CString& text)
{
    AppendXmlEscaped(out, std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}
} // namespace

// Written into one text, each part escaped straight into it: a subtree
// returned by value was copied once more at every level above it, and a
// text made for every name and value cost more than the writing itself.
void SimpleXMLElement::WriteText(const std::wstring& indent, std::wstring& out) const
{
    SlimLockHold lock(m_lock);
    out += indent.empty() ? std::wstring_view(kDeclaration) : std::wstring_view(indent);
    out += L'<';
    AppendXmlEscaped(out, m_name);
    for (const XMLAttributeRecord& attribute : m_attributes)
    {
        out += L' ';
        AppendEscaped(out, attribute.name);
        out += L" = \"";
        AppendEscaped(out, attribute.value);
        out += L"\" ";
    }
    out += L'>';
    if (m_children.empty())
        AppendXmlEscaped(out, m_value);
    else
    {
        out += L'\n';
        const std::wstring childIndent = indent + L"\t";
        for (const auto& child : m_children)
            child->WriteText(childIndent, out);
        out += indent;
    }
    out += L"</";
    AppendXmlEscaped(out, m_name);
    out += L">\n";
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
