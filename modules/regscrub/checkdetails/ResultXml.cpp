/*
 * Turns a tree of named elements into UTF-8 XML text and back, and stores that text in a file.
 * Writing walks the tree recursively and escapes names and values; reading loads the whole file,
 * strips a byte order mark and runs a recursive parser over it. The parser covers a small part of
 * XML and rejects the whole text on the first thing it does not accept. An element carries either
 * a value or children in the file, never both. A tree is replaced only after a complete parse, so
 * failed loads change nothing.
 */
#include "ResultXml.h"

#include "Handles.h"
#include "TextConversion.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr char LineEnd[] = "\r\n";
// Stands for a line feed inside a value, so that a value with several lines stays on one line of
// the file.
constexpr char LineBreakPlaceholder[] = "#_#lbr#_#";
// 64 MiB. The limit also keeps the size within the DWORD and int lengths used when reading and
// converting.
constexpr DWORD MaxFileBytes = 64u * 1024u * 1024u;

std::string ToUtf8(const std::wstring& text)
{
    return TextToUtf8(CString(text.c_str(), static_cast<int>(text.size())));
}

std::wstring FromUtf8(const std::string& text)
{
    return Utf8BytesToText(text.data(), static_cast<int>(text.size())).GetString();
}

// Works on UTF-8 bytes, which is safe because the bytes of a multi-byte character are all 128 or
// above and match no case here. A carriage return and line feed become &#13;#_#lbr#_#.
std::string Escape(const std::wstring& text)
{
    std::string out;
    for (const char c : ToUtf8(text))
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += LineBreakPlaceholder; break;
        default: out += c; break;
        }
    }
    return out;
}

// Reverses Escape in a single pass and never rescans its output, so &amp;lt; yields the text &lt;
// and not a bracket. On failure it returns false and leaves out unchanged.
bool Unescape(const std::string& text, std::wstring& out)
{
    std::string plain;
    for (size_t i = 0; i < text.size();)
    {
        if (text.compare(i, sizeof(LineBreakPlaceholder) - 1, LineBreakPlaceholder) == 0)
        {
            plain += '\n';
            i += sizeof(LineBreakPlaceholder) - 1;
            continue;
        }
        if (text[i] != '&')
        {
            plain += text[i++];
            continue;
        }
        const size_t end = text.find(';', i);
        if (end == std::string::npos)
        {
            return false;
        }
        const std::string entity = text.substr(i + 1, end - i - 1);
        static const std::pair<const char*, char> Named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [name, character] : Named)
        {
            if (entity == name)
            {
                plain += character;
                known = true;
            }
        }
        if (!known && entity.size() > 1 && entity[0] == '#')
        {
            const long code = std::strtol(entity.c_str() + 1, nullptr, entity[1] == 'x' ? 16 : 10);
            // Only ASCII codes are accepted, since the result is appended as one UTF-8 byte: &#13;
            // gives 13, a carriage return, while &#200; makes the whole text fail. Zero is also
            // what strtol returns for a non-number.
            if (code > 0 && code < 128)
            {
                plain += static_cast<char>(code);
                known = true;
            }
        }
        if (!known)
        {
            return false;
        }
        i = end + 1;
    }
    out = FromUtf8(plain);
    return true;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Recursive descent over one string, with m_at as the shared read position. Each method leaves
// m_at just behind what it consumed and never beyond the end of the text, which the compare calls
// rely on, as they throw for a start past the end.
class ResultXmlParser
{
  public:
    explicit ResultXmlParser(const std::string& text) : m_text(text) {}

    bool ParseDocument(ResultXmlElement& root)
    {
        SkipSpace();
        // Skips declarations and comments ahead of the root element; a text may have several or
        // none.
        while (m_text.compare(m_at, 2, "<?") == 0 || m_text.compare(m_at, 4, "<!--") == 0)
        {
            const bool declaration = m_text[m_at + 1] == '?';
            const size_t end = m_text.find(declaration ? "?>" : "-->", m_at);
            if (end == std::string::npos)
            {
                return false;
            }
            m_at = end + (declaration ? 2 : 3);
            SkipSpace();
        }
        if (!ParseElement(root, 0))
        {
            return false;
        }
        SkipSpace();
        // Anything but white space after the root element makes the document invalid.
        return m_at == m_text.size();
    }

  private:
    // Bounds the recursion so that deeply nested input cannot exhaust the stack. The root has
    // depth 0, so depth 64 is the last one accepted.
    static constexpr int MaxDepth = 64;

    void SkipSpace()
    {
        while (m_at < m_text.size() && IsSpace(m_text[m_at]))
        {
            ++m_at;
        }
    }

    std::string ReadName()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && !IsSpace(m_text[m_at]) && m_text[m_at] != '>' && m_text[m_at] != '/' &&
               m_text[m_at] != '=')
        {
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }

    // Expects m_at on the opening bracket and leaves it behind the closing tag. After a failure
    // the element may be partly filled, so the caller has to discard it.
    bool ParseElement(ResultXmlElement& element, int depth)
    {
        if (depth > MaxDepth || m_at >= m_text.size() || m_text[m_at] != '<')
        {
            return false;
        }
        ++m_at;
        const std::string name = ReadName();
        if (name.empty())
        {
            return false;
        }
        element.m_name = FromUtf8(name);
        for (;;)
        {
            SkipSpace();
            if (m_at >= m_text.size())
            {
                return false;
            }
            if (m_text.compare(m_at, 2, "/>") == 0)
            {
                m_at += 2;
                return true;
            }
            if (m_text[m_at] == '>')
            {
                ++m_at;
                break;
            }
            const std::string attribute = ReadName();
            // Space around the equals sign must be allowed, because Write puts it there, as in
            // count = "3".
            SkipSpace();
            if (attribute.empty() || m_at >= m_text.size() || m_text[m_at] != '=')
            {
                return false;
            }
            ++m_at;
            SkipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '"')
            {
                return false;
            }
            // The next quote surely ends the value, since Escape writes quotes inside values as
            // &quot;.
            const size_t close = m_text.find('"', m_at + 1);
            std::wstring value;
            if (close == std::string::npos || !Unescape(m_text.substr(m_at + 1, close - m_at - 1), value))
            {
                return false;
            }
            element.m_attributes.emplace_back(FromUtf8(attribute), value);
            m_at = close + 1;
        }
        std::string text;
        for (;;)
        {
            const size_t open = m_text.find('<', m_at);
            if (open == std::string::npos)
            {
                return false;
            }
            // Collects the text between child elements as well; whether it counts is known only at
            // the closing tag.
            text += m_text.substr(m_at, open - m_at);
            m_at = open;
            if (m_text.compare(m_at, 2, "</") == 0)
            {
                m_at += 2;
                // Compared as raw bytes with the opening name, so tags must nest exactly.
                if (ReadName() != name)
                {
                    return false;
                }
                SkipSpace();
                if (m_at >= m_text.size() || m_text[m_at] != '>')
                {
                    return false;
                }
                ++m_at;
                break;
            }
            auto child = std::make_unique<ResultXmlElement>();
            if (!ParseElement(*child, depth + 1))
            {
                return false;
            }
            element.m_children.push_back(std::move(child));
        }
        // With children present the text is only indentation and is dropped. Without them it
        // becomes the value, white space included.
        if (element.m_children.empty())
        {
            return Unescape(text, element.m_value);
        }
        return true;
    }

    // A reference, so the parsed string must outlive the parser.
    const std::string& m_text;
    size_t m_at = 0;
};

// Overwrites an existing attribute in place, which keeps its position in the output and its name
// unique.
void ResultXmlElement::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    for (auto& attribute : m_attributes)
    {
        if (attribute.first == name)
        {
            attribute.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

// A missing attribute and an empty one both give an empty text; HasAttribute tells them apart.
std::wstring ResultXmlElement::Attribute(const std::wstring& name) const
{
    for (const auto& attribute : m_attributes)
    {
        if (attribute.first == name)
        {
            return attribute.second;
        }
    }
    return {};
}

bool ResultXmlElement::HasAttribute(const std::wstring& name) const
{
    return std::any_of(m_attributes.begin(), m_attributes.end(),
                       [&](const auto& attribute) { return attribute.first == name; });
}

// With replace, every child of that name is destroyed first, so earlier references to them become
// invalid. The new child goes last, and its reference survives later additions because the vector
// holds only pointers.
ResultXmlElement& ResultXmlElement::AddChild(const std::wstring& name, bool replace)
{
    if (replace)
    {
        m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                        [&](const auto& child) { return child->m_name == name; }),
                         m_children.end());
    }
    m_children.push_back(std::make_unique<ResultXmlElement>(name));
    return *m_children.back();
}

// Returns the first match, still owned by this element, or null.
const ResultXmlElement* ResultXmlElement::Child(const std::wstring& name) const
{
    for (const auto& child : m_children)
    {
        if (child->m_name == name)
        {
            return child.get();
        }
    }
    return nullptr;
}

void ResultXmlElement::Write(std::string& out, int depth) const
{
    out.append(static_cast<size_t>(depth), '\t');
    out += '<' + Escape(m_name);
    for (const auto& [name, value] : m_attributes)
    {
        out += ' ' + Escape(name) + " = \"" + Escape(value) + "\" ";
    }
    out += '>';
    if (m_children.empty())
    {
        // Value and tags share one line, because added line ends or tabs would be read back as
        // part of the value.
        out += Escape(m_value) + "</" + Escape(m_name) + '>' + LineEnd;
        return;
    }
    out += LineEnd;
    for (const auto& child : m_children)
    {
        child->Write(out, depth + 1);
    }
    out.append(static_cast<size_t>(depth), '\t');
    out += "</" + Escape(m_name) + '>' + LineEnd;
}

std::string ResultXmlElement::ToText() const
{
    std::string out = Declaration;
    Write(out, 0);
    return out;
}

bool ResultXmlElement::FromText(const std::string& text)
{
    // Parsing into a separate element keeps the current tree intact when the text is invalid.
    ResultXmlElement parsed;
    const bool hasBom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string body = hasBom ? text.substr(3) : text;
    ResultXmlParser parser(body);
    if (!parser.ParseDocument(parsed))
    {
        return false;
    }
    *this = std::move(parsed);
    return true;
}

// CREATE_ALWAYS empties an existing file before the write. True means that every byte was written.
bool ResultXmlElement::SaveToFile(const std::wstring& path) const
{
    const std::string text = ToText();
    regtools::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

bool ResultXmlElement::LoadFromFile(const std::wstring& path)
{
    regtools::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // An empty file is refused here, before any buffer is allocated.
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > MaxFileBytes)
    {
        return false;
    }
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A short read counts as failure, so a truncated text never reaches the parser.
    if (!ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())
    {
        return false;
    }
    return FromText(text);
}
