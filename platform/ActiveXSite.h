#pragma once
// CActiveXSite: the container side of one ActiveX control shown in place
// inside a window of ours (the class library's control site, which mingw does
// not have). It is the control's client site, in-place site and frame and
// answers its ambient properties; calls and events go through IDispatch by name.
//
// Life, all on one thread of a single-threaded apartment:
//   CActiveXSite* site = CActiveXSite::Make();        // one reference, the caller's
//   site->Create(container, rect, factory);             // made, initialised, activated in place
//   site->SetRect(newRect);                             // follows the container's size
//   site->Call(L"Navigate", {&address});                // IDispatch by name
//   site->Advise(eventsIid, handler);                   // the control's events by DISPID
//   site->Teardown();                                   // unadvise, deactivate, close, release all
//   site->Release();
// After Teardown the control holds no reference to the site and the site none
// to the control, so both can go; Teardown is safe to call more than once.
#include "platform/ComPointer.h"
#include "platform/DispatchCall.h"

#include <ocidl.h>
#include <oleidl.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>

class CActiveXSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch
{
  public:
    // One event of the control: its DISPID and arguments (last first, as IDispatch passes them).
    using EventHandler = std::function<void(DISPID id, DISPPARAMS& parameters)>;

    [[nodiscard]] static CActiveXSite* Make();
    CActiveXSite(const CActiveXSite&) = delete;
    CActiveXSite& operator=(const CActiveXSite&) = delete;

    // Makes the control from factory (the system's registered one through
    // CoGetClassObject, or a test's own), gives it this site, initialises it
    // and activates it in place in container at rect (container coordinates).
    // On failure nothing is left and failure() names the step.
    [[nodiscard]] HRESULT Create(HWND container, const RECT& rect, IClassFactory* factory);
    [[nodiscard]] bool IsActive() const { return static_cast<bool>(m_object); }
    // Between the control's OnInPlaceActivate and OnInPlaceDeactivate.
    [[nodiscard]] bool IsInPlaceActive() const { return m_inPlace; }
    // The step that failed in the last Create, empty after a success.
    [[nodiscard]] const std::wstring& Failure() const { return m_failure; }

    void SetRect(const RECT& rect);
    [[nodiscard]] HRESULT Call(const wchar_t* name, std::initializer_list<Variant*> arguments,
                               Variant* result = nullptr);
    [[nodiscard]] HRESULT Put(const wchar_t* name, Variant value);
    // Connects handler to the control's connection point for eventsIid; one at a time.
    [[nodiscard]] HRESULT Advise(REFIID eventsIid, EventHandler handler);
    // Offers a keystroke to the control in place; true when it took it.
    [[nodiscard]] bool TranslateAccelerator(MSG& message);
    // An ambient property the control may ask for (VT_BOOL or VT_I4 values).
    void SetAmbient(DISPID id, LONG value, VARTYPE type);

    void Teardown();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT position) override;

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, menus or status line to share.
    STDMETHODIMP GetBorder(LPRECT border) override;
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR name) override;
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
    STDMETHODIMP RemoveMenus(HMENU shared) override;
    STDMETHODIMP SetStatusText(LPCOLESTR text) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP TranslateAccelerator(LPMSG message, WORD id) override;

    // IDispatch: the ambient properties.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

  private:
    class EventSink;

    CActiveXSite();
    ~CActiveXSite();
    HRESULT Fail(const wchar_t* step, HRESULT result);
    void Unadvise();

    LONG m_references = 1;
    HWND m_container = nullptr;
    RECT m_rect{};
    bool m_inPlace = false;
    ComPointer<IOleObject> m_object;
    ComPointer<IOleInPlaceObject> m_inPlaceObject;
    ComPointer<IDispatch> m_dispatch;
    ComPointer<IOleInPlaceActiveObject> m_activeObject;
    ComPointer<IConnectionPoint> m_connection;
    DWORD m_cookie = 0;
    EventSink* m_sink = nullptr;
    std::map<DISPID, VARIANT> m_ambient;
    std::wstring m_failure;
};
