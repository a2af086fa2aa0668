/*
 * Hosts the web browser control inside a plain container window. Create checks the document
 * engine, gets the control's class factory, makes the window and then puts a CActiveXSite in it;
 * the site carries later calls to the control by name. Events come back through the callback given
 * to Advise and end in OnControlEvent. m_site is the shared state: it is null before Create and
 * after ReleaseControl, and the methods test for that.
 */
#include "foundation/web/WebBrowser2.h"

#include "foundation/net/AddressLength.h"
#include "foundation/web/BrowserEmulation.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/ComPointer.h"
#include "platform/WindowClass.h"

namespace
{
void RegisterContainerClass()
{
    // The class needs no window procedure of its own, as DefWindowProcW is enough for
    // registration. The registration may throw, which Create catches.
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpszClassName = CWebBrowser2::kClassName;
    description.lpfnWndProc = ::DefWindowProcW;
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterWindowClassOnce(description);
}

// The given factory with a reference of ours, or the system's registered one.
HRESULT ClassFactory(IClassFactory* given, const CLSID& clsid, ComPointer<IClassFactory>& factory)
{
    if (given != nullptr)
    {
        // The ComPointer will release what it holds, so the borrowed factory needs a reference
        // added first.
        given->AddRef();
        *factory.Receive() = given;
        return S_OK;
    }
    return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.ReceiveVoid());
}

// Makes one HTML document and lets it go: the control alone, without its
// engine, would show nothing and may ask the user to install one.
HRESULT ProbeDocumentEngine(IClassFactory* given)
{
    ComPointer<IClassFactory> factory;
    HRESULT result = ClassFactory(given, CWebBrowser2::kDocumentClsid, factory);
    if (FAILED(result))
        return result;
    ComPointer<IUnknown> document;
    result = factory->CreateInstance(nullptr, IID_IUnknown, document.ReceiveVoid());
    // A factory that reports success but hands back no object is turned into a failure, so the
    // caller has one result to test.
    return SUCCEEDED(result) && !document ? E_NOINTERFACE : result;
}

void TraceRefusal(const wchar_t* reason, HRESULT result, UINT id)
{
    CrashHandlerTraceW(TraceLevel::kError, L"CWebBrowser2::Create: %ls (0x%08lX, id %u)", reason,
                       static_cast<unsigned long>(result), id);
}
} // namespace

CWebBrowser2::CWebBrowser2()
{
    // Done at construction, so that the setting is in place before Create can make a control.
    BrowserEmulation::RaiseForThisProgram();
}

CWebBrowser2::~CWebBrowser2()
{
    // Covers an object destroyed while the site still exists; after OnDestroy has run this does
    // nothing.
    ReleaseControl();
}

bool CWebBrowser2::Create(const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return Create(windowName, style, rect, parent, id, WebBrowserEngine{});
}

bool CWebBrowser2::Create(const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          const WebBrowserEngine& engine)
{
    // One object hosts one window: a second Create is refused until the first window is gone.
    if (m_hWnd != nullptr)
        return false;
    // The engine and the factory are checked before there is a window, so a failure up to here
    // leaves nothing to undo.
    HRESULT result = ProbeDocumentEngine(engine.document);
    if (FAILED(result))
    {
        TraceRefusal(L"no HTML document engine", result, id);
        return false;
    }
    ComPointer<IClassFactory> factory;
    result = ClassFactory(engine.control, kClsid, factory);
    if (FAILED(result))
    {
        TraceRefusal(L"the web browser control is not available", result, id);
        return false;
    }
    try
    {
        RegisterContainerClass();
    }
    catch (...)
    {
        TraceRefusal(L"the container window class could not be registered", E_FAIL, id);
        return false;
    }
    // WS_CLIPCHILDREN keeps the container from painting over the control. A null window name
    // becomes an empty one.
    if (!CWnd::Create(kClassName, windowName != nullptr ? windowName : L"", style | WS_CLIPCHILDREN, rect, parent, id))
    {
        TraceRefusal(L"the container window could not be made", HRESULT_FROM_WIN32(GetLastError()), id);
        return false;
    }
    RECT client{};
    GetClientRect(&client);
    // The size messages sent while the window was being made came before this line, which is why
    // OnSize tests m_site. The pointer is raw and is given back through Release in ReleaseControl.
    m_site = CActiveXSite::Make();
    result = m_site->Create(m_hWnd, client, factory.Get());
    if (FAILED(result))
    {
        // The reason is read from the site before DestroyWindow, because OnDestroy releases the
        // site.
        TraceRefusal(m_site->Failure().c_str(), result, id);
        DestroyWindow();
        return false;
    }
    // The callback holds this, so the site must be torn down before the object dies; the
    // destructor sees to it. A failure here costs the events only, and Create still succeeds.
    result =
        m_site->Advise(kEventsIid, [this](DISPID event, DISPPARAMS& parameters) { OnControlEvent(event, parameters); });
    if (FAILED(result))
        CrashHandlerTraceW(TraceLevel::kWarning, L"CWebBrowser2::Create: no events from the control (0x%08lX)",
                           static_cast<unsigned long>(result));
    return true;
}

// Returns true when the control accepted the call, which says nothing about whether the page
// loaded. Without a hosted control it returns false.
bool CWebBrowser2::Navigate(const std::wstring& address)
{
    if (!IsHosting())
        return false;
    if (!IsHandableAddressLength(address))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CWebBrowser2::Navigate refused an address of %zu characters",
                           address.size());
        return false;
    }
    Variant url = Variant::Text(address.c_str());
    // Default Variants stand for the optional arguments; the control's Navigate takes them by
    // position, after the address.
    Variant flags, target, postData, headers;
    const HRESULT result = m_site->Call(L"Navigate", {&url, &flags, &target, &postData, &headers});
    if (FAILED(result))
        CrashHandlerTraceW(TraceLevel::kError, L"CWebBrowser2::Navigate %ls failed (0x%08lX)", address.c_str(),
                           static_cast<unsigned long>(result));
    return SUCCEEDED(result);
}

void CWebBrowser2::Stop()
{
    if (IsHosting())
        (void)m_site->Call(L"Stop", {});
}

void CWebBrowser2::SetSilent(bool silent)
{
    if (IsHosting())
        (void)m_site->Put(L"Silent", Variant::Bool(silent));
}

BOOL CWebBrowser2::PreTranslateMessage(MSG* message)
{
    // Keys the page itself handles (tab between links, copy) reach it first.
    if (message != nullptr && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST && IsHosting() &&
        m_site->TranslateAccelerator(*message))
        return TRUE;
    return CWnd::PreTranslateMessage(message);
}

void CWebBrowser2::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // The control fills the client area, whose origin is 0,0. No site yet means there is nothing
    // to resize.
    if (m_site != nullptr)
        m_site->SetRect(RECT{0, 0, cx, cy});
}

void CWebBrowser2::OnDestroy()
{
    // The control's own window is a child of this one: it goes first, while ours still exists.
    ReleaseControl();
    CWnd::OnDestroy();
}

void CWebBrowser2::ReleaseControl()
{
    // Both OnDestroy and the destructor come here; clearing the pointer at the end makes the
    // second call do nothing. Teardown comes before Release because it still needs the site.
    if (m_site == nullptr)
        return;
    m_site->Teardown();
    m_site->Release();
    m_site = nullptr;
}

void CWebBrowser2::OnControlEvent(DISPID id, DISPPARAMS& parameters)
{
    if (id != kNewWindow3)
        return;
    // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl), passed last first.
    if (parameters.cArgs < 5)
        return;
    // With the order reversed, index 4 is ppDisp, 3 is Cancel and 0 is bstrUrl. Cancel is set
    // before the handler runs, so the window is refused even when no handler is set.
    VARIANT& cancel = parameters.rgvarg[3];
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal != nullptr)
        *cancel.pboolVal = VARIANT_TRUE;
    // The address may come as a string or as a reference to one. SysStringLen takes the length
    // stored with the BSTR.
    const VARIANT& url = parameters.rgvarg[0];
    std::wstring address;
    if (url.vt == VT_BSTR && url.bstrVal != nullptr)
        address.assign(url.bstrVal, SysStringLen(url.bstrVal));
    else if (url.vt == (VT_BYREF | VT_BSTR) && url.pbstrVal != nullptr && *url.pbstrVal != nullptr)
        address.assign(*url.pbstrVal, SysStringLen(*url.pbstrVal));
    if (!address.empty() && m_newWindow)
        m_newWindow(address);
}
