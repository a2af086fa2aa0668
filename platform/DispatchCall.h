#pragma once
// Calls on an automation object by member name, for controls whose interfaces
// we have no headers for (or prefer not to bind to): the name is looked up with
// GetIDsOfNames on every call, so a member the object lacks is an error code,
// never a crash.
//
//   Variant address = Variant::Text(L"https://...");
//   HRESULT hr = CallByName(control, L"Navigate", {&address});   // arguments in declared order
//   hr = PutByName(control, L"Silent", Variant::Bool(true));
#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <initializer_list>

// Owns one VARIANT; whatever it holds (a string, an interface) is given back by VariantClear.
class Variant
{
  public:
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : m_value(other.m_value) { VariantInit(&other.m_value); }

    [[nodiscard]] static Variant Text(const wchar_t* text)
    {
        Variant made;
        made.m_value.vt = VT_BSTR;
        made.m_value.bstrVal = SysAllocString(text);
        return made;
    }
    [[nodiscard]] static Variant Bool(bool value)
    {
        Variant made;
        made.m_value.vt = VT_BOOL;
        made.m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return made;
    }
    [[nodiscard]] static Variant Long(LONG value)
    {
        Variant made;
        made.m_value.vt = VT_I4;
        made.m_value.lVal = value;
        return made;
    }

    [[nodiscard]] VARIANT* Get() { return &m_value; }
    [[nodiscard]] const VARIANT& Value() const { return m_value; }

  private:
    VARIANT m_value;
};

// A method call; arguments in the member's declared order (an empty Variant is
// an omitted optional one). result may be null.
[[nodiscard]] HRESULT CallByName(IDispatch* object, const wchar_t* name, std::initializer_list<Variant*> arguments,
                                 Variant* result = nullptr);
// A property put: object.name = value.
[[nodiscard]] HRESULT PutByName(IDispatch* object, const wchar_t* name, Variant value);
