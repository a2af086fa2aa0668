#pragma once
// The small element tree of .result files: elements with a name, ordered
// attributes, a text value or children. Written as UTF-8, one element a line,
// a tab per nesting level; line feeds in texts are kept as "#_#lbr#_#".
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ResultXmlElement
{
  public:
    explicit ResultXmlElement(std::wstring name = L"SimpleXMLElement") : m_name(std::move(name)) {}

    [[nodiscard]] const std::wstring& Name() const { return m_name; }
    [[nodiscard]] const std::wstring& Value() const { return m_value; }
    void SetValue(std::wstring value) { m_value = std::move(value); }
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    // Empty when missing.
    [[nodiscard]] std::wstring Attribute(const std::wstring& name) const;
    [[nodiscard]] bool HasAttribute(const std::wstring& name) const;

    // A new last child; with replace an existing child of that name is removed first.
    ResultXmlElement& AddChild(const std::wstring& name, bool replace = false);
    [[nodiscard]] const ResultXmlElement* Child(const std::wstring& name) const;
    [[nodiscard]] const std::vector<std::unique_ptr<ResultXmlElement>>& Children() const { return m_children; }

    [[nodiscard]] std::string ToText() const;
    // False for text that is not a well-formed element tree.
    [[nodiscard]] bool FromText(const std::string& text);
    [[nodiscard]] bool SaveToFile(const std::wstring& path) const;
    [[nodiscard]] bool LoadFromFile(const std::wstring& path);

  private:
    friend class ResultXmlParser;
    void Write(std::string& out, int depth) const;

    std::wstring m_name;
    std::wstring m_value;
    std::vector<std::pair<std::wstring, std::wstring>> m_attributes;
    std::vector<std::unique_ptr<ResultXmlElement>> m_children;
};
