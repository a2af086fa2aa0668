/*
 * Hosts one COM control in a window. Create makes the control from a class factory, gives it this
 * object as its site and asks it to activate; the control then calls back into the site for its
 * window, rectangle and ambient values. Events take another route, from the control's connection
 * point through EventSink to the handler given to Advise. Control and site refer to each other, so
 * Teardown has to break that ring before the last Release can destroy the site; the destructor
 * itself does not close the control.
 */
#include "platform/ActiveXSite.h"

#include <olectl.h>

#include <cstdio>
#include <utility>

// The control's events arrive here, on their own COM object: the connection
// point holds it, not the site, so advising never makes the control keep the
// site alive.
class CActiveXSite::EventSink final : public IDispatch
{
  public:
    EventSink(const IID& events, EventHandler handler) : m_events(events), m_handler(std::move(handler)) {}
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    // After this no event reaches the handler, even from a control that still holds the sink.
    void Disconnect() { m_handler = nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // A connection point asks the sink for its own event interface. A dispatch interface is
        // called through Invoke alone, so the IDispatch pointer serves for that identifier too.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, m_events))
        {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count != nullptr)
            *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // After Disconnect the handler is empty, and a late event is answered with success and
        // dropped.
        if (!m_handler || parameters == nullptr)
            return S_OK;
        // The handler is copied: it may tear the site down, and the sink with it.
        const EventHandler handler = m_handler;
        // Unadvise, reached from inside the handler, gives up both the connection point's
        // reference and the site's. This extra one keeps the sink from being deleted in the middle
        // of its own Invoke.
        AddRef();
        try
        {
            handler(id, *parameters);
        }
        catch (...)
        {
            // An event handler's failure stays on our side of the control.
        }
        Release();
        return S_OK;
    }

  private:
    // Private, so that a sink can end only through Release and cannot be made on the stack.
    ~EventSink() = default;

    // The first reference belongs to the site's m_sink and is given up in Unadvise; the connection
    // point adds its own.
    LONG m_references = 1;
    IID m_events;
    EventHandler m_handler;
};

CActiveXSite* CActiveXSite::Make()
{
    return new CActiveXSite();
}

CActiveXSite::CActiveXSite()
{
    // These defaults are in place before any control exists, because a control may read them as
    // soon as it has its site.
    SetAmbient(DISPID_AMBIENT_USERMODE, TRUE, VT_BOOL);
    SetAmbient(DISPID_AMBIENT_UIDEAD, FALSE, VT_BOOL);
    SetAmbient(DISPID_AMBIENT_SHOWHATCHING, FALSE, VT_BOOL);
    SetAmbient(DISPID_AMBIENT_SHOWGRABHANDLES, FALSE, VT_BOOL);
    SetAmbient(DISPID_AMBIENT_MESSAGEREFLECT, FALSE, VT_BOOL);
    SetAmbient(DISPID_AMBIENT_LOCALEID, static_cast<LONG>(GetUserDefaultLCID()), VT_I4);
}

CActiveXSite::~CActiveXSite()
{
    // Only reached once nothing holds the site, so the control is gone or never was.
    Unadvise();
    for (auto& ambient : m_ambient)
        VariantClear(&ambient.second);
}

void CActiveXSite::SetAmbient(DISPID id, LONG value, VARTYPE type)
{
    // A new map entry is zero-filled, which is a valid VT_EMPTY variant, so clearing it is allowed
    // on first use as well as on replacement.
    VARIANT& slot = m_ambient[id];
    VariantClear(&slot);
    slot.vt = type;
    // Automation's true is -1, not 1: SetAmbient(id, 1, VT_BOOL) stores VARIANT_TRUE, all bits
    // set. Other types go through lVal, so only those that fit a 32-bit integer belong here.
    if (type == VT_BOOL)
        slot.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        slot.lVal = value;
}

// Undoes a partly finished Create and records which step failed. A null factory, for instance,
// gives "no class factory or container window (0x80004003)". A step that reports S_OK but delivers
// no object is recorded with 0x00000000, yet the caller still gets E_FAIL, so a failure never
// returns a success code.
HRESULT CActiveXSite::Fail(const wchar_t* step, HRESULT result)
{
    wchar_t code[16] = {};
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
    const std::wstring failure = std::wstring(step) + L" (" + code + L")";
    Teardown();
    m_failure = failure;
    return FAILED(result) ? result : E_FAIL;
}

HRESULT CActiveXSite::Create(HWND container, const RECT& rect, IClassFactory* factory)
{
    // A second Create replaces the first control. This must come before the container is stored,
    // since Teardown clears it.
    Teardown();
    m_failure.clear();
    if (factory == nullptr || container == nullptr)
        return Fail(L"no class factory or container window", E_POINTER);
    // Stored before the control is made: GetWindow, CanInPlaceActivate and GetWindowContext answer
    // from these two while the control is activating.
    m_container = container;
    m_rect = rect;
    HRESULT result = factory->CreateInstance(nullptr, IID_IOleObject, m_object.ReceiveVoid());
    if (FAILED(result) || !m_object)
        return Fail(L"the control could not be made", result);
    DWORD status = 0;
    // A control that cannot report its status is treated as having no flags, so it gets its site
    // after InitNew.
    if (FAILED(m_object->GetMiscStatus(DVASPECT_CONTENT, &status)))
        status = 0;
    // Some controls read their ambient properties while they initialise.
    const bool siteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst && FAILED(result = m_object->SetClientSite(this)))
        return Fail(L"the control refused its client site", result);
    {
        ComPointer<IPersistStreamInit> persist;
        // Initialising is optional: a control without IPersistStreamInit skips it, and only a
        // failing InitNew ends the Create.
        if (SUCCEEDED(m_object->QueryInterface(IID_IPersistStreamInit, persist.ReceiveVoid())) &&
            FAILED(result = persist->InitNew()))
            return Fail(L"the control could not be initialised", result);
    }
    if (!siteFirst && FAILED(result = m_object->SetClientSite(this)))
        return Fail(L"the control refused its client site", result);
    // The control normally calls back into the in-place site methods during this call, so the site
    // must be fully set up by now.
    result = m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, container, &m_rect);
    if (FAILED(result))
        return Fail(L"the control could not be activated in place", result);
    result = m_object->QueryInterface(IID_IOleInPlaceObject, m_inPlaceObject.ReceiveVoid());
    if (FAILED(result))
        return Fail(L"the control has no in-place object", result);
    // A control without automation can still be shown; calls by name then fail on their own.
    if (FAILED(m_object->QueryInterface(IID_IDispatch, m_dispatch.ReceiveVoid())))
        m_dispatch.Reset();
    // Until the in-place object was fetched, a position change asked for by the control was only
    // stored. This puts the caller's rectangle back and sends it to the control.
    SetRect(rect);
    return S_OK;
}

void CActiveXSite::SetRect(const RECT& rect)
{
    // Kept even when there is no in-place object yet, because GetWindowContext hands out this
    // value. Position and clip are the same rectangle, so the control is not clipped further.
    m_rect = rect;
    if (m_inPlaceObject)
        (void)m_inPlaceObject->SetObjectRects(&m_rect, &m_rect);
}

HRESULT CActiveXSite::Call(const wchar_t* name, std::initializer_list<Variant*> arguments, Variant* result)
{
    // Empty before Create, after Teardown, and for a control without automation; all three give
    // the same error.
    if (!m_dispatch)
        return E_NOINTERFACE;
    return CallByName(m_dispatch.Get(), name, arguments, result);
}

HRESULT CActiveXSite::Put(const wchar_t* name, Variant value)
{
    if (!m_dispatch)
        return E_NOINTERFACE;
    return PutByName(m_dispatch.Get(), name, std::move(value));
}

HRESULT CActiveXSite::Advise(REFIID eventsIid, EventHandler handler)
{
    // The old connection goes first, so if a later step fails no handler is left connected, not
    // even the previous one.
    Unadvise();
    if (!m_object)
        return E_UNEXPECTED;
    ComPointer<IConnectionPointContainer> points;
    HRESULT result = m_object->QueryInterface(IID_IConnectionPointContainer, points.ReceiveVoid());
    if (FAILED(result))
        return result;
    result = points->FindConnectionPoint(eventsIid, m_connection.Receive());
    if (FAILED(result) || !m_connection)
    {
        m_connection.Reset();
        return FAILED(result) ? result : E_NOINTERFACE;
    }
    // The new sink's single reference is the site's; Advise lets the connection point take
    // another.
    m_sink = new EventSink(eventsIid, std::move(handler));
    result = m_connection->Advise(m_sink, &m_cookie);
    if (FAILED(result))
        Unadvise();
    return result;
}

void CActiveXSite::Unadvise()
{
    if (m_connection)
    {
        // A zero cookie means that Advise never succeeded, so there is nothing to disconnect at
        // the control, only pointers to drop.
        if (m_cookie != 0)
            (void)m_connection->Unadvise(m_cookie);
        m_connection.Reset();
    }
    m_cookie = 0;
    if (m_sink != nullptr)
    {
        // Disconnect comes before Release, because the control may keep its reference and outlive
        // this one; its events then find no handler.
        m_sink->Disconnect();
        m_sink->Release();
        m_sink = nullptr;
    }
}

bool CActiveXSite::TranslateAccelerator(MSG& message)
{
    // Only S_OK counts as taken. S_FALSE or an error leaves the keystroke to the caller, as does a
    // control that has not announced an active object.
    return m_activeObject && m_activeObject->TranslateAccelerator(&message) == S_OK;
}

void CActiveXSite::Teardown()
{
    // The control's releases of the site must not end the site while it is still working here.
    AddRef();
    // Events stop first, so those fired while deactivating and closing do not reach the handler.
    // Then come deactivation, Close and the null client site, which makes the control let go of
    // this site, and only then is the control released. Each pointer is tested or simply reset, so
    // a repeated call does nothing more.
    Unadvise();
    if (m_inPlaceObject)
    {
        (void)m_inPlaceObject->InPlaceDeactivate();
        m_inPlaceObject.Reset();
    }
    m_activeObject.Reset();
    m_dispatch.Reset();
    if (m_object)
    {
        (void)m_object->Close(OLECLOSE_NOSAVE);
        (void)m_object->SetClientSite(nullptr);
        m_object.Reset();
    }
    // Cleared here as well, in case the control did not report its deactivation. The container is
    // cleared this late because the control may still ask for its window while closing.
    m_inPlace = false;
    m_container = nullptr;
    // Must stay last: if the other references went during the teardown, this one deletes the site.
    Release();
}

// IUnknown

STDMETHODIMP CActiveXSite::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Several bases derive from IUnknown, so each cast names one path. IUnknown has to give the
    // same pointer every time, since COM compares those pointers to tell whether two interfaces
    // belong to one object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame))
        *object = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
        *object = static_cast<IDispatch*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CActiveXSite::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) CActiveXSite::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

// IOleClientSite

STDMETHODIMP CActiveXSite::SaveObject()
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker != nullptr)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CActiveXSite::GetContainer(IOleContainer** container)
{
    if (container != nullptr)
        *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CActiveXSite::ShowObject()
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::OnShowWindow(BOOL)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

// IOleWindow

STDMETHODIMP CActiveXSite::GetWindow(HWND* window)
{
    if (window == nullptr)
        return E_POINTER;
    *window = m_container;
    // There is no window before Create or after Teardown, and the control gets null with a
    // failure.
    return m_container != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP CActiveXSite::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// IOleInPlaceSite

STDMETHODIMP CActiveXSite::CanInPlaceActivate()
{
    // S_FALSE refuses activation without being an error code; a FAILED test would not catch it.
    return m_container != nullptr ? S_OK : S_FALSE;
}

STDMETHODIMP CActiveXSite::OnInPlaceActivate()
{
    m_inPlace = true;
    return S_OK;
}

STDMETHODIMP CActiveXSite::OnUIActivate()
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                            LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr)
        return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The control receives the frame as a counted pointer and releases it when done.
    AddRef();
    // The frame is the document window too: a control asking for it gets null and uses the frame.
    *document = nullptr;
    *position = m_rect;
    *clip = m_rect;
    info->fMDIApp = FALSE;
    info->hwndFrame = m_container;
    // No accelerator table is offered, so the control has no frame shortcuts to match keystrokes
    // against.
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP CActiveXSite::Scroll(SIZE)
{
    return E_NOTIMPL;
}

STDMETHODIMP CActiveXSite::OnUIDeactivate(BOOL)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::OnInPlaceDeactivate()
{
    m_inPlace = false;
    return S_OK;
}

STDMETHODIMP CActiveXSite::DiscardUndoState()
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::DeactivateAndUndo()
{
    if (m_inPlaceObject)
        (void)m_inPlaceObject->UIDeactivate();
    return S_OK;
}

STDMETHODIMP CActiveXSite::OnPosRectChange(LPCRECT position)
{
    if (position == nullptr)
        return E_POINTER;
    // The size the control asks for is accepted unchanged, and SetRect confirms it through
    // SetObjectRects.
    SetRect(*position);
    return S_OK;
}

// IOleInPlaceUIWindow and IOleInPlaceFrame

STDMETHODIMP CActiveXSite::GetBorder(LPRECT)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CActiveXSite::RequestBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CActiveXSite::SetBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CActiveXSite::SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR)
{
    // The pointer arrives borrowed, so the site takes its own reference before storing it. Null,
    // passed when the control stops being active, leaves TranslateAccelerator with nothing to ask.
    if (active != nullptr)
        active->AddRef();
    *m_activeObject.Receive() = active;
    return S_OK;
}

STDMETHODIMP CActiveXSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::SetMenu(HMENU, HOLEMENU, HWND)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::RemoveMenus(HMENU)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::SetStatusText(LPCOLESTR)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::EnableModeless(BOOL)
{
    return S_OK;
}

STDMETHODIMP CActiveXSite::TranslateAccelerator(LPMSG, WORD)
{
    return S_FALSE;
}

// IDispatch: the ambient properties, read only.

STDMETHODIMP CActiveXSite::GetTypeInfoCount(UINT* count)
{
    if (count != nullptr)
        *count = 0;
    return S_OK;
}

STDMETHODIMP CActiveXSite::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info != nullptr)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CActiveXSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    // Ambient properties have fixed DISPIDs, so a control can ask for them without looking up
    // names.
    return E_NOTIMPL;
}

STDMETHODIMP CActiveXSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*)
{
    // The flags are a bit mask: a method call combined with a get (1 | 2 = 3) passes, while a put
    // (4) is turned away.
    if ((flags & DISPATCH_PROPERTYGET) == 0)
        return DISP_E_MEMBERNOTFOUND;
    const auto found = m_ambient.find(id);
    // An ambient that was never set is reported as unknown, which lets the control fall back on
    // its own default.
    if (found == m_ambient.end())
        return DISP_E_MEMBERNOTFOUND;
    if (result == nullptr)
        return E_POINTER;
    // The control gets its own copy to clear. VariantCopy clears the target first, so the caller
    // must pass an initialised VARIANT.
    return VariantCopy(result, &found->second);
}
