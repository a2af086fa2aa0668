// JsonValue::Write and the writer's quoting.
#include "foundation/json/JsonWriter.h"

#include "foundation/json/JsonEscapes.h"
#include "foundation/json/JsonRealFormat.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <oleauto.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace
{
// Returned by ChooseQuote for a bare name; it can double as a marker because a real quote is never
// zero.
constexpr wchar_t kNoQuote = 0;
// The longest 64-bit integers, -9223372036854775808 and 18446744073709551615, take 20 characters,
// so to_chars cannot run out of room and its error code needs no check.
constexpr size_t kNumberBuffer = 32;
// The fixed date form "1899-12-30 00:00:00" takes 19 characters and the terminator.
constexpr size_t kDateBuffer = 32;

bool Contains(std::wstring_view text, wchar_t c)
{
    return text.find(c) != std::wstring_view::npos;
}

bool ContainsWhiteSpace(std::wstring_view text)
{
    return text.find_first_of(L"\b\t\n\v\f\r ") != std::wstring_view::npos;
}

// A bare name reads back only when the reader's unquoted-name rules end it at
// its colon: it must not hold a colon, start a comment, hold a backslash
// (bare names are not unescaped) or start with what closes or separates.
bool ReadsBackBare(std::wstring_view name)
{
    // front() needs at least one character; ChooseQuote returns early for empty text, so the name
    // is not empty here.
    return name.find_first_of(L":/\\") == std::wstring_view::npos && name.front() != L',' && name.front() != L'}';
}

// Picks the delimiter so that a single quote never appears inside single-quoted text, because
// AppendJsonQuotedText has no escape for it. The text it's is therefore written as "it's" even
// with kSingleQuotes. Only names can be left bare.
wchar_t ChooseQuote(std::wstring_view text, unsigned flags, bool isName)
{
    const wchar_t preferred = (flags & JsonFlags::kSingleQuotes) ? L'\'' : L'"';
    if (text.empty())
        return preferred;
    if (isName && (flags & JsonFlags::kUnquotedNames))
    {
        if (Contains(text, L'\''))
            return L'"';
        // These names need quotes, in the style the flags prefer. With kUnquotedNames alone, ab
        // stays bare while a b becomes "a b".
        if (Contains(text, L'"') || ContainsWhiteSpace(text) || text == L"true" || text == L"false" ||
            text == L"null" || !ReadsBackBare(text))
            return preferred;
        return kNoQuote;
    }
    if (flags & JsonFlags::kSingleQuotes)
        return Contains(text, L'\'') ? L'"' : L'\'';
    return L'"';
}

// With raw controls only the white-space ones stay raw: the reader refuses a
// raw backspace under every flag, so it is escaped to read back.
wchar_t EscapeLetter(wchar_t c, bool rawControls)
{
    // Zero means that no escape letter applies. The caller still handles the backslash and the
    // double quote itself.
    if (rawControls && c != L'\b')
        return 0;
    return JsonEscapeLetter(c);
}

template <typename Integer> void AppendInteger(std::wstring& out, Integer number)
{
    char digits[kNumberBuffer];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    // The range form of append widens each char to wchar_t. to_chars ignores the locale, so no
    // grouping marks can slip into the JSON.
    out.append(digits, result.ptr);
}

KvString ToKvString(const std::wstring& text)
{
    KvString result;
    // Empty text skips the buffer call and returns the default string.
    if (!text.empty())
        std::wmemcpy(result.GetBufferSetLength(static_cast<int>(text.size())), text.data(), text.size());
    return result;
}

struct BstrFree
{
    // VarBstrFromDate hands over a string the caller must free; the holder does so even if copying
    // the text throws.
    void operator()(BSTR text) const { SysFreeString(text); }
};
using BstrHolder = std::unique_ptr<OLECHAR, BstrFree>;

// The date as text, or false when the platform cannot convert it.
bool FormatDate(DATE date, bool localeFormat, std::wstring& text)
{
    if (localeFormat)
    {
        BSTR converted = nullptr;
        // LOCALE_NOUSEROVERRIDE takes the system locale's stock formats and ignores settings a
        // user has customised.
        if (FAILED(VarBstrFromDate(date, LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &converted)))
            return false;
        const BstrHolder holder(converted);
        text.assign(converted ? converted : L"");
        return true;
    }
    // The fixed form does not depend on the locale: DATE 0.5, half a day after the zero point,
    // gives "1899-12-30 12:00:00".
    SYSTEMTIME time = {};
    if (!VariantTimeToSystemTime(date, &time))
        return false;
    wchar_t buffer[kDateBuffer];
    const int written = _snwprintf(buffer, kDateBuffer, L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth,
                                   time.wDay, time.wHour, time.wMinute, time.wSecond);
    // _snwprintf returns a negative number when the text does not fit and adds no terminator when
    // it fills the buffer exactly. Both count as failure, and the text is then taken by length.
    if (written < 0 || static_cast<size_t>(written) >= kDateBuffer)
        return false;
    text.assign(buffer, static_cast<size_t>(written));
    return true;
}
} // namespace

// Appends to out without clearing it, so the writer can build the whole document in one string. By
// default a"b becomes "a\"b"; with kSingleQuotes it becomes 'a"b' with no escape.
void AppendJsonQuotedText(std::wstring& out, std::wstring_view text, unsigned flags, bool isName)
{
    const wchar_t quote = ChooseQuote(text, flags, isName);
    const bool rawControls = (flags & JsonFlags::kControlWhitespace) != 0;
    if (quote != kNoQuote)
        out += quote;
    for (wchar_t c : text)
    {
        const wchar_t letter = EscapeLetter(c, rawControls);
        if (letter)
        {
            out += L'\\';
            out += letter;
        }
        else if (c == L'\\')
        {
            out += L"\\\\";
        }
        else
        {
            // A double quote needs its backslash unless single quotes delimit the text. A bare
            // name never holds one, because ChooseQuote would have quoted it.
            if (c == L'"' && quote != L'\'')
                out += L'\\';
            out += c;
        }
    }
    if (quote != kNoQuote)
        out += quote;
}

void JsonQuoteText(KvString& output, const KvString& text, unsigned flags, bool isName)
{
    // Built apart from output, so output and text may be the same string.
    std::wstring quoted;
    AppendJsonQuotedText(quoted, std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())), flags,
                         isName);
    output = ToKvString(quoted);
}

// Walks a value depth first and appends to one string. The nesting level is passed down as an
// argument, not stored, so returning from a child needs no undoing. One writer serves one Write
// call, since nothing resets m_out. It is a friend of JsonValue because it reads the private
// m_memberOrder.
class JsonWriter
{
  public:
    JsonWriter(unsigned flags, const JsonWriteOptions& options)
        : m_flags(flags), m_realFormat(std::wstring_view(options.numberFormat.GetString(),
                                                         static_cast<size_t>(options.numberFormat.GetLength())),
                                       options.precision)
    {
        // Blanks win when both indentation flags are set. A width of zero or less gives an empty
        // unit: lines still break but are not indented.
        if (flags & JsonFlags::kIndentSpaces)
            m_indentUnit.assign(static_cast<size_t>(options.indentWidth > 0 ? options.indentWidth : 0), L' ');
        else if (flags & JsonFlags::kIndentTabs)
            m_indentUnit = L"\t";
    }

    const std::wstring& Text() const { return m_out; }

    void WriteValue(const JsonValue& value, int level)
    {
        switch (value.GetType())
        {
        case JsonType::Null:
            m_out += L"null";
            return;
        case JsonType::Boolean:
            m_out += value.AsBool() ? L"true" : L"false";
            return;
        case JsonType::String:
            WriteText(value.AsString());
            return;
        case JsonType::Number:
            WriteNumber(value);
            return;
        case JsonType::Object:
            WriteObject(value, level);
            return;
        case JsonType::Array:
            WriteArray(value, level);
            return;
        // Reached by an undefined root, which produces empty text. WriteArray and WriteMember
        // filter undefined children before calling.
        default:
            return; // undefined: nothing to write
        }
    }

  private:
    static bool IsWritten(const JsonValue& value)
    {
        // Relies on the numbering of JsonType, with Undefined below Null and Array last. A type
        // added after Array would be left out until this range is widened.
        return value.GetType() >= JsonType::Null && value.GetType() <= JsonType::Array;
    }

    bool IsIndented(size_t entries) const
    {
        // Containers with fewer than two entries stay on one line even when indenting, as in
        // {"a":1}.
        return (m_flags & (JsonFlags::kIndentTabs | JsonFlags::kIndentSpaces)) && entries >= 2;
    }

    void NewLine(int level)
    {
        m_out += L'\n';
        // With an indent width of 2, level 3 starts the line with six blanks.
        for (int i = 0; i < level; ++i)
            m_out += m_indentUnit;
    }

    void WriteText(const KvString& text)
    {
        AppendJsonQuotedText(m_out, std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())), m_flags,
                             false);
    }

    void WriteNumber(const JsonValue& value)
    {
        // The variant code picks signed or unsigned output for the same stored bits: -1 is written
        // as -1 under VT_I8 and as 18446744073709551615 under VT_UI8.
        switch (value.GetVariantType())
        {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
            AppendInteger(m_out, value.AsInt64());
            return;
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
            AppendInteger(m_out, value.AsUInt64());
            return;
        case VT_R4:
        case VT_R8:
        case VT_DECIMAL:
            WriteReal(value.AsDouble());
            return;
        case VT_DATE:
            WriteDate(value.AsDouble());
            return;
        default:
            return;
        }
    }

    // The run-time writes infinities and NaN as "1.#INF00" and "1.#QNAN0",
    // which no JSON reader takes back: the whole text would be lost.
    void WriteReal(double number)
    {
        if (std::isfinite(number))
        {
            m_realFormat.Append(m_out, number);
            return;
        }
        CrashHandlerTraceW(TraceLevel::kError, L"JSON: a real that is not finite is written as null");
        m_out += L"null";
    }

    void WriteDate(DATE date)
    {
        std::wstring text;
        if (FormatDate(date, (m_flags & JsonFlags::kLocaleDates) != 0, text))
        {
            // A date becomes a JSON string. It goes through the quoting routine because locale
            // text may hold characters that need an escape.
            AppendJsonQuotedText(m_out, text, m_flags, false);
            return;
        }
        CrashHandlerTraceW(TraceLevel::kError, L"JSON: date %g cannot be written as a date; written as null", date);
        m_out += L"null";
    }

    // With tabs, the array 1, 2 at level 0 gives [, a line break, a tab and 1, then a comma, a
    // line break, a tab and 2, and the closing bracket on its own line at the outer level.
    void WriteArray(const JsonValue& value, int level)
    {
        const JsonValue::ArrayVector* elements = value.GetArrayVector();
        const size_t count = elements ? elements->size() : 0;
        const bool indented = IsIndented(count);
        m_out += L'[';
        if (indented)
            NewLine(level + 1);
        for (size_t i = 0; i < count; ++i)
        {
            if (i > 0)
            {
                m_out += L',';
                if (indented)
                    NewLine(level + 1);
            }
            // An undefined element keeps its place as null: "[1,,2]" would not read back.
            const JsonValue& element = (*elements)[i];
            if (IsWritten(element))
                WriteValue(element, level + 1);
            else
                m_out += L"null";
        }
        if (indented)
            NewLine(level);
        m_out += L']';
    }

    void WriteObject(const JsonValue& value, int level)
    {
        const JsonValue::ObjectMap* members = value.GetObjectMap();
        const size_t count = members ? members->size() : 0;
        const bool indented = IsIndented(count);
        bool first = true;
        m_out += L'{';
        if (indented)
            NewLine(level + 1);
        // The map iterates in JsonNameLess order, so both cases need no sorting. An empty order
        // means that the map was given whole and no name has been used since.
        if (members && ((m_flags & JsonFlags::kSortedMembers) || value.m_memberOrder.empty()))
        {
            for (const auto& [name, member] : *members)
                WriteMember(name, member, level + 1, indented, first);
        }
        else if (members)
        {
            // First-use order, then members never named in it, in name order.
            std::unordered_set<const JsonValue*> written;
            for (const KvString& name : value.m_memberOrder)
            {
                const auto found = members->find(name);
                if (found != members->end() && written.insert(&found->second).second)
                    WriteMember(found->first, found->second, level + 1, indented, first);
            }
            // Covers a map given whole and then touched: with members a, b and c and only b used
            // since, the result is b, a, c.
            for (const auto& [name, member] : *members)
                if (!written.count(&member))
                    WriteMember(name, member, level + 1, indented, first);
        }
        if (indented)
            NewLine(level);
        m_out += L'}';
    }

    void WriteMember(const KvString& name, const JsonValue& member, int level, bool indented, bool& first)
    {
        // Returns before first is changed, so a skipped member leaves no stray comma: with a
        // undefined and b set to 1 the object is {"b":1}.
        if (!IsWritten(member))
            return;
        if (!first)
        {
            // The comma goes in front of each later member. WriteObject has already made the line
            // break before the first one.
            m_out += L',';
            if (indented)
                NewLine(level);
        }
        first = false;
        AppendJsonQuotedText(m_out, std::wstring_view(name.GetString(), static_cast<size_t>(name.GetLength())), m_flags,
                             true);
        m_out += L':';
        if (indented)
            m_out += L' ';
        // level is already the member's own depth, so a nested container's closing bracket lines
        // up with this member's name.
        WriteValue(member, level);
    }

    std::wstring m_out;
    const unsigned m_flags;
    const JsonRealFormat m_realFormat;
    std::wstring m_indentUnit;
};

const wchar_t* JsonValue::Write(KvString& output, unsigned flags, const JsonWriteOptions* options) const
{
    // Declared before the writer, so the defaults outlive it.
    const JsonWriteOptions defaults;
    const JsonWriteOptions& used = options ? *options : defaults;
    JsonWriter writer(flags, used);
    // A nonzero indentLevel shifts the inner lines and the closing bracket but not the opening
    // one, which lets the text be placed after a name in a larger document.
    writer.WriteValue(*this, used.indentLevel);
    output = ToKvString(writer.Text());
    // The pointer belongs to output and is good only until output is changed or destroyed.
    return output.GetString();
}
