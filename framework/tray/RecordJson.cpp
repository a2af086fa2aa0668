/*
 * Shared helpers between the record structures and JsonValue. Text going out, and whole documents
 * before parsing, pass through Text, which replaces unwanted control characters. The field readers
 * change their target only if the member has a fitting type, so the caller's initial value serves
 * as the default.
 */
#include "framework/tray/RecordJson.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr wchar_t kFirstPrintable = L' ';
constexpr wchar_t kReplacement = L'\xFFFD';

bool IsWrittenEscaped(wchar_t c)
{
    return c == L'\b' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r';
}
} // namespace

namespace RecordJson
{
KvString Text(const std::wstring& text)
{
    std::wstring readable = text;
    for (wchar_t& c : readable)
    {
        // Null characters are replaced as well, so c_str() below hands over the whole text instead
        // of ending at the first null.
        if (c < kFirstPrintable && !IsWrittenEscaped(c))
            c = kReplacement;
    }
    return KvString(readable.c_str());
}

std::wstring Write(const JsonValue& value)
{
    KvString text;
    value.Write(text);
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

void PutTextIfAny(JsonValue::ObjectMap& members, const wchar_t* name, const std::wstring& text)
{
    if (!text.empty())
        members[name] = Text(text);
}

bool Parse(const std::wstring& text, JsonValue& value, const wchar_t* what)
{
    // Tabs and line breaks pass through Text unchanged, so indented JSON stays readable; other raw
    // control characters become U+FFFD before the parser sees them.
    if (value.Parse(Text(text)))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"Records: %ls is not readable JSON", what);
    return false;
}

double LevelInRange(double level)
{
    // Tested apart because comparisons with NaN are false, so clamp would return it unchanged.
    if (std::isnan(level))
        return 0.0;
    return std::clamp(level, 0.0, 100.0);
}

void ReadText(const JsonValue& object, const wchar_t* name, std::wstring& field)
{
    const KvString* text = object.GetMember(name).GetText();
    if (text)
        field.assign(text->GetString(), static_cast<size_t>(text->GetLength()));
}

void ReadInt(const JsonValue& object, const wchar_t* name, int& field)
{
    const JsonValue& member = object.GetMember(name);
    if (member.GetType() == JsonType::Number)
        field = member.AsInt();
}

void ReadInt64(const JsonValue& object, const wchar_t* name, int64_t& field)
{
    const JsonValue& member = object.GetMember(name);
    if (member.GetType() == JsonType::Number)
        field = member.AsInt64();
}

void ReadBool(const JsonValue& object, const wchar_t* name, bool& field)
{
    const JsonValue& member = object.GetMember(name);
    // Numbers are accepted too, unlike in ReadInt, which refuses a boolean.
    if (member.GetType() == JsonType::Boolean || member.GetType() == JsonType::Number)
        field = member.AsBool();
}

void ReadDouble(const JsonValue& object, const wchar_t* name, double& field)
{
    const JsonValue& member = object.GetMember(name);
    if (member.GetType() == JsonType::Number)
        field = member.AsDouble();
}
} // namespace RecordJson
