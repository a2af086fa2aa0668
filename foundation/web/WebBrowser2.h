#pragma once
// CWebBrowser2: a child window that hosts the system's web browser control in
// place (platform/ActiveXSite.h). Constructing it raises the control's
// rendering mode for this program (BrowserEmulation.h); nothing else exists
// until Create.
//
//   CWebBrowser2 browser;                       // on the thread that will own the window (STA)
//   browser.SetNewWindowHandler(handler);       // a page's new window: cancelled, address to handler
//   if (browser.Create(L"", WS_CHILD, rect, parent, id))
//       browser.Navigate(address);
//   ...                                          // resized with its window; Stop, SetSilent by dispatch
//   browser.DestroyWindow();                    // the control torn down before the window goes
//
// Create fails cleanly, with one trace line naming the reason, when the control
// or its HTML document engine cannot be made: the document class is probed
// first, so a machine without the engine never gets a half-made control.
#include "platform/ActiveXSite.h"
#include "platform/Wnd.h"

#include <windows.h>

#include <functional>
#include <string>

// Where the control and its document engine come from. Null: the system's
// registered classes (CoGetClassObject); tests hand factories of their own.
// The factories are borrowed: they must outlive the Create call.
struct WebBrowserEngine
{
    IClassFactory* control = nullptr;
    IClassFactory* document = nullptr;
};

class CWebBrowser2 : public CWnd
{
  public:
    // {8856F961-340A-11D0-A96B-00C04FD705A2}
    static constexpr CLSID kClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
    // The HTML document the control renders pages with: {25336920-03F9-11CF-8FD0-00AA00686F13}.
    static constexpr CLSID kDocumentClsid = {
        0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
    // The control's event interface, DWebBrowserEvents2: {34A715A0-6587-11D0-924A-0020AFC7AC4D}.
    static constexpr IID kEventsIid = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
    static constexpr DISPID kNewWindow3 = 273;
    static constexpr wchar_t kClassName[] = L"CWebBrowser2";

    // Gets the address a page wanted to open in a new window; the window itself is always cancelled.
    using NewWindowHandler = std::function<void(const std::wstring& address)>;

    CWebBrowser2();
    ~CWebBrowser2() override;

    using CWnd::Create;
    [[nodiscard]] bool Create(const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    [[nodiscard]] bool Create(const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                              const WebBrowserEngine& engine);
    [[nodiscard]] static CLSID GetClsid() { return kClsid; }

    void SetNewWindowHandler(NewWindowHandler handler) { m_newWindow = std::move(handler); }

    // Navigate(address) with the four optional arguments left out; false for
    // an address longer than a browser takes (foundation/net/AddressLength.h).
    [[nodiscard]] bool Navigate(const std::wstring& address);
    void Stop();
    // Silent: no dialog of the control's (script errors included) ever shows.
    void SetSilent(bool silent);
    [[nodiscard]] bool IsHosting() const { return m_site != nullptr && m_site->IsActive(); }

    BOOL PreTranslateMessage(MSG* message) override;

  protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

  private:
    void OnControlEvent(DISPID id, DISPPARAMS& parameters);
    void ReleaseControl();

    CActiveXSite* m_site = nullptr;
    NewWindowHandler m_newWindow;
};
