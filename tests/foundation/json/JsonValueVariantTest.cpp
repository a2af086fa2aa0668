// The older generation's additions to JsonValue: VARIANT and DECIMAL values,
// UTF-8 text, and the code-page conversions under them.
#include "foundation/json/JsonValue.h"
#include "foundation/text/CodePageText.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>

namespace
{
// A VARIANT cleared at the end of the scope.
struct Variant : VARIANT
{
    // VariantClear in the destructor reads vt, so vt must be set even if the test never fills the
    // variant.
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    // A copy would hold the same BSTR, and both destructors would free it.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

DECIMAL DecimalOf(double number)
{
    // Zeroed first, so a failed conversion reports a test failure and still returns a defined
    // value.
    DECIMAL decimal{};
    EXPECT_TRUE(SUCCEEDED(VarDecFromR8(number, &decimal)));
    return decimal;
}
} // namespace

TEST(JsonValueVariant, VariantsBecomeValuesOfTheirCodeAndComeBack)
{
    // The number column serves two checks: AsDouble of the value, and the variant from ToVariant
    // converted to VT_R8. The BOOL row holds -1 because VARIANT_TRUE is -1. A DATE comes back as a
    // plain VT_R8. Currency, VT_INT and error variants have no JSON form here and become null,
    // which comes back as VT_EMPTY.
    const struct
    {
        const char* what;
        VARTYPE vt;
        void (*fill)(VARIANT&);
        JsonType type;
        VARTYPE code;
        double number;
        VARTYPE backVt; // VT_ILLEGAL: ToVariant gives false
    } cases[] = {
        {"I2", VT_I2, [](VARIANT& v) { v.iVal = -2; }, JsonType::Number, VT_I2, -2, VT_I2},
        {"I4", VT_I4, [](VARIANT& v) { v.lVal = -70000; }, JsonType::Number, VT_I4, -70000, VT_I4},
        {"R4", VT_R4, [](VARIANT& v) { v.fltVal = 0.5f; }, JsonType::Number, VT_R4, 0.5, VT_R4},
        {"R8", VT_R8, [](VARIANT& v) { v.dblVal = 1.25; }, JsonType::Number, VT_R8, 1.25, VT_R8},
        {"DATE", VT_DATE, [](VARIANT& v) { v.date = 45000.75; }, JsonType::Number, VT_DATE, 45000.75, VT_R8},
        {"BOOL", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, JsonType::Boolean, VT_BOOL, -1, VT_BOOL},
        {"DECIMAL", VT_DECIMAL, [](VARIANT& v) { v.decVal = DecimalOf(2.5); }, JsonType::Number, VT_DECIMAL, 2.5,
         VT_DECIMAL},
        {"I1", VT_I1, [](VARIANT& v) { v.cVal = -3; }, JsonType::Number, VT_I1, -3, VT_I1},
        {"UI1", VT_UI1, [](VARIANT& v) { v.bVal = 200; }, JsonType::Number, VT_UI1, 200, VT_UI1},
        {"UI2", VT_UI2, [](VARIANT& v) { v.uiVal = 60000; }, JsonType::Number, VT_UI2, 60000, VT_UI2},
        {"UI4", VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }, JsonType::Number, VT_UI4, 4e9, VT_UI4},
        {"I8", VT_I8, [](VARIANT& v) { v.llVal = -5000000000LL; }, JsonType::Number, VT_I8, -5e9, VT_I8},
        {"UI8", VT_UI8, [](VARIANT& v) { v.ullVal = 5000000000ULL; }, JsonType::Number, VT_UI8, 5e9, VT_UI8},
        {"EMPTY", VT_EMPTY, [](VARIANT&) {}, JsonType::Null, VT_NULL, 0, VT_EMPTY},
        {"NULL", VT_NULL, [](VARIANT&) {}, JsonType::Null, VT_NULL, 0, VT_EMPTY},
        {"CY", VT_CY, [](VARIANT& v) { v.cyVal.int64 = 10000; }, JsonType::Null, VT_NULL, 0, VT_EMPTY},
        {"INT", VT_INT, [](VARIANT& v) { v.intVal = 4; }, JsonType::Null, VT_NULL, 0, VT_EMPTY},
        {"ERROR", VT_ERROR, [](VARIANT& v) { v.scode = 5; }, JsonType::Null, VT_NULL, 0, VT_EMPTY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Variant in;
        // The order matters for the DECIMAL row: decVal overlays the whole VARIANT, vt included,
        // so filling it after vt was set would wipe out the type.
        c.fill(in);
        in.vt = c.vt;
        const JsonValue value(in);
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_EQ(value.GetVariantType(), c.code);
        // The BOOL row is left out here; its -1 is compared further down, once the value has been
        // turned back into a variant.
        if (c.type == JsonType::Number)
        {
            EXPECT_EQ(value.AsDouble(), c.number);
        }
        // Assignment from a variant must settle on the same code as construction, even over an
        // earlier string.
        JsonValue assigned(L"old");
        assigned = in;
        EXPECT_EQ(assigned.GetVariantType(), c.code);

        Variant out;
        ASSERT_TRUE(value.ToVariant(out));
        EXPECT_EQ(out.vt, c.backVt);
        Variant asDouble;
        // The rows that come back as VT_EMPTY carry no number to compare.
        if (c.backVt != VT_EMPTY)
        {
            ASSERT_TRUE(SUCCEEDED(VariantChangeType(&asDouble, &out, 0, VT_R8)));
            EXPECT_EQ(asDouble.dblVal, c.number);
        }
    }
}

TEST(JsonValueVariant, TextsBooleansAndTheCodesWithoutAVariantForm)
{
    Variant text;
    text.vt = VT_BSTR;
    // The variant owns this BSTR, and its destructor frees it.
    text.bstrVal = SysAllocString(L"h\u00e9llo");
    JsonValue value(text);
    EXPECT_EQ(value.GetType(), JsonType::String);
    EXPECT_STREQ(value.AsString().GetString(), L"h\u00e9llo");
    Variant nullText;
    nullText.vt = VT_BSTR;
    EXPECT_EQ(JsonValue(nullText).GetType(), JsonType::String);

    Variant out;
    ASSERT_TRUE(value.ToVariant(out));
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_STREQ(out.bstrVal, L"h\u00e9llo");

    // Objects, arrays and the invalid value leave the output as it was.
    for (const JsonValue& formless :
         {JsonValue(JsonType::Object), JsonValue(JsonType::Array), JsonValue(JsonType::Undefined)})
    {
        // The output still holds the text written above, so a refused call that cleared or changed
        // it would show in vt.
        EXPECT_FALSE(formless.ToVariant(out));
        EXPECT_EQ(out.vt, VT_BSTR);
    }

    // A 32-bit integer keeps an output's boolean type, as COM's support library does.
    Variant flag;
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_FALSE;
    // The 7 arrives as VARIANT_TRUE, because the output was already a boolean; a fresh output
    // would take VT_I4.
    ASSERT_TRUE(JsonValue(7).ToVariant(flag));
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
}

TEST(JsonValueVariant, DecimalsAndQuadsAreNumbers)
{
    const JsonValue decimal(DecimalOf(-12.75));
    EXPECT_EQ(decimal.GetVariantType(), VT_DECIMAL);
    EXPECT_EQ(decimal.AsDouble(), -12.75);

    // A double beyond the DECIMAL range gives a zero DECIMAL.
    JsonValue huge;
    huge.SetReal(VT_DECIMAL, 1e300);
    Variant out;
    ASSERT_TRUE(huge.ToVariant(out));
    EXPECT_EQ(out.vt, VT_DECIMAL);
    // The 96-bit integer of a DECIMAL is split over Lo64 and Hi32, so both have to be zero.
    EXPECT_EQ(out.decVal.Lo64, 0u);
    EXPECT_EQ(out.decVal.Hi32, 0u);

    // Four integers become an array of VT_I4 elements; 2147483647 is the largest that fits, and
    // index 4 is already past the end.
    const JsonValue quad(Int32Quad{1, -2, 3, 2147483647});
    KvString text;
    quad.Write(text);
    EXPECT_STREQ(text.GetString(), L"[1,-2,3,2147483647]");
    EXPECT_EQ(quad.GetAt(3).GetVariantType(), VT_I4);
    EXPECT_TRUE(quad.GetAt(4).IsInvalid());
}

TEST(JsonValueUtf8, NarrowTextIsUtf8AndNullTextIsAnEmptyString)
{
    // The cast picks the narrow-text constructor; a bare nullptr would not say which kind of text
    // is meant.
    const JsonValue fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetType(), JsonType::String);
    EXPECT_TRUE(fromNull.AsString().IsEmpty());
    EXPECT_STREQ(JsonValue("gr\xC3\xBC\xC3\x9F").AsString().GetString(), L"gr\u00fc\u00df");
    // The three leading bytes are the UTF-8 byte order mark, which is dropped and does not become
    // a character of the string.
    EXPECT_STREQ(JsonValue(std::string("\xEF\xBB\xBFmark")).AsString().GetString(), L"mark");
    JsonValue assigned(1);
    assigned = "\xE2\x82\xAC";
    EXPECT_STREQ(assigned.AsString().GetString(), L"\u20ac");

    JsonValue object;
    object.GetOrAddMember("n\xC3\xA4me") = 1;
    object.GetOrAddMember(std::string("other")) = 2;
    // Narrow and wide names lead to the same member, so a name added as UTF-8 is found by its wide
    // form. Case still counts, as the lookup of "Other" shows.
    EXPECT_EQ(object.GetMember(L"n\u00e4me").AsInt(), 1);
    EXPECT_EQ(object.GetMember("other").AsInt(), 2);
    EXPECT_TRUE(object.GetMember("Other").IsInvalid());
    JsonValue out(L"kept");
    // A null name counts as not found and leaves the output alone.
    EXPECT_FALSE(object.TryGetMember(static_cast<const char*>(nullptr), out));
    EXPECT_FALSE(object.TryGetMember("missing", out));
    EXPECT_STREQ(out.AsString().GetString(), L"kept");
    EXPECT_TRUE(object.TryGetMember("n\xC3\xA4me", out));
    EXPECT_EQ(out.AsInt(), 1);
    EXPECT_EQ(object.Size(), 2u);
}

TEST(JsonValueUtf8, WriteAndParseInUtf8)
{
    JsonValue value;
    value.GetOrAddMember(L"t") = L"\u00e9\u20ac";
    // Preset to show that writing replaces the text and does not append to it.
    std::string text = "old";
    ASSERT_NE(value.WriteUtf8(text), nullptr);
    EXPECT_EQ(text, "{\"t\":\"\xC3\xA9\xE2\x82\xAC\"}");

    JsonValue read;
    // The reader skips a leading mark, although WriteUtf8 does not put one there.
    ASSERT_TRUE(read.ParseUtf8("\xEF\xBB\xBF" + text));
    EXPECT_STREQ(read.GetMember(L"t").AsString().GetString(), L"\u00e9\u20ac");

    JsonParseError error;
    // A marker that tells two failures apart: empty text fails without touching the error record,
    // while the cut-off object fills it in. After a failure on empty text, a caller's record
    // therefore still holds its earlier content.
    error.line = 77;
    EXPECT_FALSE(read.ParseUtf8("", 0, &error));
    EXPECT_EQ(error.line, 77);
    EXPECT_FALSE(read.ParseUtf8("{\"a\":", 0, &error));
    EXPECT_NE(error.line, 77);

    std::string written = "old";
    // An undefined value has no text, so the result is null and the output is emptied.
    EXPECT_EQ(JsonValue(JsonType::Undefined).WriteUtf8(written), nullptr);
    EXPECT_EQ(written, "");
}

TEST(CodePageText, ConversionsSkipTheMarkAndAnswerNullForNothing)
{
    std::string narrow;
    ASSERT_NE(TextToMultiByte(narrow, L"abc", CP_UTF8, true), nullptr);
    EXPECT_EQ(narrow, "abc");
    // With the last argument true the mark is skipped, which leaves nothing to convert: the answer
    // is null and the old "abc" is cleared.
    EXPECT_EQ(TextToMultiByte(narrow, L"\ufeff", CP_UTF8, true), nullptr);
    EXPECT_EQ(narrow, "");
    // With false the mark is kept and converted like any other character, giving three bytes
    // before the x.
    ASSERT_NE(TextToMultiByte(narrow, L"\ufeffx", CP_UTF8, false), nullptr);
    EXPECT_EQ(narrow, "\xEF\xBB\xBFx");
    EXPECT_EQ(TextToMultiByte(narrow, nullptr, CP_ACP, true), nullptr);
    // The code page decides the bytes: in 1252 this letter is the single byte E9, while in UTF-8
    // it takes two.
    ASSERT_NE(TextToMultiByte(narrow, L"\u00e9", 1252, true), nullptr);
    EXPECT_EQ(narrow, "\xE9");

    KvString wide = L"old";
    EXPECT_EQ(MultiByteToText(wide, "", CP_UTF8, true), nullptr);
    EXPECT_TRUE(wide.IsEmpty());
    ASSERT_NE(MultiByteToText(wide, "\xEF\xBB\xBF\xC3\xA9", CP_UTF8, true), nullptr);
    EXPECT_STREQ(wide.GetString(), L"\u00e9");
    // Two bytes are too short to carry a mark and text: they are converted as they stand.
    ASSERT_NE(MultiByteToText(wide, "\xEF\xBB", 1252, true), nullptr);
    // Code page 1252 maps each byte to one character, so two characters show that neither byte was
    // skipped.
    EXPECT_EQ(wide.GetLength(), 2);
    ASSERT_NE(MultiByteToText(wide, "\xE9", 1252, false), nullptr);
    EXPECT_STREQ(wide.GetString(), L"\u00e9");
}
