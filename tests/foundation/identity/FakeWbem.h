/*
 * Answers WMI calls from public fields that a test fills in beforehand, and records what the
 * caller passed. One class plays every object of a method call: GetObject hands out the class,
 * GetMethod its signatures, SpawnInstance the instance, Put records an argument, and ExecMethod
 * hands out the out-parameters, which BeginEnumeration and Next then list. The fakes are linked by
 * plain pointers that own nothing, so the test must keep each linked object alive for as long as
 * the caller may use it.
 */
#pragma once
// Stand-ins of the WMI services and class objects for the method calls of
// CWmiConnection: each answers what the test sets and counts its references,
// so a test sees that every object handed out was released.
#include <oleauto.h>
#include <wbemidl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// A member the method calls never use.
#define ALTIVO_FAKE_UNSUPPORTED(name, ...)                                                                             \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override                                                               \
    {                                                                                                                  \
        return WBEM_E_NOT_SUPPORTED;                                                                                   \
    }

namespace TestSupport
{
// The count starts at 1 for the test itself, and Release only counts and never deletes, so a fake
// can live on the stack. One hand-out takes it to 2 and the matching release back to 1; more than
// 1 at the end is a leak, less is a release too many. The counter is a plain long, so calls must
// not come from several threads at once.
template <typename Interface> class FakeUnknown : public Interface
{
  public:
    // Refuses every interface, IUnknown included, and clears the result as COM requires on
    // failure.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_references); }
    // The test's own reference is the one left when all others are released.
    long References() const { return m_references; }

  private:
    long m_references = 1;
};

// Follows the COM rule for out-parameters: the receiver gets a reference of its own and must
// release it. Null passes through, so an unset field is handed out as a null object.
template <typename T> T* HandOut(T* object)
{
    if (object)
        object->AddRef();
    return object;
}

class FakeClassObject : public FakeUnknown<IWbemClassObject>
{
  public:
    // As a class: what GetMethod answers.
    HRESULT getMethodResult = S_OK;
    // Null stands for a method without in-parameters: GetMethod then still succeeds and hands out
    // null.
    FakeClassObject* inSignature = nullptr;
    FakeClassObject* outSignature = nullptr;
    // As an in-signature: the instance it spawns, and what a put on it answers.
    FakeClassObject* instance = nullptr;
    HRESULT putResult = S_OK;
    // These fields hold the latest Put only. putText and putInteger are each written for their own
    // variant type, so read putVariantType first: the other one may still hold the value of an
    // earlier Put.
    std::wstring putName;
    VARTYPE putVariantType = VT_EMPTY;
    CIMTYPE putType = 0;
    std::wstring putText;
    int putInteger = 0;
    // As out-parameters: the properties it lists (real values).
    std::vector<std::pair<std::wstring, double>> properties;

    // The method name is ignored. On failure neither out-pointer is written, so the caller must
    // have initialised its own; either pointer may be null when that signature isn't wanted.
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject** in, IWbemClassObject** out) override
    {
        if (FAILED(getMethodResult))
            return getMethodResult;
        if (in)
            *in = HandOut(inSignature);
        if (out)
            *out = HandOut(outSignature);
        return S_OK;
    }
    // Without an instance the caller receives both a null pointer and a failure code.
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject** made) override
    {
        *made = HandOut(instance);
        return instance ? S_OK : static_cast<HRESULT>(WBEM_E_FAILED);
    }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE type) override
    {
        // Everything is recorded before putResult is returned, so a test can also inspect a Put
        // that was refused.
        putName = name;
        putVariantType = V_VT(value);
        putType = type;
        // The text is copied out of the variant because the BSTR stays the caller's and may be
        // freed right after the call.
        if (V_VT(value) == VT_BSTR)
            putText = V_BSTR(value);
        else if (V_VT(value) == VT_I4)
            putInteger = V_I4(value);
        return putResult;
    }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG flags) override
    {
        // The listed properties count as non-system ones: a system-only enumeration starts at the
        // end, so its first Next finds nothing. Flags sharing no bit with WBEM_FLAG_SYSTEM_ONLY
        // start again at the first property.
        m_next = (flags & WBEM_FLAG_SYSTEM_ONLY) ? properties.size() : 0;
        return S_OK;
    }
    // Delivers one property per call; name and value must not be null, while type and flavor are
    // left unwritten. The name is a new BSTR that the caller has to free.
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR* name, VARIANT* value, CIMTYPE*, LONG*) override
    {
        // WBEM_S_NO_MORE_DATA is a success code, so a caller's loop has to compare against it; a
        // FAILED test alone would never end. The position stays at the end, so further calls
        // answer the same.
        if (m_next >= properties.size())
            return WBEM_S_NO_MORE_DATA;
        *name = SysAllocString(properties[m_next].first.c_str());
        V_VT(value) = VT_R8;
        V_R8(value) = properties[m_next].second;
        ++m_next;
        return WBEM_S_NO_ERROR;
    }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return S_OK; }

    // The interface's methods are pure virtual, so each needs a body before the fake can be
    // instantiated. An unexpected call fails and leaves its out-parameters untouched.
    ALTIVO_FAKE_UNSUPPORTED(GetQualifierSet, IWbemQualifierSet**)
    ALTIVO_FAKE_UNSUPPORTED(Get, LPCWSTR, LONG, VARIANT*, CIMTYPE*, LONG*)
    ALTIVO_FAKE_UNSUPPORTED(Delete, LPCWSTR)
    ALTIVO_FAKE_UNSUPPORTED(GetNames, LPCWSTR, LONG, VARIANT*, SAFEARRAY**)
    ALTIVO_FAKE_UNSUPPORTED(GetPropertyQualifierSet, LPCWSTR, IWbemQualifierSet**)
    ALTIVO_FAKE_UNSUPPORTED(Clone, IWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(GetObjectText, LONG, BSTR*)
    ALTIVO_FAKE_UNSUPPORTED(SpawnDerivedClass, LONG, IWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(CompareTo, LONG, IWbemClassObject*)
    ALTIVO_FAKE_UNSUPPORTED(GetPropertyOrigin, LPCWSTR, BSTR*)
    ALTIVO_FAKE_UNSUPPORTED(InheritsFrom, LPCWSTR)
    ALTIVO_FAKE_UNSUPPORTED(PutMethod, LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
    ALTIVO_FAKE_UNSUPPORTED(DeleteMethod, LPCWSTR)
    ALTIVO_FAKE_UNSUPPORTED(BeginMethodEnumeration, LONG)
    ALTIVO_FAKE_UNSUPPORTED(NextMethod, LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(EndMethodEnumeration)
    ALTIVO_FAKE_UNSUPPORTED(GetMethodQualifierSet, LPCWSTR, IWbemQualifierSet**)
    ALTIVO_FAKE_UNSUPPORTED(GetMethodOrigin, LPCWSTR, BSTR*)

  private:
    size_t m_next = 0;
};

// Stands at the start of the chain: it hands out the class object and later the out-parameters,
// whatever class path or method name it is asked for.
class FakeServices : public FakeUnknown<IWbemServices>
{
  public:
    // The class lookups answer these in turn, the last one from then on.
    std::vector<HRESULT> getObjectResults{S_OK};
    FakeClassObject* classObject = nullptr;
    HRESULT execResult = S_OK;
    FakeClassObject* outParameters = nullptr;
    // Counts the lookups, failed ones included, and also selects the next entry of
    // getObjectResults.
    int lookups = 0;
    int executions = 0;
    // Kept for comparing addresses only: no reference is taken, so it must not be used once the
    // object is gone.
    IWbemClassObject* executedWith = nullptr;

    HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject** object,
                                        IWbemCallResult**) override
    {
        // With the results {failure, S_OK}, lookup 0 fails and lookups 1, 2 and later succeed,
        // which lets a test play a retry. The list must not be empty, as size() - 1 would wrap
        // round and the index would no longer be bounded.
        const HRESULT result =
            getObjectResults[std::min<size_t>(static_cast<size_t>(lookups), getObjectResults.size() - 1)];
        ++lookups;
        *object = SUCCEEDED(result) ? HandOut(classObject) : nullptr;
        return result;
    }
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject* in,
                                         IWbemClassObject** out, IWbemCallResult**) override
    {
        // Counted and recorded before the result is chosen, so a failed execution shows up too.
        ++executions;
        executedWith = in;
        if (FAILED(execResult))
            return execResult;
        // A caller that wants no out-parameters may pass null; a null outParameters still counts
        // as success.
        if (out)
            *out = HandOut(outParameters);
        return S_OK;
    }

    ALTIVO_FAKE_UNSUPPORTED(OpenNamespace, const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
    ALTIVO_FAKE_UNSUPPORTED(CancelAsyncCall, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(QueryObjectSink, LONG, IWbemObjectSink**)
    ALTIVO_FAKE_UNSUPPORTED(GetObjectAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(PutClass, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
    ALTIVO_FAKE_UNSUPPORTED(PutClassAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(DeleteClass, const BSTR, LONG, IWbemContext*, IWbemCallResult**)
    ALTIVO_FAKE_UNSUPPORTED(DeleteClassAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(CreateClassEnum, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(CreateClassEnumAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(PutInstance, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
    ALTIVO_FAKE_UNSUPPORTED(PutInstanceAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(DeleteInstance, const BSTR, LONG, IWbemContext*, IWbemCallResult**)
    ALTIVO_FAKE_UNSUPPORTED(DeleteInstanceAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(CreateInstanceEnum, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(CreateInstanceEnumAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(ExecQuery, const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(ExecQueryAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(ExecNotificationQuery, const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    ALTIVO_FAKE_UNSUPPORTED(ExecNotificationQueryAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    ALTIVO_FAKE_UNSUPPORTED(ExecMethodAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                            IWbemObjectSink*)
};
} // namespace TestSupport
