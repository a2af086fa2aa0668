// Exchange of JsonValue with COM automation VARIANT and DECIMAL values.
#include "foundation/json/JsonValue.h"

#include <oleauto.h>

namespace
{
// A DECIMAL carries up to 28 or 29 significant digits and a double about 15 to 17, so long
// decimals are rounded here and the lost digits cannot be had back through ToVariant.
double DecimalToDouble(const DECIMAL& number)
{
    // A DECIMAL the platform cannot convert counts as 0.
    DECIMAL copy = number; // the platform's declaration takes it writable
    double converted = 0;
    if (FAILED(VarR8FromDec(&copy, &converted)))
        converted = 0;
    return converted;
}

// A 32-bit integer into a VARIANT as the COM support library's assignment
// does it: an output already holding a boolean or an error code keeps its type.
void StoreLong(VARIANT& variant, LONG number)
{
    // Booleans and error codes own no memory, so both early returns may skip VariantClear. The
    // number 5 gives VARIANT_TRUE in a VT_BOOL output and lVal 5 under VT_I4 in an empty one.
    if (variant.vt == VT_BOOL)
    {
        variant.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    }
    if (variant.vt == VT_ERROR)
    {
        variant.scode = number;
        return;
    }
    // Whatever the output held, such as a BSTR or an interface pointer, must be released before
    // its type tag is overwritten, or it would leak.
    VariantClear(&variant);
    variant.vt = VT_I4;
    variant.lVal = number;
}
} // namespace

JsonValue::JsonValue(const DECIMAL& number)
{
    *this = number;
}

JsonValue::JsonValue(const VARIANT& variant)
{
    *this = variant;
}

JsonValue& JsonValue::operator=(const DECIMAL& number)
{
    SetReal(VT_DECIMAL, DecimalToDouble(number));
    return *this;
}

// The type tag is matched whole, so a tag with VT_BYREF or VT_ARRAY added meets no case and ends
// in the default branch. The previous value is replaced on every path.
JsonValue& JsonValue::operator=(const VARIANT& variant)
{
    switch (variant.vt)
    {
    case VT_I2:
        SetInteger(VT_I2, variant.iVal);
        break;
    case VT_I4:
        SetInteger(VT_I4, variant.lVal);
        break;
    case VT_R4:
        SetReal(VT_R4, variant.fltVal);
        break;
    case VT_R8:
        SetReal(VT_R8, variant.dblVal);
        break;
    // The date keeps its own code beside the double, which is how the writer knows to write text
    // instead of a number.
    case VT_DATE:
        SetReal(VT_DATE, variant.date);
        break;
    // A null BSTR is a valid empty string in automation. The length comes from the BSTR itself,
    // not from a search for the terminator.
    case VT_BSTR:
        *this = KvString(variant.bstrVal ? variant.bstrVal : L"", variant.bstrVal ? SysStringLen(variant.bstrVal) : 0);
        break;
    // Any nonzero boolVal counts as true, not only VARIANT_TRUE, which is -1.
    case VT_BOOL:
        *this = variant.boolVal != 0;
        break;
    case VT_DECIMAL:
        *this = variant.decVal;
        break;
    case VT_I1:
        // cVal is a plain char, whose signedness is a compiler setting; the cast makes the byte
        // 0xFF read as -1 in either case.
        SetInteger(VT_I1, static_cast<signed char>(variant.cVal));
        break;
    case VT_UI1:
        SetInteger(VT_UI1, variant.bVal);
        break;
    case VT_UI2:
        SetInteger(VT_UI2, variant.uiVal);
        break;
    case VT_UI4:
        SetInteger(VT_UI4, variant.ulVal);
        break;
    case VT_I8:
        SetInteger(VT_I8, variant.llVal);
        break;
    case VT_UI8:
        // The 64 bits are kept as they are: 18446744073709551615 is held as -1, and the VT_UI8
        // code tells readers to take it as unsigned again.
        SetInteger(VT_UI8, static_cast<long long>(variant.ullVal));
        break;
    default:
        // Empty, null, currency, interfaces, error codes, the machine-width
        // integers, arrays and references have no JSON form here.
        Clear();
        break;
    }
    return *this;
}

// The output must be an initialised VARIANT, because its old content is examined or released
// before the new one goes in.
bool JsonValue::ToVariant(VARIANT& variant) const
{
    const auto bits = [this] {
        const long long* integer = std::get_if<long long>(&m_payload);
        if (integer)
            return *integer;
        const double* real = std::get_if<double>(&m_payload);
        return real ? static_cast<long long>(*real) : 0LL;
    };
    const auto real = [this] {
        const double* number = std::get_if<double>(&m_payload);
        return number ? *number : static_cast<double>(AsInt64());
    };
    switch (m_code)
    {
    // JSON null leaves as VT_EMPTY, not VT_NULL; operator= turns either of them back into null.
    case VT_NULL:
        VariantClear(&variant);
        variant.vt = VT_EMPTY;
        return true;
    case VT_I2:
        VariantClear(&variant);
        variant.vt = VT_I2;
        variant.iVal = static_cast<SHORT>(bits());
        return true;
    case VT_I4:
        StoreLong(variant, static_cast<LONG>(bits()));
        return true;
    case VT_R4:
        VariantClear(&variant);
        variant.vt = VT_R4;
        // The payload is still a full double under VT_R4, so this cast is where the precision
        // drops to 32 bits.
        variant.fltVal = static_cast<float>(real());
        return true;
    case VT_R8:
    case VT_DATE:
        VariantClear(&variant);
        variant.vt = VT_R8;
        variant.dblVal = real();
        return true;
    case VT_BSTR: {
        const KvString* text = GetText();
        // The copy is allocated before the output is cleared, so a failed allocation returns false
        // with the caller's VARIANT unchanged.
        BSTR copy = SysAllocString(text ? text->GetString() : L"");
        if (!copy)
            return false;
        VariantClear(&variant);
        variant.vt = VT_BSTR;
        variant.bstrVal = copy;
        return true;
    }
    case VT_BOOL:
        VariantClear(&variant);
        variant.vt = VT_BOOL;
        variant.boolVal = AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case VT_DECIMAL: {
        // The conversion's status is not looked at: a double out of the
        // DECIMAL range gives a zero DECIMAL.
        DECIMAL number{};
        if (FAILED(VarDecFromR8(real(), &number)))
            number = DECIMAL{};
        VariantClear(&variant);
        variant.decVal = number;
        // The DECIMAL overlays the whole VARIANT, and its reserved first word lies on vt. The tag
        // must therefore be set after decVal, or the copy would wipe it out.
        variant.vt = VT_DECIMAL;
        return true;
    }
    case VT_I1:
        VariantClear(&variant);
        variant.vt = VT_I1;
        variant.cVal = static_cast<CHAR>(bits());
        return true;
    case VT_UI1:
        VariantClear(&variant);
        variant.vt = VT_UI1;
        variant.bVal = static_cast<BYTE>(bits());
        return true;
    case VT_UI2:
        VariantClear(&variant);
        variant.vt = VT_UI2;
        variant.uiVal = static_cast<USHORT>(bits());
        return true;
    case VT_UI4:
        VariantClear(&variant);
        variant.vt = VT_UI4;
        variant.ulVal = static_cast<ULONG>(bits());
        return true;
    case VT_I8:
        VariantClear(&variant);
        variant.vt = VT_I8;
        variant.llVal = bits();
        return true;
    case VT_UI8:
        VariantClear(&variant);
        variant.vt = VT_UI8;
        variant.ullVal = static_cast<ULONGLONG>(bits());
        return true;
    // Undefined values, whose code is VT_EMPTY, end here along with objects and arrays.
    default:
        return false;
    }
}
