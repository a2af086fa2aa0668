/*
 * Plays an in-place ActiveX control for a container under test and keeps a text record of what the
 * container does to it. The factory's CreateInstance makes the control, DoVerb negotiates with the
 * container's site and makes the window, and InPlaceDeactivate takes both away again. The
 * connection point shares the control's reference count, and both hold a plain reference to the
 * factory, which therefore has to outlive them. An event travels the other way: the factory's
 * FireNewWindow3 sends a message to the control's window, whose procedure invokes the sink that
 * Advise stored.
 */
#include "tests/support/FakeActiveXControl.h"

#include <olectl.h>

#include <algorithm>
#include <string>

namespace TestSupport
{
namespace
{
constexpr wchar_t kWindowClass[] = L"AltivoFakeActiveXControl";
// Carries the address text as a pointer in lParam; the result is 1 when the sink cancelled the new
// window, otherwise 0.
constexpr UINT kFireNewWindow3 = WM_APP + 0x51;
// This id and the next two are the control's own choice: GetIDsOfNames hands them out and Invoke
// compares with the same constants, so they need only differ from one another.
constexpr DISPID kNavigate = 1;
constexpr DISPID kStop = 2;
constexpr DISPID kSilent = 3;
// Goes out to the sink, which tells events apart by this number, so it must stay the id that the
// event interface gives NewWindow3.
constexpr DISPID kNewWindow3 = 273;

std::wstring RectText(LPCRECT rect)
{
    return std::to_wstring(rect->left) + L"," + std::to_wstring(rect->top) + L"," + std::to_wstring(rect->right) +
           L"," + std::to_wstring(rect->bottom);
}

// Turns one automation argument into the text used in the call list. A type without a case of its
// own shows its number: a VT_I4 argument, whatever its value, becomes "vt3".
std::wstring ArgumentText(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
        return L"empty";
    // Automation passes an omitted optional argument as VT_ERROR, so this differs from an argument
    // that was passed but is VT_EMPTY.
    case VT_ERROR:
        return L"missing";
    case VT_BSTR:
        // A null BSTR means an empty string in automation, and std::wstring must not be built from
        // a null pointer.
        return value.bstrVal != nullptr ? std::wstring(value.bstrVal) : L"";
    case VT_BOOL:
        return value.boolVal != VARIANT_FALSE ? L"true" : L"false";
    default:
        return L"vt" + std::to_wstring(value.vt);
    }
}

// Declared ahead because the connection point refers to the control; its members that call the
// control are defined after the control's class.
class FakeControl;

// The control's one connection point, for its events; its references are the control's.
class FakeConnectionPoint final : public IConnectionPoint
{
  public:
    FakeConnectionPoint(FakeControl& control, FakeActiveXFactory& factory) : m_control(control), m_factory(factory) {}
    // Gives back a sink that was still advised when the control was deleted.
    ~FakeConnectionPoint() { ReleaseSink(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        *iid = FakeActiveXFactory::kEventsIid;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        // Takes one sink at a time, which is why the cookie can be a constant 1. A second Advise
        // is refused until Unadvise has cleared the first sink.
        if (m_sink != nullptr)
            return CONNECT_E_ADVISELIMIT;
        // Events are fired through Invoke, so the sink must offer IDispatch. The reference
        // QueryInterface adds here is the one ReleaseSink gives back.
        if (sink == nullptr || FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_sink))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = 1;
        m_factory.Record(L"Advise");
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        if (cookie != 1 || m_sink == nullptr)
            return CONNECT_E_NOCONNECTION;
        ReleaseSink();
        m_factory.Record(L"Unadvise");
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Lends the pointer without a reference; a caller that calls into the sink takes its own
    // first.
    IDispatch* Sink() const { return m_sink; }

  private:
    void ReleaseSink()
    {
        if (m_sink != nullptr)
            m_sink->Release();
        m_sink = nullptr;
    }

    FakeControl& m_control;
    FakeActiveXFactory& m_factory;
    IDispatch* m_sink = nullptr;
};

// Lives by its reference count: the destructor is private, so Release is the way to delete it. The
// four interfaces share the one count, and the connection point adds its references to it as well.
class FakeControl final : public IOleObject,
                          public IOleInPlaceObject,
                          public IDispatch,
                          public IConnectionPointContainer
{
  public:
    explicit FakeControl(FakeActiveXFactory& factory) : m_factory(factory), m_point(*this, factory)
    {
        m_factory.ObjectMade();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // IUnknown is answered through the IOleObject base whichever interface was asked, because
        // COM compares IUnknown pointers to decide whether two interfaces belong to one object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject))
            *object = static_cast<IOleObject*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
            *object = static_cast<IOleInPlaceObject*>(this);
        else if (IsEqualIID(iid, IID_IDispatch))
            *object = static_cast<IDispatch*>(this);
        else if (IsEqualIID(iid, IID_IConnectionPointContainer))
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the member no longer exists once the object has
        // deleted itself.
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
        {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override
    {
        // The new site gains its reference before the old one loses its own, so setting the same
        // site again cannot drop it to zero in between. A null site just detaches the old one.
        if (site != nullptr)
            site->AddRef();
        if (m_site != nullptr)
            m_site->Release();
        m_site = site;
        m_factory.Record(site != nullptr ? L"SetClientSite" : L"SetClientSite null");
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override
    {
        *site = m_site;
        if (m_site != nullptr)
            m_site->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override
    {
        m_factory.Record(L"Close");
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override
    {
        // Recorded before the checks, so a refused verb is listed too. In-place activation is verb
        // -5 and appears as "DoVerb -5".
        m_factory.Record(L"DoVerb " + std::to_wstring(verb));
        if (verb != OLEIVERB_INPLACEACTIVATE || site == nullptr)
            return E_NOTIMPL;
        IOleInPlaceSite* inPlace = nullptr;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
            return E_NOINTERFACE;
        HRESULT result = inPlace->CanInPlaceActivate();
        if (result == S_OK)
            result = inPlace->OnInPlaceActivate();
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT position{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        // The caller has to fill in the structure's size before GetWindowContext.
        info.cb = sizeof info;
        if (SUCCEEDED(result))
            result = inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
        // This control has no use for the frame or document window and returns the references at
        // once. Both pointers start as null, so this also holds when GetWindowContext was not
        // reached.
        if (frame != nullptr)
            frame->Release();
        if (document != nullptr)
            document->Release();
        // On success the reference from QueryInterface passes to the member, and InPlaceDeactivate
        // or the destructor gives it back. On failure the member stays null and the reference is
        // released just below.
        m_inPlaceSite = SUCCEEDED(result) ? inPlace : nullptr;
        if (FAILED(result))
        {
            inPlace->Release();
            return result;
        }
        // A control asks its container whether the user, not a designer, is at work.
        IDispatch* ambient = nullptr;
        // Ambient properties are optional here: a site without IDispatch, or one that fails the
        // request, leaves no "UserMode" entry and activation goes on. An answer of VARIANT_TRUE is
        // recorded as "UserMode true".
        if (SUCCEEDED(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient))))
        {
            VARIANT value;
            VariantInit(&value);
            DISPPARAMS none{};
            if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                                          nullptr, nullptr)))
                m_factory.Record(L"UserMode " + ArgumentText(value));
            VariantClear(&value);
            ambient->Release();
        }
        // The rectangle passed with the verb takes precedence; the position from GetWindowContext
        // serves when the verb came without one.
        MakeWindow(parent, rect != nullptr ? *rect : position);
        return S_OK;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override
    {
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow and IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override
    {
        *window = m_window;
        // Fails before activation and after deactivation, when there is no window to name.
        return m_window != nullptr ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override
    {
        m_factory.Record(L"InPlaceDeactivate");
        if (m_window != nullptr)
        {
            // The factory drops the handle first, so that ControlWindow does not go on naming a
            // window that is being destroyed.
            m_factory.SetControlWindow(nullptr);
            ::DestroyWindow(m_window);
            m_window = nullptr;
        }
        // Tested apart from the window, and both members are cleared, so a repeated call records
        // itself and otherwise does nothing.
        if (m_inPlaceSite != nullptr)
        {
            (void)m_inPlaceSite->OnInPlaceDeactivate();
            m_inPlaceSite->Release();
            m_inPlaceSite = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override
    {
        // Must not be given a null position. The entry lists edges while the window is moved by
        // size: 10,20,110,70 is recorded as such and gives a window of 100 by 50 at 10,20.
        m_factory.Record(L"SetObjectRects " + RectText(position));
        if (m_window != nullptr)
            ::MoveWindow(m_window, position->left, position->top, position->right - position->left,
                         position->bottom - position->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Looks up a member name alone; a request that adds parameter names has a count above 1
        // and is refused.
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        const std::wstring name = names[0];
        // The comparison is case-sensitive, so "navigate" is answered as an unknown name.
        ids[0] = name == L"Navigate" ? kNavigate
                 : name == L"Stop"   ? kStop
                 : name == L"Silent" ? kSilent
                                     : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // Accepts three exact forms of call and records them; anything else returns before Record and
    // leaves no entry. The flags must match exactly, so a method flag combined with a property
    // flag is refused. A property put must name its one argument DISPID_PROPERTYPUT, as automation
    // prescribes.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                        UINT*) override
    {
        std::wstring call;
        if (id == kNavigate && flags == DISPATCH_METHOD)
        {
            // With the array holding a missing argument at 0 and the string "a" at 1, the entry
            // reads "Navigate a missing".
            call = L"Navigate";
            // Arguments come last first: list them in declared order.
            for (UINT index = parameters->cArgs; index > 0; --index)
                call += L" " + ArgumentText(parameters->rgvarg[index - 1]);
        }
        else if (id == kStop && flags == DISPATCH_METHOD && parameters->cArgs == 0)
            call = L"Stop";
        else if (id == kSilent && flags == DISPATCH_PROPERTYPUT && parameters->cArgs == 1 &&
                 parameters->cNamedArgs == 1 && parameters->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
            call = L"Silent " + ArgumentText(parameters->rgvarg[0]);
        else
            return DISP_E_MEMBERNOTFOUND;
        m_factory.Record(call);
        return S_OK;
    }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        *point = nullptr;
        if (!IsEqualIID(iid, FakeActiveXFactory::kEventsIid))
            return CONNECT_E_NOCONNECTION;
        *point = &m_point;
        // The point is a member of the control, so this reference lands on the control and keeps
        // it alive while the caller holds the point.
        m_point.AddRef();
        return S_OK;
    }

    // Raises the event on the calling thread and tells whether the sink cancelled it; without a
    // sink the answer is false. WindowProc calls it so that it runs on the window's thread.
    bool FireNewWindow3(const wchar_t* address)
    {
        IDispatch* sink = m_point.Sink();
        if (sink == nullptr)
            return false;
        // The handler may call Unadvise during the event, which releases the stored reference;
        // this one keeps the sink alive until Invoke has returned.
        sink->AddRef();
        // Starts as false, so a sink that leaves it untouched, or whose Invoke fails, counts as
        // not having cancelled.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        IDispatch* newWindow = nullptr;
        // Filled last argument first, as DISPPARAMS demands: index 0 is the address and index 4
        // the new window's object, which the event declares first.
        VARIANTARG arguments[5];
        for (VARIANTARG& argument : arguments)
            VariantInit(&argument);
        arguments[0].vt = VT_BSTR;
        arguments[0].bstrVal = SysAllocString(address);
        arguments[1].vt = VT_BSTR;
        arguments[1].bstrVal = SysAllocString(L"https://page.example/");
        arguments[2].vt = VT_I4;
        arguments[2].lVal = 0;
        // Passed by reference so that the sink's answer is written into the local variable, which
        // is read after Invoke.
        arguments[3].vt = VT_BYREF | VT_BOOL;
        arguments[3].pboolVal = &cancel;
        arguments[4].vt = VT_BYREF | VT_DISPATCH;
        arguments[4].ppdispVal = &newWindow;
        DISPPARAMS parameters{arguments, nullptr, 5, 0};
        (void)sink->Invoke(kNewWindow3, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        // The caller of Invoke keeps ownership of its arguments, so both strings are freed here.
        SysFreeString(arguments[0].bstrVal);
        SysFreeString(arguments[1].bstrVal);
        sink->Release();
        return cancel != VARIANT_FALSE;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kFireNewWindow3)
        {
            // Null until MakeWindow has stored the pointer. Messages sent during creation do not
            // need it, as they go to DefWindowProcW.
            auto* self = reinterpret_cast<FakeControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            return self != nullptr && self->FireNewWindow3(reinterpret_cast<const wchar_t*>(lParam)) ? 1 : 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

  private:
    ~FakeControl()
    {
        // Covers a control released without InPlaceDeactivate. The window has to go first because
        // it holds a plain pointer to this object. The connection point is destroyed after this
        // body and then releases its sink.
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
        if (m_inPlaceSite != nullptr)
            m_inPlaceSite->Release();
        if (m_site != nullptr)
            m_site->Release();
        m_factory.ObjectGone();
    }

    void MakeWindow(HWND parent, const RECT& rect)
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = &WindowProc;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = kWindowClass;
        // Registration fails for every control after the first because the class already exists.
        // The result is ignored, since creating the window needs just the registered name.
        RegisterClassExW(&description);
        m_window =
            CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Stored without a reference: InPlaceDeactivate and the destructor both destroy the window
        // before the object is gone.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_factory.SetControlWindow(m_window);
    }

    // Starts at zero, so whoever makes the object must take the first reference before calling
    // anything that might release it.
    LONG m_references = 0;
    FakeActiveXFactory& m_factory;
    FakeConnectionPoint m_point;
    IOleClientSite* m_site = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;
    HWND m_window = nullptr;
};

STDMETHODIMP FakeConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint))
        return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) FakeConnectionPoint::AddRef()
{
    // The point has no lifetime of its own: it is embedded in the control, so holding either one
    // keeps both.
    return m_control.AddRef();
}

STDMETHODIMP_(ULONG) FakeConnectionPoint::Release()
{
    return m_control.Release();
}

STDMETHODIMP FakeConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    *container = &m_control;
    m_control.AddRef();
    return S_OK;
}

// What the document probe makes: an object that only counts itself.
class FakeDocument final : public IUnknown
{
  public:
    explicit FakeDocument(FakeActiveXFactory& factory) : m_factory(factory) { m_factory.ObjectMade(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
        {
            // Told before the delete, because the factory is reached through a member of this
            // object.
            m_factory.ObjectGone();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

  private:
    LONG m_references = 0;
    FakeActiveXFactory& m_factory;
};
} // namespace

std::vector<std::wstring> FakeActiveXFactory::Calls() const
{
    // Returns a copy made under the lock, so a test can walk the list while the control's thread
    // goes on recording.
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

bool FakeActiveXFactory::Called(const std::wstring& call) const
{
    return CountOf(call) > 0;
}

size_t FakeActiveXFactory::CountOf(const std::wstring& call) const
{
    const std::vector<std::wstring> calls = Calls();
    // Entries are compared whole: "Navigate" does not count an entry "Navigate a".
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

void FakeActiveXFactory::ClearCalls()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
}

void FakeActiveXFactory::Record(const std::wstring& call)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(call);
}

bool FakeActiveXFactory::FireNewWindow3(const std::wstring& address) const
{
    const HWND window = m_window.load();
    // SendMessageW waits until the window procedure has answered, so the address text stays valid
    // for the whole event. Called from another thread, it needs the window's thread to be handling
    // messages. False can also mean that there is no window or no sink.
    return window != nullptr &&
           SendMessageW(window, kFireNewWindow3, 0, reinterpret_cast<LPARAM>(address.c_str())) != 0;
}

STDMETHODIMP FakeActiveXFactory::QueryInterface(REFIID iid, void** object)
{
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// The object starts with a count of 0 and is held at 1 around QueryInterface. If the interface is
// supported the count goes to 2 and back to 1, the caller's; if not, the Release reaches 0 and
// deletes the object.
STDMETHODIMP FakeActiveXFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    IUnknown* made = nullptr;
    switch (m_makes)
    {
    case Makes::kControl:
        made = static_cast<IOleObject*>(new FakeControl(*this));
        break;
    case Makes::kDocument:
        made = new FakeDocument(*this);
        break;
    case Makes::kNothing:
        // Returns from inside the switch, so the pointer is not null where it is used below.
        return REGDB_E_CLASSNOTREG;
    }
    made->AddRef();
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}
} // namespace TestSupport
