// The UTF-8 forms of JsonValue's text operations, and the Int32Quad form.
#include "foundation/json/JsonValue.h"

#include "foundation/text/CodePageText.h"

namespace
{
// Returning the wide text by value lets callers pass it straight on as a temporary, which lives
// until the end of the calling expression.
KvString FromUtf8(const char* text)
{
    KvString wide;
    MultiByteToText(wide, text, CP_UTF8, true);
    return wide;
}
} // namespace

JsonValue::JsonValue(const std::string& utf8)
{
    *this = utf8;
}

JsonValue::JsonValue(const char* utf8)
{
    *this = utf8;
}

JsonValue::JsonValue(const Int32Quad& quad)
{
    *this = quad;
}

// The KvString argument selects the wide-text assignment; passing utf8 on again would call this
// same operator without end.
JsonValue& JsonValue::operator=(const std::string& utf8)
{
    KvString wide;
    MultiByteToText(wide, utf8, CP_UTF8, true);
    return *this = wide;
}

JsonValue& JsonValue::operator=(const char* utf8)
{
    return *this = FromUtf8(utf8);
}

// The array holds the numbers in field order, so a quad of 1, 2, 3, 4 gives [1,2,3,4].
JsonValue& JsonValue::operator=(const Int32Quad& quad)
{
    MakeEmptyArray();
    for (int number : {quad.first, quad.second, quad.third, quad.fourth})
        Append(JsonValue(number));
    return *this;
}

JsonValue& JsonValue::GetOrAddMember(const std::string& utf8Name)
{
    KvString wide;
    MultiByteToText(wide, utf8Name, CP_UTF8, true);
    return GetOrAddMember(wide);
}

JsonValue& JsonValue::GetOrAddMember(const char* utf8Name)
{
    return GetOrAddMember(FromUtf8(utf8Name));
}

const JsonValue& JsonValue::GetMember(const char* utf8Name) const
{
    return GetMember(FromUtf8(utf8Name));
}

// A null name returns false before a KvString is built from it, and out is left untouched.
bool JsonValue::TryGetMember(const wchar_t* name, JsonValue& out) const
{
    return name != nullptr && TryGetMember(KvString(name), out);
}

bool JsonValue::TryGetMember(const char* utf8Name, JsonValue& out) const
{
    return utf8Name != nullptr && TryGetMember(FromUtf8(utf8Name), out);
}

// The whole document is first written as wide text and then converted, so both forms are in memory
// at once.
const char* JsonValue::WriteUtf8(std::string& output, unsigned flags, const JsonWriteOptions* options) const
{
    KvString wide;
    Write(wide, flags, options);
    return TextToMultiByte(output, wide.GetString(), CP_UTF8, true);
}

bool JsonValue::ParseUtf8(const std::string& text, unsigned flags, JsonParseError* error)
{
    KvString wide;
    // A failed conversion returns before Parse runs, so error keeps what the caller put there.
    if (!MultiByteToText(wide, text, CP_UTF8, true))
        return false;
    return Parse(wide, flags, error);
}
