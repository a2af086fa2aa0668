#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/XmlText.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr std::string_view kCDataStart = "<![CDATA[";
constexpr std::string_view kCDataEnd = "]]>";
constexpr size_t npos = std::string::npos;

// Character data sections become escaped text, so that the substring reader
// never sees their markup characters.
void EscapeCharacterData(std::string& text)
{
    for (;;)
    {
        const size_t start = text.find(kCDataStart);
        if (start == npos)
            return;
        const size_t end = text.find(kCDataEnd, start + kCDataStart.size());
        if (end == npos)
            return;
        const size_t contentStart = start + kCDataStart.size();
        const std::string escaped = XmlEscapeBytes(text.substr(contentStart, end - contentStart));
        text.replace(start, end + kCDataEnd.size() - start, escaped);
    }
}

std::string Trimmed(const std::string& text)
{
    constexpr const char* kBlanks = " \t\r\n\v\f";
    const size_t begin = text.find_first_not_of(kBlanks);
    if (begin == npos)
        return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) + 1 - begin);
}

// Attribute texts and values: UTF-8 bytes, then entities.
CString Decoded(const std::string& bytes)
{
    return XmlUnescape(Utf8BytesToText(bytes.data(), static_cast<int>(bytes.size())));
}

// Element names are ASCII: taken byte for byte, only unescaped.
CString NameText(const std::string& bytes)
{
    std::wstring name;
    for (const char c : bytes)
        name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return XmlUnescape(CString(name.data(), static_cast<int>(name.size())));
}

// Both ' name = "v" ' (the writer's form) and 'name="v"' are read; values are
// always in double quotes.
std::vector<std::pair<CString, CString>> ReadAttributes(std::string tag)
{
    std::vector<std::pair<CString, CString>> attributes;
    for (size_t equals = tag.find('='); equals != npos && equals > 0; equals = tag.find('='))
    {
        const size_t blank = tag.find(' ');
        const size_t nameStart = blank != npos && blank + 1 < equals ? blank + 1 : 0;
        // A name never runs past its "=", wherever the blanks around it are.
        const size_t nameEnd = std::min(tag.find(' ', nameStart), equals);
        const size_t quote = tag.find('"', equals);
        const size_t closing = quote == npos ? npos : tag.find('"', quote + 1);
        const std::string value = closing == npos ? std::string() : tag.substr(quote + 1, closing - quote - 1);
        attributes.emplace_back(Decoded(Trimmed(tag.substr(nameStart, nameEnd - nameStart))), Decoded(value));
        tag = Trimmed(tag.substr(closing == npos ? equals + 1 : closing + 1));
    }
    return attributes;
}

// The end of the closing tag that pairs with the child opened at start,
// npos when there is none: every bare opening tag of the same name met on the
// way moves the end to the next closing tag, so nested namesakes pair up.
size_t ChildEnd(const std::string& text, size_t start, const std::string& name, size_t openEnd)
{
    const std::string closeTag = "</" + name + ">";
    const std::string bareOpenTag = "<" + name + ">";
    size_t close = text.find(closeTag, start);
    for (size_t inner = text.find(bareOpenTag, openEnd + 1); inner != npos && close != npos && inner < close;
         inner = text.find(bareOpenTag, inner + 1))
        close = text.find(closeTag, close + 1);
    if (close == npos || close <= openEnd)
        return npos;
    return close + closeTag.size();
}
} // namespace

void SimpleXMLElement::Parse(const CString& text, bool nested)
{
    ParseBytes(TextToAnsi(text), nested);
}

void SimpleXMLElement::ParseBytes(const std::string& source, bool nested, int depth)
{
    CSingleLock lock(m_lock);
    std::string text = source;
    if (!nested)
    {
        EscapeCharacterData(text);
        std::erase_if(text, [](char c) { return c == '\t' || c == '\n'; });
    }

    // The element is found by its closing tag: the last "<" of the text.
    const size_t last = text.rfind('<');
    if (last == npos || last == 0)
        return;
    const size_t lastEnd = text.find('>', last);
    if (lastEnd == npos)
        return;
    // Searched as written, kept unescaped.
    const std::string name = Trimmed(text.substr(last + 2, lastEnd - (last + 2)));
    const size_t open = text.find("<" + name);
    if (open == npos)
    {
        m_name.clear();
        return;
    }
    const CString nameText = NameText(name);
    m_name.assign(nameText.GetString(), static_cast<size_t>(nameText.GetLength()));
    const size_t openEnd = text.find('>', open);
    if (openEnd == npos)
        return;

    for (const auto& [attributeName, value] : ReadAttributes(text.substr(open, openEnd - open)))
        SetAttribute(attributeName, value);

    bool markupInside = false;
    for (size_t start = text.find('<', openEnd); start != npos && start < last;)
    {
        markupInside = true;
        const size_t childOpenEnd = text.find('>', start);
        const std::string childName = text.substr(start + 1, text.find_first_of(" >", start) - (start + 1));
        const size_t end = childOpenEnd == npos ? npos : ChildEnd(text, start, childName, childOpenEnd);
        if (end == npos)
        {
            // Self-closing tags and other markup without a closing tag are passed over.
            start = text.find('<', start + 1);
            continue;
        }
        if (depth >= kMaxDepth)
        {
            CrashHandlerTraceW(TraceLevel::Error, L"XML: Elements nested deeper than %d are not read", kMaxDepth);
            break;
        }
        auto child = std::make_unique<SimpleXMLElement>();
        child->ParseBytes(text.substr(start, end - start), true, depth + 1);
        m_children.push_back(std::move(child));
        start = text.find('<', end);
    }
    if (!markupInside && last > openEnd)
        SetValue(Decoded(text.substr(openEnd + 1, last - openEnd - 1)));
}
