/*
 * Pins down how a JsonValue takes its type and variant code, how it answers reads that do not fit
 * its type, and how it grows, copies and moves. Values are built by constructors, assignments,
 * GetOrAddMember and Append, then checked through the accessors or as compact text from Written,
 * which also shows the member order. GetOrAddMember and Append turn a value of another type into a
 * container, while the lookups leave it as it is. Each test builds its own values, so no state is
 * shared and the order of the tests does not matter.
 */
#include "foundation/json/JsonValue.h"
#include "tests/foundation/json/JsonTestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
struct CodeCase
{
    const char* what;
    JsonValue value;
    JsonType type;
    VARTYPE code;
};

// A value that held something else before the assignment.
template <typename Source> JsonValue Assigned(Source source)
{
    // Starting from a string means that a number or boolean row passes only if the assignment
    // replaces both the old type and the old code.
    JsonValue value(L"old");
    value = source;
    return value;
}

// Goes through SetReal because the constructor from a double records VT_R8, as the "double" row
// shows; a date or decimal code has to be named.
JsonValue Real(VARTYPE code, double number)
{
    JsonValue value;
    value.SetReal(code, number);
    return value;
}

TEST(JsonValue, ConstructionAndAssignmentRecordTypeAndWidth)
{
    // The C++ type of the argument picks the code, not its size: 1 gives VT_I4, 1LL gives VT_I8
    // and 1ULL gives VT_UI8. In the last row VT_I4 is no code for a real, so SetReal records VT_R8
    // instead.
    const CodeCase cases[] = {
        {"default", JsonValue(), JsonType::Null, VT_NULL},
        {"type null", JsonValue(JsonType::Null), JsonType::Null, VT_NULL},
        {"type string", JsonValue(JsonType::String), JsonType::String, VT_BSTR},
        {"type number", JsonValue(JsonType::Number), JsonType::Number, VT_I4},
        {"type boolean", JsonValue(JsonType::Boolean), JsonType::Boolean, VT_BOOL},
        {"type object", JsonValue(JsonType::Object), JsonType::Object, VT_DISPATCH},
        {"type array", JsonValue(JsonType::Array), JsonType::Array, VT_ARRAY},
        {"type undefined", JsonValue(JsonType::Undefined), JsonType::Undefined, VT_EMPTY},
        {"text", JsonValue(L"x"), JsonType::String, VT_BSTR},
        {"KvString", JsonValue(KvString(L"x")), JsonType::String, VT_BSTR},
        {"int", JsonValue(1), JsonType::Number, VT_I4},
        {"int64", JsonValue(1LL), JsonType::Number, VT_I8},
        {"uint64", JsonValue(1ULL), JsonType::Number, VT_UI8},
        {"double", JsonValue(1.0), JsonType::Number, VT_R8},
        {"bool", JsonValue(true), JsonType::Boolean, VT_BOOL},
        {"members", JsonValue(JsonValue::ObjectMap()), JsonType::Object, VT_DISPATCH},
        {"elements", JsonValue(JsonValue::ArrayVector()), JsonType::Array, VT_ARRAY},
        {"= int8", Assigned(static_cast<signed char>(-1)), JsonType::Number, VT_I1},
        {"= uint8", Assigned(static_cast<unsigned char>(1)), JsonType::Number, VT_UI1},
        {"= int16", Assigned(static_cast<short>(1)), JsonType::Number, VT_I2},
        {"= uint16", Assigned(static_cast<unsigned short>(1)), JsonType::Number, VT_UI2},
        {"= int32", Assigned(1), JsonType::Number, VT_I4},
        {"= uint32", Assigned(1u), JsonType::Number, VT_UI4},
        {"= DWORD", Assigned(static_cast<DWORD>(1)), JsonType::Number, VT_UI4},
        {"= float", Assigned(1.0f), JsonType::Number, VT_R4},
        {"= double", Assigned(1.0), JsonType::Number, VT_R8},
        {"= int64", Assigned(1LL), JsonType::Number, VT_I8},
        {"= uint64", Assigned(1ULL), JsonType::Number, VT_UI8},
        {"= bool", Assigned(false), JsonType::Boolean, VT_BOOL},
        {"= text", Assigned(L"x"), JsonType::String, VT_BSTR},
        {"date", Real(VT_DATE, 45000.5), JsonType::Number, VT_DATE},
        {"decimal", Real(VT_DECIMAL, 1.0), JsonType::Number, VT_DECIMAL},
        {"other real code", Real(VT_I4, 1.0), JsonType::Number, VT_R8},
    };
    for (const CodeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.GetType(), c.type);
        EXPECT_EQ(c.value.GetVariantType(), c.code);
    }
}

TEST(JsonValue, NumbersReadBackAtTheirWidth)
{
    EXPECT_EQ(JsonValue(-5).AsInt64(), -5);
    EXPECT_EQ(JsonValue(UINT64_MAX).AsUInt64(), UINT64_MAX);
    // The literal has no exact double and rounds to 2 to the power of 64, as UINT64_MAX does when
    // it is converted, so exact equality holds.
    EXPECT_EQ(JsonValue(UINT64_MAX).AsDouble(), 18446744073709551615.0);
    EXPECT_EQ(JsonValue(4000000000u).AsInt64(), 4000000000LL);
    EXPECT_EQ(JsonValue(static_cast<signed char>(-1)).AsInt64(), -1);
    EXPECT_EQ(JsonValue(0.1f).AsDouble(), static_cast<double>(0.1f));
    // Out of range for 64 bits, the double is held at the largest integer; the next case drops the
    // fraction towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(JsonValue(1e300).AsInt64(), INT64_MAX);
    EXPECT_EQ(JsonValue(-2.9).AsInt(), -2);
    EXPECT_TRUE(JsonValue(2).AsBool());
    // Reads do not convert between text and numbers: the string "7" reads as 0, and the number 1
    // reads as an empty string.
    EXPECT_EQ(JsonValue(L"7").AsInt(), 0);
    EXPECT_TRUE(JsonValue(1).AsString().IsEmpty());
}

TEST(JsonValue, GetOrAddMemberTurnsAValueIntoAnObjectAndAddsUndefinedMembers)
{
    JsonValue value(L"text");
    JsonValue& member = value.GetOrAddMember(L"a");
    EXPECT_EQ(value.GetType(), JsonType::Object);
    EXPECT_EQ(member.GetType(), JsonType::Undefined);
    EXPECT_EQ(value.Size(), 1u);
    // An undefined member is not written.
    EXPECT_EQ(Written(value), L"{}");
    // The reference leads to the stored member, so assigning through it changes what value writes.
    member = 1;
    EXPECT_EQ(Written(value), L"{\"a\":1}");
}

TEST(JsonValue, MembersKeepTheOrderOfTheirFirstUse)
{
    JsonValue value;
    value.GetOrAddMember(L"b") = 1;
    value.GetOrAddMember(L"a") = 2;
    // Repeated use must neither add a second "b" nor move it behind "a"; the last pass leaves 999.
    for (int i = 0; i < 1000; ++i)
        value.GetOrAddMember(L"b") = i;
    EXPECT_EQ(Written(value), L"{\"b\":999,\"a\":2}");

    // A map given whole has no order: the members first used come first,
    // the rest follows in name order.
    JsonValue::ObjectMap members;
    members.emplace(L"x", JsonValue(1));
    members.emplace(L"y", JsonValue(2));
    members.emplace(L"z", JsonValue(3));
    JsonValue given(members);
    EXPECT_EQ(Written(given), L"{\"x\":1,\"y\":2,\"z\":3}");
    // The first use puts z ahead of x and y, which were never asked for by name. The second use
    // replaces 4 by 5 and leaves the order alone.
    given.GetOrAddMember(L"z") = 4;
    given.GetOrAddMember(L"z") = 5;
    EXPECT_EQ(Written(given), L"{\"z\":5,\"x\":1,\"y\":2}");
}

TEST(JsonValue, LookupsNeverAdd)
{
    JsonValue value;
    value.GetOrAddMember(L"Name") = L"x";
    value.GetOrAddMember(L"list").Append(JsonValue(1));

    EXPECT_TRUE(value.GetMember(L"name").IsInvalid()); // names are case-sensitive
    // The list holds one element, so index 1 is the first one past its end.
    EXPECT_TRUE(value.GetMember(L"list").GetAt(1).IsInvalid());
    EXPECT_TRUE(JsonValue(3).GetAt(0).IsInvalid());
    EXPECT_TRUE(JsonValue(3).GetMember(L"Name").IsInvalid());
    EXPECT_EQ(value.Size(), 2u);

    // Preset so that a failed lookup that wrote to its output would show.
    JsonValue out(L"untouched");
    EXPECT_FALSE(value.TryGetMember(L"missing", out));
    EXPECT_FALSE(value.GetMember(L"list").TryGetAt(5, out));
    EXPECT_EQ(Text(out.AsString()), L"untouched");
    EXPECT_TRUE(value.TryGetMember(L"Name", out));
    EXPECT_EQ(Text(out.AsString()), L"x");
    EXPECT_TRUE(value.GetMember(L"list").TryGetAt(0, out));
    EXPECT_EQ(out.AsInt(), 1);
}

TEST(JsonValue, CopiesAreDeepAndKeepTheMemberOrder)
{
    JsonValue original;
    original.GetOrAddMember(L"b").GetOrAddMember(L"inner") = 1;
    original.GetOrAddMember(L"a").Append(JsonValue(L"x"));
    JsonValue copy(original);
    // Changes the copy at both depths, inside a nested object and inside an array; any storage
    // shared with the original would show in the original's text.
    copy.GetOrAddMember(L"b").GetOrAddMember(L"inner") = 2;
    copy.GetOrAddMember(L"a").Append(JsonValue(L"y"));

    EXPECT_EQ(Written(original), L"{\"b\":{\"inner\":1},\"a\":[\"x\"]}");
    EXPECT_EQ(Written(copy), L"{\"b\":{\"inner\":2},\"a\":[\"x\",\"y\"]}");
    JsonValue assigned;
    assigned = original;
    EXPECT_EQ(Written(assigned), Written(original));
}

TEST(JsonValue, AValueMayTakeThePlaceOfItsOwnMember)
{
    JsonValue value;
    value.GetOrAddMember(L"a").GetOrAddMember(L"b") = 1;
    value = value.GetMember(L"a");
    EXPECT_EQ(Written(value), L"{\"b\":1}");

    JsonValue& child = value.GetOrAddMember(L"b");
    // The source lives inside the destination, so its content has to be taken out before the old
    // members are released.
    value = std::move(child);
    EXPECT_EQ(value.AsInt(), 1);

    JsonValue list;
    list.Append(JsonValue(1));
    // Appends the list as it was before the call: [1] becomes [1,[1]], with a copy inside and no
    // cycle.
    list.Append(list);
    EXPECT_EQ(Written(list), L"[1,[1]]");

    JsonValue moved(std::move(list));
    EXPECT_EQ(list.GetType(), JsonType::Null); // NOLINT: a moved-from value is null
    EXPECT_EQ(moved.Size(), 2u);
}

TEST(JsonValue, AppendTurnsAValueIntoAnArray)
{
    JsonValue value(L"text");
    value.Append(JsonValue(true));
    EXPECT_EQ(value.GetType(), JsonType::Array);
    EXPECT_EQ(Written(value), L"[true]");
}

TEST(JsonValue, ClearAndMakeEmptyResetTheValue)
{
    JsonValue value;
    value.GetOrAddMember(L"a") = 1;
    // A cleared value is null, not undefined, so its code is VT_NULL and not VT_EMPTY.
    value.Clear();
    EXPECT_EQ(value.GetType(), JsonType::Null);
    EXPECT_EQ(value.GetVariantType(), VT_NULL);
    EXPECT_EQ(value.Size(), 0u);

    value.MakeEmptyArray();
    EXPECT_EQ(Written(value), L"[]");
    value.MakeEmptyObject();
    EXPECT_EQ(Written(value), L"{}");
    value.MakeEmptyString();
    EXPECT_EQ(Written(value), L"\"\"");
}
} // namespace
