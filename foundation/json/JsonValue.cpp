/*
 * Keeps a JSON value as four parts that must agree: a VT_* code, a JSON type, a payload and the
 * order of member names. Scalar and container setters go through Clear and then fill in code, type
 * and payload, so no stale names or data survive a change of type. Scalar reads go by the
 * alternative the payload holds and fall back to zero, false or empty text. Containers sit behind
 * unique_ptr, so copies are deep and made by hand in CopyFrom. Because an argument may live inside
 * the value being changed, it is copied or moved out before the old payload is freed.
 */
#include "foundation/json/JsonValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// AsDouble needs this because the payload holds signed and unsigned integers alike as long long;
// only the code tells them apart.
bool IsUnsignedCode(VARTYPE code)
{
    return code == VT_UI1 || code == VT_UI2 || code == VT_UI4 || code == VT_UI8;
}

// The invalid value that lookups hand out for a missing member or element.
const JsonValue& InvalidValue()
{
    // One shared object serves every miss, so TryGetMember and TryGetAt recognise a miss by its
    // address. A stored element that is itself undefined has another address and counts as found.
    static const JsonValue invalid(JsonType::Undefined);
    return invalid;
}

// double -> integer without undefined behaviour for values outside the range.
template <typename Integer> Integer ClampReal(double number)
{
    // NaN compares false with both limits and would reach the cast below, which is undefined for
    // it.
    if (std::isnan(number))
        return 0;
    constexpr auto kLow = std::numeric_limits<Integer>::min();
    constexpr auto kHigh = std::numeric_limits<Integer>::max();
    if (number <= static_cast<double>(kLow))
        return kLow;
    // The largest long long is not exact as a double and rounds up to 9223372036854775808.0.
    // Comparing with >= catches that very value, which the cast could not hold; the next smaller
    // double fits.
    if (number >= static_cast<double>(kHigh))
        return kHigh;
    // Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
    return static_cast<Integer>(number);
}
} // namespace

JsonValue::JsonValue() = default;

JsonValue::JsonValue(JsonType type)
{
    switch (type)
    {
    // The member initialisers already describe null, so there is nothing to set.
    case JsonType::Null:
        break;
    case JsonType::String:
        MakeEmptyString();
        break;
    case JsonType::Number:
        SetInteger(VT_I4, 0);
        break;
    case JsonType::Boolean:
        *this = false;
        break;
    case JsonType::Object:
        MakeEmptyObject();
        break;
    case JsonType::Array:
        MakeEmptyArray();
        break;
    // Undefined keeps an empty payload under VT_EMPTY, which sets it apart from null with its
    // VT_NULL.
    default:
        m_code = VT_EMPTY;
        m_type = type;
        break;
    }
}

JsonValue::JsonValue(const KvString& text)
{
    *this = text;
}

JsonValue::JsonValue(const wchar_t* text)
{
    *this = text;
}

JsonValue::JsonValue(signed char number)
{
    *this = number;
}

JsonValue::JsonValue(unsigned char number)
{
    *this = number;
}

JsonValue::JsonValue(short number)
{
    *this = number;
}

JsonValue::JsonValue(unsigned short number)
{
    *this = number;
}

JsonValue::JsonValue(int number)
{
    *this = number;
}

JsonValue::JsonValue(unsigned int number)
{
    *this = number;
}

JsonValue::JsonValue(long number)
{
    *this = number;
}

JsonValue::JsonValue(unsigned long number)
{
    *this = number;
}

JsonValue::JsonValue(long long number)
{
    *this = number;
}

JsonValue::JsonValue(unsigned long long number)
{
    *this = number;
}

JsonValue::JsonValue(float number)
{
    *this = number;
}

JsonValue::JsonValue(double number)
{
    *this = number;
}

JsonValue::JsonValue(bool flag)
{
    *this = flag;
}

JsonValue::JsonValue(const ObjectMap& members)
{
    *this = members;
}

JsonValue::JsonValue(const ArrayVector& elements)
{
    *this = elements;
}

JsonValue::JsonValue(const JsonValue& source)
{
    CopyFrom(source);
}

// A moved-from value is null, never an object without its map.
JsonValue::JsonValue(JsonValue&& source) noexcept
    : m_code(source.m_code), m_type(source.m_type), m_payload(std::move(source.m_payload)),
      m_memberOrder(std::move(source.m_memberOrder))
{
    // Moving a variant keeps its alternative, so the source would still hold a unique_ptr, now
    // null, and CopyFrom would dereference it. Resetting all four parts makes the source an
    // ordinary null value.
    source.m_code = VT_NULL;
    source.m_type = JsonType::Null;
    source.m_payload = std::monostate();
    source.m_memberOrder.clear();
}

JsonValue::~JsonValue() = default;

JsonValue& JsonValue::operator=(const JsonValue& source)
{
    // The copy is the step that can throw, and it is finished before this value is touched; a
    // failure leaves the old content whole.
    if (this != &source)
    {
        // Copy first: source may live inside this value's own payload.
        JsonValue copy(source);
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& source) noexcept
{
    if (this != &source)
    {
        // Taken out first: source may be a member of this value, freed below.
        JsonValue taken(std::move(source));
        m_code = taken.m_code;
        m_type = taken.m_type;
        // Frees the old payload with everything nested in it. In an assignment such as doc =
        // std::move(child of doc), the source object itself goes away here.
        m_payload = std::move(taken.m_payload);
        m_memberOrder = std::move(taken.m_memberOrder);
    }
    return *this;
}

JsonValue& JsonValue::operator=(const KvString& text)
{
    KvString keep(text); // text may be this value's own string
    Clear();
    m_code = VT_BSTR;
    m_type = JsonType::String;
    m_payload = std::move(keep);
    return *this;
}

JsonValue& JsonValue::operator=(const wchar_t* text)
{
    return *this = KvString(text);
}

JsonValue& JsonValue::operator=(signed char number)
{
    SetInteger(VT_I1, number);
    return *this;
}

JsonValue& JsonValue::operator=(unsigned char number)
{
    SetInteger(VT_UI1, number);
    return *this;
}

JsonValue& JsonValue::operator=(short number)
{
    SetInteger(VT_I2, number);
    return *this;
}

JsonValue& JsonValue::operator=(unsigned short number)
{
    SetInteger(VT_UI2, number);
    return *this;
}

JsonValue& JsonValue::operator=(int number)
{
    SetInteger(VT_I4, number);
    return *this;
}

JsonValue& JsonValue::operator=(unsigned int number)
{
    SetInteger(VT_UI4, number);
    return *this;
}

// long and unsigned long are the 32-bit LONG and DWORD of the platform.
JsonValue& JsonValue::operator=(long number)
{
    SetInteger(VT_I4, number);
    return *this;
}

JsonValue& JsonValue::operator=(unsigned long number)
{
    SetInteger(VT_UI4, number);
    return *this;
}

JsonValue& JsonValue::operator=(long long number)
{
    SetInteger(VT_I8, number);
    return *this;
}

JsonValue& JsonValue::operator=(unsigned long long number)
{
    // Stores the bit pattern: the largest value, 18446744073709551615, is held as -1. AsUInt64 and
    // AsDouble undo this.
    SetInteger(VT_UI8, static_cast<long long>(number));
    return *this;
}

JsonValue& JsonValue::operator=(float number)
{
    SetReal(VT_R4, number);
    return *this;
}

JsonValue& JsonValue::operator=(double number)
{
    SetReal(VT_R8, number);
    return *this;
}

JsonValue& JsonValue::operator=(bool flag)
{
    Clear();
    m_code = VT_BOOL;
    m_type = JsonType::Boolean;
    m_payload = flag;
    return *this;
}

JsonValue& JsonValue::operator=(const ObjectMap& members)
{
    // Copied before Clear because members may be this value's own map, as returned by
    // GetObjectMap.
    auto copy = std::make_unique<ObjectMap>(members);
    Clear();
    m_code = VT_DISPATCH;
    m_type = JsonType::Object;
    // The name order stays empty after a map is given whole. The writer then uses name order, and
    // GetOrAddMember starts recording from the next name used.
    m_payload = std::move(copy);
    return *this;
}

JsonValue& JsonValue::operator=(const ArrayVector& elements)
{
    // Copied before Clear, since elements may be the vector this value owns.
    auto copy = std::make_unique<ArrayVector>(elements);
    Clear();
    m_code = VT_ARRAY;
    m_type = JsonType::Array;
    m_payload = std::move(copy);
    return *this;
}

void JsonValue::SetDate(DATE date)
{
    SetReal(VT_DATE, date);
}

// bits is the number widened to 64 bits: sign-extended from signed types, zero-extended from
// narrower unsigned ones. Code and number must match, as the code alone decides how the bits are
// read.
void JsonValue::SetInteger(VARTYPE code, long long bits)
{
    Clear();
    m_code = code;
    m_type = JsonType::Number;
    m_payload = bits;
}

void JsonValue::SetReal(VARTYPE code, double number)
{
    Clear();
    // Forces a real code onto a real payload: SetReal(VT_I4, 2.5) is kept as VT_R8, so the writer
    // does not send 2.5 down its integer path.
    m_code = (code == VT_R4 || code == VT_DATE || code == VT_DECIMAL) ? code : static_cast<VARTYPE>(VT_R8);
    m_type = JsonType::Number;
    m_payload = number;
}

// Meant for a freshly constructed target, as in the copy constructor: an empty source payload
// matches no branch and leaves m_payload as it was. The payload cannot be copied whole because
// unique_ptr is not copyable. Copying a map or vector copies each nested value, one recursion per
// level.
void JsonValue::CopyFrom(const JsonValue& source)
{
    m_code = source.m_code;
    m_type = source.m_type;
    m_memberOrder = source.m_memberOrder;
    if (const auto* members = std::get_if<std::unique_ptr<ObjectMap>>(&source.m_payload))
        m_payload = std::make_unique<ObjectMap>(**members);
    else if (const auto* elements = std::get_if<std::unique_ptr<ArrayVector>>(&source.m_payload))
        m_payload = std::make_unique<ArrayVector>(**elements);
    else if (const auto* integer = std::get_if<long long>(&source.m_payload))
        m_payload = *integer;
    else if (const auto* real = std::get_if<double>(&source.m_payload))
        m_payload = *real;
    else if (const auto* flag = std::get_if<bool>(&source.m_payload))
        m_payload = *flag;
    else if (const auto* text = std::get_if<KvString>(&source.m_payload))
        m_payload = *text;
}

// An unsigned 64-bit value above the signed range comes back with the same bits, so
// 18446744073709551615 gives -1. Reals are clamped, and text is not parsed: "12" gives 0.
long long JsonValue::AsInt64() const
{
    if (const auto* integer = std::get_if<long long>(&m_payload))
        return *integer;
    if (const auto* real = std::get_if<double>(&m_payload))
        return ClampReal<long long>(*real);
    if (const auto* flag = std::get_if<bool>(&m_payload))
        return *flag ? 1 : 0;
    return 0;
}

// Reals are clamped to the unsigned range directly, so -3.0 gives 0 and 1e19 is kept. Integers
// pass with their bits unchanged, so -3 gives 18446744073709551613.
unsigned long long JsonValue::AsUInt64() const
{
    if (const auto* real = std::get_if<double>(&m_payload))
        return ClampReal<unsigned long long>(*real);
    return static_cast<unsigned long long>(AsInt64());
}

int JsonValue::AsInt() const
{
    // Keeps the low 32 bits instead of clamping: 4294967297 gives 1.
    return static_cast<int>(AsInt64());
}

double JsonValue::AsDouble() const
{
    // The code decides how the bits are read: -1 under VT_UI8 gives about 1.8e19, under VT_I8 it
    // gives -1.0.
    if (const auto* integer = std::get_if<long long>(&m_payload))
        return IsUnsignedCode(m_code) ? static_cast<double>(static_cast<unsigned long long>(*integer))
                                      : static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&m_payload))
        return *real;
    if (const auto* flag = std::get_if<bool>(&m_payload))
        return *flag ? 1.0 : 0.0;
    return 0.0;
}

bool JsonValue::AsBool() const
{
    if (const auto* flag = std::get_if<bool>(&m_payload))
        return *flag;
    // Numbers go through the truncating integer read, so 0.5 is false and 1.5 is true. Text is
    // false, even "true".
    return AsInt64() != 0;
}

KvString JsonValue::AsString() const
{
    const KvString* text = GetText();
    return text ? *text : KvString();
}

size_t JsonValue::Size() const
{
    // Undefined members created by GetOrAddMember are counted too, although the writer leaves them
    // out.
    if (const ObjectMap* members = GetObjectMap())
        return members->size();
    if (const ArrayVector* elements = GetArrayVector())
        return elements->size();
    return 0;
}

// The reference stays good while other members are added, as map nodes do not move. It ends when
// this value is cleared or assigned.
JsonValue& JsonValue::GetOrAddMember(const KvString& name)
{
    if (m_type != JsonType::Object || !GetObjectMap())
    {
        KvString keep(name); // name may be text inside this value
        MakeEmptyObject();
        // Recurses once only, since the value is now an object and the test above fails.
        return GetOrAddMember(keep);
    }
    ObjectMap& members = *std::get<std::unique_ptr<ObjectMap>>(m_payload);
    // An existing member is left as it is; a new one starts undefined and stays invisible to the
    // writer until the caller assigns to it.
    auto [member, added] = members.try_emplace(name, JsonType::Undefined);
    // Only the first use counts for the order, so a name is kept once: a value
    // whose member is set again and again must not grow. The order covers every
    // member unless the map was given whole; only then is it searched.
    if (added || (m_memberOrder.size() < members.size() &&
                  std::find_if(m_memberOrder.begin(), m_memberOrder.end(), [&](const KvString& used) {
                      // Two names are the same when neither sorts before the other, which is the
                      // map's own test for equal keys.
                      return !JsonNameLess()(used, name) && !JsonNameLess()(name, used);
                  }) == m_memberOrder.end()))
        m_memberOrder.push_back(member->first);
    return member->second;
}

const JsonValue& JsonValue::GetMember(const KvString& name) const
{
    if (const ObjectMap* members = GetObjectMap())
    {
        auto found = members->find(name);
        if (found != members->end())
            return found->second;
    }
    return InvalidValue();
}

bool JsonValue::TryGetMember(const KvString& name, JsonValue& out) const
{
    const JsonValue& member = GetMember(name);
    // A miss leaves out unchanged.
    if (&member == &InvalidValue())
        return false;
    out = member;
    return true;
}

const JsonValue& JsonValue::GetAt(size_t index) const
{
    const ArrayVector* elements = GetArrayVector();
    if (elements && index < elements->size())
        return (*elements)[index];
    return InvalidValue();
}

bool JsonValue::TryGetAt(size_t index, JsonValue& out) const
{
    const JsonValue& element = GetAt(index);
    if (&element == &InvalidValue())
        return false;
    out = element;
    return true;
}

// The returned reference lasts only until the next Append, because the vector may move its
// elements when it grows.
JsonValue& JsonValue::Append(const JsonValue& element)
{
    JsonValue copy(element); // element may live inside this value
    if (m_type != JsonType::Array || !GetArrayVector())
        MakeEmptyArray();
    ArrayVector& elements = *std::get<std::unique_ptr<ArrayVector>>(m_payload);
    elements.push_back(std::move(copy));
    return elements.back();
}

const JsonValue::ObjectMap* JsonValue::GetObjectMap() const
{
    const auto* members = std::get_if<std::unique_ptr<ObjectMap>>(&m_payload);
    return members ? members->get() : nullptr;
}

const JsonValue::ArrayVector* JsonValue::GetArrayVector() const
{
    const auto* elements = std::get_if<std::unique_ptr<ArrayVector>>(&m_payload);
    return elements ? elements->get() : nullptr;
}

const KvString* JsonValue::GetText() const
{
    return std::get_if<KvString>(&m_payload);
}

void JsonValue::Clear()
{
    // Destroys nested values recursively, one level of calls per nesting depth.
    m_payload = std::monostate();
    m_memberOrder.clear();
    m_code = VT_NULL;
    m_type = JsonType::Null;
}

void JsonValue::MakeEmptyObject()
{
    Clear();
    // VT_DISPATCH is only a tag for objects; no COM interface is held. ToVariant refuses it.
    m_code = VT_DISPATCH;
    m_type = JsonType::Object;
    m_payload = std::make_unique<ObjectMap>();
}

void JsonValue::MakeEmptyArray()
{
    Clear();
    // VT_ARRAY is likewise a bare tag without a SAFEARRAY behind it.
    m_code = VT_ARRAY;
    m_type = JsonType::Array;
    m_payload = std::make_unique<ArrayVector>();
}

void JsonValue::MakeEmptyString()
{
    *this = KvString();
}
