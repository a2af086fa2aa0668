#pragma once
// JsonValue: the library's own tolerant JSON document.
//
//   JsonValue doc;
//   JsonParseError error;
//   if (!doc.Parse(text, JsonFlags::kControlWhitespace, &error)) ... error.message, error.line, error.column
//   const JsonValue& level = doc.GetMember(L"ResultLevel");   // invalid value when missing
//   doc.GetOrAddMember(L"ModuleRequest") = 2;                  // adds "ModuleRequest", remembers first use
//   KvString out;
//   doc.Write(out);                                            // compact, members in order of first use
//
// A value carries a JSON type and a variant type code (VT_* numbering) so that
// numbers keep the width and signedness they were set or read with. Object
// members remember the order in which their names were first used; the writer
// reproduces it. Reader and writer flags share one numbering, so text written
// with a set of flags reads back with the same set.
#include "foundation/text/KvString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <oaidl.h>
#include <wtypes.h>

enum class JsonType : int
{
    Undefined = -1, // a member asked for by name but never set
    Null = 0,
    String = 1,
    Number = 2,
    Boolean = 3,
    Object = 4,
    Array = 5,
};

// Bits of the reader's and the writer's flags (one numbering for both).
namespace JsonFlags
{
constexpr unsigned kUnquotedNames = 0x01;     // read: names may be bare; write: bare where it reads back
constexpr unsigned kLocaleDates = 0x02;       // write: dates in the system locale's format
constexpr unsigned kIndentTabs = 0x04;        // write: one level = one tab
constexpr unsigned kIndentSpaces = 0x08;      // write: one level = indent width blanks
constexpr unsigned kHexIntegers = 0x10;       // read: 0x and 0X integers
constexpr unsigned kLeadingZeros = 0x20;      // read: decimal integers with leading zeros
constexpr unsigned kControlWhitespace = 0x40; // read: tab, line feed ... between tokens; write: controls unescaped
constexpr unsigned kSingleQuotes = 0x80;      // read and write: strings and names in single quotes
constexpr unsigned kSortedMembers = 0x100;    // write: members in name order instead of first use
} // namespace JsonFlags

// Deeper documents are refused by the reader: copying, writing and destroying
// a value recurse once per level, and worker threads have small stacks.
constexpr int kJsonMaxNestingDepth = 256;

// The first error of a failed JsonValue::Parse.
struct JsonParseError
{
    int line = 0;     // 1-based
    int column = 0;   // 1-based
    int position = 0; // 0-based character index
    KvString message;
};

// Layout and number format of JsonValue::Write; absent options mean these defaults.
struct JsonWriteOptions
{
    int indentLevel = 0; // nesting depth of the value being written
    int indentWidth = 2; // blanks per level with JsonFlags::kIndentSpaces
    int precision = 6;   // digits after the decimal point of reals; below 0: none
    KvString numberFormat = L"%.*f";
};

// Four 32-bit integers whose JSON form is an array of four numbers, in order.
struct Int32Quad
{
    int first = 0;
    int second = 0;
    int third = 0;
    int fourth = 0;
};

// Member names are ordered by ordinal comparison of their UTF-16 code units.
struct JsonNameLess
{
    bool operator()(const KvString& left, const KvString& right) const
    {
        return std::wstring_view(left.GetString(), left.GetLength()) <
               std::wstring_view(right.GetString(), right.GetLength());
    }
};

class JsonValue
{
  public:
    using ObjectMap = std::map<KvString, JsonValue, JsonNameLess>;
    using ArrayVector = std::vector<JsonValue>;

    JsonValue(); // null
    explicit JsonValue(JsonType type);
    JsonValue(const KvString& text);
    JsonValue(const wchar_t* text); // null text: empty string
    JsonValue(signed char number);
    JsonValue(unsigned char number);
    JsonValue(short number);
    JsonValue(unsigned short number);
    JsonValue(int number);
    JsonValue(unsigned int number);
    JsonValue(long number);
    JsonValue(unsigned long number);
    JsonValue(long long number);
    JsonValue(unsigned long long number);
    JsonValue(float number);
    JsonValue(double number);
    JsonValue(bool flag);
    explicit JsonValue(const ObjectMap& members);
    explicit JsonValue(const ArrayVector& elements);
    // UTF-8 text (a leading byte order mark skipped); null text gives an empty string.
    JsonValue(const std::string& utf8);
    JsonValue(const char* utf8);
    // A number of code VT_DECIMAL held as a double.
    JsonValue(const DECIMAL& number);
    JsonValue(const Int32Quad& quad);
    // By the VARIANT's type; types without a JSON form give null.
    explicit JsonValue(const VARIANT& variant);
    JsonValue(const JsonValue& source);
    JsonValue(JsonValue&& source) noexcept;
    ~JsonValue();

    JsonValue& operator=(const JsonValue& source);
    JsonValue& operator=(JsonValue&& source) noexcept;
    JsonValue& operator=(const KvString& text);
    JsonValue& operator=(const wchar_t* text);
    JsonValue& operator=(signed char number);
    JsonValue& operator=(unsigned char number);
    JsonValue& operator=(short number);
    JsonValue& operator=(unsigned short number);
    JsonValue& operator=(int number);
    JsonValue& operator=(unsigned int number);
    JsonValue& operator=(long number);
    JsonValue& operator=(unsigned long number);
    JsonValue& operator=(long long number);
    JsonValue& operator=(unsigned long long number);
    JsonValue& operator=(float number);
    JsonValue& operator=(double number);
    JsonValue& operator=(bool flag);
    JsonValue& operator=(const ObjectMap& members);
    JsonValue& operator=(const ArrayVector& elements);
    JsonValue& operator=(const std::string& utf8);
    JsonValue& operator=(const char* utf8);
    JsonValue& operator=(const DECIMAL& number);
    JsonValue& operator=(const Int32Quad& quad);
    JsonValue& operator=(const VARIANT& variant);

    // A real under its variant code: VT_R4 (a 32-bit real, kept here at full
    // double precision), VT_R8, VT_DATE or VT_DECIMAL; any other code counts as VT_R8.
    void SetReal(VARTYPE code, double number);
    // A date in the platform's DATE form (days since 1899-12-30); written as text.
    void SetDate(DATE date);

    JsonType GetType() const { return m_type; }
    VARTYPE GetVariantType() const { return m_code; }
    bool IsInvalid() const { return m_type == JsonType::Undefined; }

    // Scalar reads; a value of another type gives 0, false or an empty string.
    long long AsInt64() const;
    unsigned long long AsUInt64() const;
    int AsInt() const;
    double AsDouble() const;
    bool AsBool() const;
    KvString AsString() const;

    // Members of an object, elements of an array, else 0.
    size_t Size() const;

    // A value that is not an object is cleared and becomes an empty object.
    // Returns the member, created undefined when missing; the name counts as used.
    JsonValue& GetOrAddMember(const KvString& name);
    JsonValue& GetOrAddMember(const wchar_t* name) { return GetOrAddMember(KvString(name)); }
    JsonValue& GetOrAddMember(const std::string& utf8Name);
    JsonValue& GetOrAddMember(const char* utf8Name);
    // The member of exactly that name, or an invalid value; never adds.
    const JsonValue& GetMember(const KvString& name) const;
    const JsonValue& GetMember(const wchar_t* name) const { return GetMember(KvString(name)); }
    const JsonValue& GetMember(const char* utf8Name) const;
    [[nodiscard]] bool TryGetMember(const KvString& name, JsonValue& out) const;
    [[nodiscard]] bool TryGetMember(const wchar_t* name, JsonValue& out) const;
    [[nodiscard]] bool TryGetMember(const char* utf8Name, JsonValue& out) const;
    // The element at index of an array, or an invalid value.
    const JsonValue& GetAt(size_t index) const;
    [[nodiscard]] bool TryGetAt(size_t index, JsonValue& out) const;
    // A value that is not an array is cleared and becomes an empty array.
    JsonValue& Append(const JsonValue& element);

    // Read-only views; null when the value is not of that type.
    const ObjectMap* GetObjectMap() const;
    const ArrayVector* GetArrayVector() const;
    const KvString* GetText() const;

    void Clear(); // frees the payload and the member order; the value becomes null
    void MakeEmptyObject();
    void MakeEmptyArray();
    void MakeEmptyString();

    // Reads text into the value (JsonFlags bits). False on the first error, with
    // the error filled when given and a trace line written.
    [[nodiscard]] bool Parse(const KvString& text, unsigned flags = 0, JsonParseError* error = nullptr);

    // Replaces output with the JSON text of the value; returns output's characters.
    const wchar_t* Write(KvString& output, unsigned flags = 0, const JsonWriteOptions* options = nullptr) const;

    // Write, then the text as UTF-8 without a byte order mark; output's
    // characters, or null when nothing was written.
    const char* WriteUtf8(std::string& output, unsigned flags = 0, const JsonWriteOptions* options = nullptr) const;
    // Parse of UTF-8 text (a leading EF BB BF skipped). Text that gives no
    // characters is false without touching the error.
    [[nodiscard]] bool ParseUtf8(const std::string& text, unsigned flags = 0, JsonParseError* error = nullptr);

    // Stores the value by its variant code (dates come back as VT_R8); false
    // with variant untouched for codes without a VARIANT form (objects, arrays).
    [[nodiscard]] bool ToVariant(VARIANT& variant) const;

  private:
    friend class JsonParser;
    friend class JsonWriter;

    using Payload = std::variant<std::monostate, long long, double, bool, KvString, std::unique_ptr<ObjectMap>,
                                 std::unique_ptr<ArrayVector>>;

    void SetInteger(VARTYPE code, long long bits);
    void CopyFrom(const JsonValue& source);

    VARTYPE m_code = VT_NULL;
    JsonType m_type = JsonType::Null;
    Payload m_payload;
    // Names in order of first use; every name here is a member, none twice.
    std::vector<KvString> m_memberOrder;
};
