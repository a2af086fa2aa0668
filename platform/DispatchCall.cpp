/*
 * Calls automation members by name in two steps: the name is turned into a DISPID, then Invoke
 * runs with that id. A failed lookup ends the call before Invoke, and its HRESULT goes back to the
 * caller unchanged.
 */
#include "platform/DispatchCall.h"

#include <vector>

namespace
{
HRESULT IdOfName(IDispatch* object, const wchar_t* name, DISPID& id)
{
    if (object == nullptr || name == nullptr)
        return E_POINTER;
    auto* names = const_cast<LPOLESTR>(name);
    return object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
}
} // namespace

HRESULT CallByName(IDispatch* object, const wchar_t* name, std::initializer_list<Variant*> arguments, Variant* result)
{
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = IdOfName(object, name, id);
    if (FAILED(found))
        return found;
    // IDispatch takes its arguments last first.
    std::vector<VARIANTARG> reversed;
    reversed.reserve(arguments.size());
    // Copies each VARIANT bitwise, so for {&a, &b} the array holds b, then a; every pointer in the
    // list must be non-null.
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
        reversed.push_back(*(*it)->Get());
    DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // The arguments are borrowed: the callee copies what it keeps, the Variants still own theirs.
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                          result != nullptr ? result->Get() : nullptr, nullptr, nullptr);
}

HRESULT PutByName(IDispatch* object, const wchar_t* name, Variant value)
{
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = IdOfName(object, name, id);
    if (FAILED(found))
        return found;
    // A property put passes its new value as an argument named DISPID_PROPERTYPUT, hence one
    // argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{value.Get(), &named, 1, 1};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr,
                          nullptr);
}
