#pragma once
// SimpleXMLElement: the system's small XML document model. An element has a
// name, a text value, ordered attributes (names unique, compared ignoring
// case) and ordered owned children (names may repeat). It is written in one
// fixed text form and read back by a tolerant substring reader:
//
//   <?xml version="1.0" encoding="UTF-8"?>      only at document level
//   <Global Version = "1" >                     attributes as ' name = "v" '
//   \t<User>
//   \t\t<Lang>en</Lang>                         a leaf: value between the tags
//   \t</User>
//   </Global>
//
// A line feed in a value is held (and written) as "#_#lbr#_#"; the reader
// drops raw tabs and line feeds. Files may be enciphered through a crypter.
//
// Each element guards its own fields with a re-entrant lock; a child is
// guarded by its own lock only. GetChild and FindChild hand out pointers that
// the parent keeps owning.
#include "foundation/xml/SimpleXMLCrypter.h"

#include "foundation/system/SlimReentrantLock.h"
#include "platform/PlatformString.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class XmlScan;

struct XMLAttributeRecord
{
    CString name; // trimmed of surrounding white space
    CString value;
};

class SimpleXMLElement
{
  public:
    static constexpr wchar_t kDefaultName[] = L"SimpleXMLElement";
    static constexpr wchar_t kLineBreakPlaceholder[] = L"#_#lbr#_#";
    // Elements nested deeper are not read: documents come from the network,
    // and every level costs a frame of the reader.
    static constexpr int kMaxDepth = 256;
    // Files beyond this are not read: one that is was not written by the
    // system. The largest it keeps, the installed-software store, takes about
    // 1.3 kB a program, so this leaves room for some 25,000 programs.
    static constexpr size_t kMaxFileBytes = 32u * 1024u * 1024u;

    // Selects the constructor that reads a document (the other two-argument
    // constructors make an element from a name and a value).
    struct FromTextTag
    {
    };
    static constexpr FromTextTag kFromText{};

    SimpleXMLElement();
    // Parses the text; text the reader cannot take leaves an element named
    // "SimpleXMLElement" whose value is the whole text.
    SimpleXMLElement(FromTextTag, const CString& text, bool nested = false);
    SimpleXMLElement(const CString& name, const CString& value);
    SimpleXMLElement(const CString& name, const wchar_t* value);
    SimpleXMLElement(const CString& name, int value);
    SimpleXMLElement(const CString& name, LONGLONG value);
    SimpleXMLElement(const CString& name, bool value);
    SimpleXMLElement(const CString& name, double value);
    ~SimpleXMLElement();
    // A deep copy made through the element's own XML text: name, attributes,
    // value and children, sharing nothing with the source.
    SimpleXMLElement(const SimpleXMLElement& source);
    SimpleXMLElement& operator=(const SimpleXMLElement&) = delete;

    // Each setter keeps the 32-bit and 64-bit readings in step.
    void SetValue(const CString& value);
    void SetValue(const wchar_t* value) { SetValue(CString(value)); }
    void SetValue(int value);
    void SetValue(LONGLONG value);
    void SetValue(bool value);
    // Written "%f" with a dot whatever the locale; the integer readings are the
    // value taken up to the next whole number (2.5 reads 3).
    void SetValue(double value);
    CString GetValue() const; // line feeds given back
    // GetValue()'s text up to its first zero, made once: for readers that walk many values.
    std::wstring GetValueText() const;
    // GetValue() == CString(text), without making either text.
    bool ValueIs(const wchar_t* text) const;
    int GetValueInt() const;
    LONGLONG GetValueInt64() const;
    bool GetValueBool() const;   // the 32-bit reading is 1
    double GetValueReal() const; // the text read with a dot; 0 when it holds no number
    void SetName(const CString& name);
    CString GetName() const;
    // The name equals this one, ignoring case as FindChild does, without a copy of it.
    bool NameIs(const wchar_t* name) const;

    // A re-set attribute moves to the end of the list.
    void SetAttribute(const CString& name, const CString& value);
    CString GetAttribute(const CString& name) const; // empty when absent
    void RemoveAttribute(const CString& name);
    size_t GetAttributeCount() const;
    XMLAttributeRecord GetAttributeAt(size_t index) const; // empty record when out of range

    // With replace set and a child of that name present, that child's value is
    // set and it is returned; otherwise a new child is appended and returned.
    SimpleXMLElement* AddChild(const CString& name, const CString& value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, const wchar_t* value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, int value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, UINT value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, DWORD value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, LONGLONG value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, bool value, bool replace = false);
    SimpleXMLElement* AddChild(const CString& name, double value, bool replace = false);
    // Appends a deep copy of a whole element as the last child.
    SimpleXMLElement* AddChildCopy(const SimpleXMLElement& source);
    // Inserts a deep copy of element, which stays the caller's. With replace
    // set, every child of exactly that name (case counts) gives way to a copy
    // at its own place, and nothing is appended when one did; otherwise the
    // copy is appended. False only for a null element.
    bool AddChild(const SimpleXMLElement* element, bool replace);
    // The first child of that name, or null.
    SimpleXMLElement* FindChild(const CString& name);
    SimpleXMLElement* GetChild(size_t index) const; // null when out of range
    // The first children, up to capacity of them, in one hold of the lock;
    // gives the child count, which may be more than were written.
    size_t GetChildren(SimpleXMLElement** out, size_t capacity) const;
    size_t GetChildCount() const;
    // Deletes every child of that name.
    void RemoveChild(const CString& name);
    // Drops all attributes and children; name and value stay.
    void Clear();
    // Indexes at or beyond the child count change nothing.
    void RemoveChildAt(size_t index);
    void SwapChildren(size_t first, size_t second);
    // Stable ascending order of the names, ignoring case; recursive sorts
    // every level below as well.
    void SortChildrenByName(bool recursive);
    // An empty key orders by the children's own values (ignoring case);
    // otherwise by the value of each child's first sub-child of that name,
    // and children without one come first, in their order.
    void SortChildrenByKey(const CString& key);

    // The element and its subtree. An empty indent is the document level and
    // writes the declaration line. In byte form the texts are UTF-8 bytes
    // held one character per byte.
    CString ToXML(const CString& indent, bool byteForm) const;
    // Reads a document (nested false) or one nested element into this
    // element: attributes of the same name are replaced, children appended.
    // The text holds one byte per character, as ToXML's byte form writes it.
    void Parse(const CString& text, bool nested);

    // True when afterwards the element has a value, a child or an attribute.
    // The crypter may be null; the key is handed to it unchanged.
    [[nodiscard]] bool LoadFromFile(const CString& path, IZoSimpleXMLCrypter* crypter = nullptr,
                                    const std::string& key = std::string());
    // The bytes of a file, read as LoadFromFile reads them (without a crypter).
    [[nodiscard]] bool LoadFromBytes(const std::string& bytes);
    // True when the file was written whole.
    [[nodiscard]] bool SaveToFile(const CString& path, IZoSimpleXMLCrypter* crypter = nullptr,
                                  const std::string& key = std::string());
    // As SaveToFile without a crypter, through a temporary file of a fresh
    // name that replaces the file only when it reads back as this very
    // document; otherwise the file stays as it was. True when it replaced it.
    [[nodiscard]] bool SaveToFileReadBack(const CString& path);
    // The document as UTF-16 little-endian text without byte-order mark, the
    // declaration line included. True when the file was written whole.
    [[nodiscard]] bool SaveToWideFile(const CString& path);
    // Reads such a file (a byte-order mark is skipped); a file that cannot be
    // opened leaves the element as it was. True when afterwards the element
    // has a value, a child or an attribute.
    [[nodiscard]] bool LoadFromWideFile(const CString& path);

  private:
    // An element of that name and nothing else, for the reader to fill.
    explicit SimpleXMLElement(std::wstring name);
    // SetValue of a text already in the element's own form, taken over whole.
    void SetValueText(std::wstring value);
    // Neighbouring pairs swapped while the rule says the first goes after
    // the second, until a pass swaps nothing: equal children keep their order.
    template <typename GoesAfter> void SortChildren(GoesAfter goesAfter);
    void ForgetLastChild();
    template <typename Value> SimpleXMLElement* AddChildOf(const CString& name, Value value, bool replace);
    void ParseBytes(const std::string& text, bool nested);
    // Reads a document in the form the writer gives it (see the top) in one
    // pass, as the general reader would read it; false, with the element
    // unchanged, for any other text, which the general reader then takes.
    bool ParseWrittenForm(const std::string& text);
    // Reads the element whose text is [begin, end) of the indexed document;
    // false when that text holds no element (no name, or a declaration's).
    bool ParseRange(const XmlScan& scan, size_t begin, size_t end, int depth);
    // SetAttribute of each pair in order, without a pass over the list for each.
    void SetParsedAttributes(const std::vector<std::pair<CString, CString>>& attributes);
    void WriteText(const std::wstring& indent, std::wstring& out) const;
    bool HasContent() const;

    std::vector<XMLAttributeRecord> m_attributes;
    std::vector<std::unique_ptr<SimpleXMLElement>> m_children;
    std::wstring m_name;
    std::wstring m_value; // stored form: line feeds as the placeholder
    LONGLONG m_value64 = 0;
    int m_value32 = 0;
    std::wstring m_lastChildName;
    size_t m_lastChildIndex = 0;
    mutable SlimReentrantLock m_lock;
};
