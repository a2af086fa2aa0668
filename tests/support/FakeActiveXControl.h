#pragma once
// A stand-in ActiveX control for the control site's tests, handed to the site
// through its class-factory seam (nothing is registered). It implements the
// OLE object, in-place object and automation interfaces and one connection
// point, makes a window of its own when activated in place, records what the
// site called, and fires NewWindow3 from that window's thread as a page would.
//
//   TestSupport::FakeActiveXFactory factory;            // lives on the test's stack
//   site->Create(container, rect, &factory);
//   factory.Calls();                                    // "SetClientSite", "DoVerb -5", "Navigate ...", ...
//   factory.FireNewWindow3(L"https://...");             // true when the site cancelled the window
//   factory.Alive();                                    // controls (or documents) not yet deleted
#include <oaidl.h>
#include <ocidl.h>
#include <oleidl.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport
{
class FakeActiveXFactory final : public IClassFactory
{
  public:
    enum class Makes
    {
        kControl,
        // A bare object, as the HTML document probe needs.
        kDocument,
        // CreateInstance fails as for a class nobody registered.
        kNothing,
    };

    // The events the control's connection point offers (the web browser's, DWebBrowserEvents2).
    static constexpr IID kEventsIid = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};

    explicit FakeActiveXFactory(Makes makes = Makes::kControl) : m_makes(makes) {}
    FakeActiveXFactory(const FakeActiveXFactory&) = delete;
    FakeActiveXFactory& operator=(const FakeActiveXFactory&) = delete;

    // What the site called on the factory's controls, in order.
    [[nodiscard]] std::vector<std::wstring> Calls() const;
    [[nodiscard]] bool Called(const std::wstring& call) const;
    [[nodiscard]] size_t CountOf(const std::wstring& call) const;
    void ClearCalls();
    // Objects made and not yet deleted: every reference the site took is given back when 0.
    [[nodiscard]] int Alive() const { return m_alive.load(); }
    // References held on the factory besides the test's own.
    [[nodiscard]] LONG ExtraReferences() const { return m_references.load(); }
    // The window of the control active in place, or null.
    [[nodiscard]] HWND ControlWindow() const { return m_window.load(); }
    // Fires NewWindow3 on the control's window thread; true when the site cancelled the window.
    [[nodiscard]] bool FireNewWindow3(const std::wstring& address) const;

    void Record(const std::wstring& call);
    void ObjectMade() { ++m_alive; }
    void ObjectGone() { --m_alive; }
    void SetControlWindow(HWND window) { m_window = window; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_references); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  private:
    Makes m_makes;
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_calls;
    std::atomic<int> m_alive{0};
    std::atomic<LONG> m_references{0};
    std::atomic<HWND> m_window{nullptr};
};
} // namespace TestSupport
