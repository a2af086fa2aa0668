#pragma once
// What the record readers and writers share: the bridge between the records'
// texts and the JSON values, and member reads that keep a field's default
// when the member is missing or of another type.
#include "foundation/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RecordJson
{
// A record's text for a JSON value. The JSON writer escapes only backspace,
// tab, line feed, form feed and carriage return; any other control character
// would be written raw, and the reader refuses the whole record for it. Such
// characters are written as U+FFFD, so one odd character in a finding cannot
// turn a tray answer into "nothing found".
KvString Text(const std::wstring& text);
std::wstring Write(const JsonValue& value);
// The member only for a text that is not empty.
void PutTextIfAny(JsonValue::ObjectMap& members, const wchar_t* name, const std::wstring& text);
// False, with a trace line naming what was read, for text that is not JSON.
[[nodiscard]] bool Parse(const std::wstring& text, JsonValue& value, const wchar_t* what);

// A level as records carry it: 0 to 100. NaN is 0 and the infinities are the
// ends, so that no record is written that its reader would refuse.
[[nodiscard]] double LevelInRange(double level);

// An object member's value when the member is of the needed JSON type; else the field stays.
void ReadText(const JsonValue& object, const wchar_t* name, std::wstring& field);
void ReadInt(const JsonValue& object, const wchar_t* name, int& field);
void ReadInt64(const JsonValue& object, const wchar_t* name, int64_t& field);
void ReadBool(const JsonValue& object, const wchar_t* name, bool& field);
void ReadDouble(const JsonValue& object, const wchar_t* name, double& field);

// An array with one object per record, its members named by writeOne.
template <typename Record, typename WriteOne>
JsonValue WriteObjects(const std::vector<Record>& records, WriteOne writeOne)
{
    JsonValue::ArrayVector elements;
    elements.reserve(records.size());
    for (const Record& record : records)
    {
        JsonValue::ObjectMap members;
        writeOne(record, members);
        elements.emplace_back(members);
    }
    return JsonValue(elements);
}

// One record per element of an array that is an object; other elements are
// skipped, a value that is not an array gives none.
template <typename Record, typename ReadOne> std::vector<Record> ReadObjects(const JsonValue& value, ReadOne readOne)
{
    std::vector<Record> records;
    const JsonValue::ArrayVector* elements = value.GetArrayVector();
    if (!elements)
        return records;
    for (const JsonValue& element : *elements)
    {
        if (element.GetType() == JsonType::Object)
            records.push_back(readOne(element));
    }
    return records;
}
} // namespace RecordJson
