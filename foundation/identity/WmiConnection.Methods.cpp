/*
 * Runs WMI class methods and reduces each outcome to a one-byte code. The three public calls
 * differ only in the variant and type they prepare; RunMethod does the work for all of them. It
 * fetches the class, reads the method's signature from it, fills an instance of the in-parameters
 * when there is a value, and executes the method on the object path. If the class cannot be
 * fetched, it reconnects once through Disconnect and Connect before giving up.
 */
#include "foundation/identity/WmiConnection.h"

#include "platform/Bstr.h"
#include "platform/ComPointer.h"

#include <oleauto.h>
#include <wbemidl.h>

#include <new>

namespace
{
// An integer goes in as VT_I4 with type 0, so the property keeps its own CIM
// type; WMI refuses VT_INT, and a type argument that is no CIM type.
constexpr CIMTYPE kIntegerPutType = 0;

// The class lookup after a reconnect failed: which way it failed.
unsigned char LookupFailure(HRESULT result)
{
    using namespace WmiMethodResult;
    switch (static_cast<unsigned int>(result))
    {
    case WBEM_E_TRANSPORT_FAILURE:
        return kTransportFailure;
    case WBEM_E_SHUTTING_DOWN:
        return kShuttingDown;
    case WBEM_E_OUT_OF_MEMORY:
        return kOutOfMemory;
    case WBEM_E_NOT_FOUND:
        return kNotFound;
    case WBEM_E_INVALID_OBJECT_PATH:
        return kInvalidObjectPath;
    case WBEM_E_INVALID_PARAMETER:
        return kInvalidParameter;
    case WBEM_E_INVALID_CLASS:
        return kInvalidClass;
    case WBEM_E_FAILED:
        return kFailed;
    case WBEM_E_ACCESS_DENIED:
        return kAccessDenied;
    // A lookup that succeeded but returned no object also ends here, because RunMethod passes its
    // success code on.
    default:
        return kNoConnection;
    }
}

// Owns the variant's contents.
struct Variant
{
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};
} // namespace

unsigned char CWmiConnection::ExecMethodText(const CString& classPath, const CString& objectPath, const CString& method,
                                             const CString& parameterName, const CString& value, WmiRow* out)
{
    // Setting the type to VT_BSTR makes the destructor free the string, after RunMethod has
    // returned.
    Variant text;
    V_VT(&text.value) = VT_BSTR;
    V_BSTR(&text.value) = SysAllocString(value.GetString());
    return RunMethod(classPath, objectPath, method, parameterName, &text.value, CIM_STRING, out);
}

unsigned char CWmiConnection::ExecMethodInt(const CString& classPath, const CString& objectPath, const CString& method,
                                            const CString& parameterName, int value, WmiRow* out)
{
    Variant number;
    V_VT(&number.value) = VT_I4;
    V_I4(&number.value) = value;
    return RunMethod(classPath, objectPath, method, parameterName, &number.value, kIntegerPutType, out);
}

unsigned char CWmiConnection::ExecMethod(const CString& classPath, const CString& objectPath, const CString& method,
                                         WmiRow* out)
{
    // The null value tells RunMethod that there is no parameter; the empty name and the type 0 are
    // then not used.
    return RunMethod(classPath, objectPath, method, CString(), nullptr, 0, out);
}

unsigned char CWmiConnection::RunMethod(const CString& classPath, const CString& objectPath, const CString& method,
                                        const CString& parameterName, VARIANT* value, long type, WmiRow* out)
{
    using namespace WmiMethodResult;
    try
    {
        const Bstr className(classPath.GetString());
        ComPointer<IWbemClassObject> classObject;
        // With no services pointer the lookup counts as a transport failure, so a connection that
        // failed earlier gets a new attempt here. Query, in contrast, returns false at once while
        // unconnected.
        HRESULT result = m_services ? m_services->GetObject(className.Get(), 0, nullptr, classObject.Receive(), nullptr)
                                    : static_cast<HRESULT>(WBEM_E_TRANSPORT_FAILURE);
        if (FAILED(result))
        {
            // A broken connection (a restarted service) is made once more.
            Disconnect();
            Connect();
            if (!m_connected)
                return kNoConnection;
            result = m_services->GetObject(className.Get(), 0, nullptr, classObject.Receive(), nullptr);
            if (FAILED(result) || !classObject)
                return LookupFailure(result);
        }

        ComPointer<IWbemClassObject> inSignature;
        ComPointer<IWbemClassObject> outSignature;
        // The in-signature is requested even without a value, because its presence is what shows
        // that the method expects parameters.
        result = classObject->GetMethod(method.GetString(), 0, inSignature.Receive(),
                                        value ? outSignature.Receive() : nullptr);
        classObject.Reset();
        // A value for a method that takes no in-parameters ends here too: there is no signature to
        // create an instance from.
        if (FAILED(result) || (value && !inSignature))
            return kCallFailed;
        if (!value && inSignature)
            return kHasInParameters;

        ComPointer<IWbemClassObject> inParameters;
        if (value)
        {
            // The signature is only a class definition; the value has to go into an instance
            // spawned from it.
            result = inSignature->SpawnInstance(0, inParameters.Receive());
            if (SUCCEEDED(result))
                result = inParameters->Put(parameterName.GetString(), 0, value, type);
            // A value of the wrong type shares its code with a missing connection, so 244 alone
            // does not prove that the connection is down.
            if (FAILED(result))
                return result == static_cast<HRESULT>(WBEM_E_TYPE_MISMATCH) ? kNoConnection : kParameterNotPut;
        }

        const Bstr objectName(objectPath.GetString());
        const Bstr methodName(method.GetString());
        ComPointer<IWbemClassObject> outParameters;
        result = m_services->ExecMethod(objectName.Get(), methodName.Get(), 0, nullptr, inParameters.Get(),
                                        outParameters.Receive(), nullptr);
        if (FAILED(result))
            return kCallFailed;
        // Without out-parameters the caller's row keeps its earlier contents, although the answer
        // is still 0.
        if (out && outParameters)
            *out = MakeRow(outParameters.Get());
        return kExecuted;
    }
    catch (const std::bad_alloc&)
    {
        return kCallFailed;
    }
}
