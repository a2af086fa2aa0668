// The web-page host: its rendering mode under the test prefix's HKEY_CURRENT_USER,
// the refusal where no document engine exists (the tests turn it off), and the
// control hosted in place, with a stand-in control handed through its seam.
#include "foundation/web/WebBrowser2.h"
#include "foundation/web/BrowserEmulation.h"
#include "platform/Handles.h"
#include "tests/support/FakeActiveXControl.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// A missing key, a missing value and a value that is not a REG_DWORD all come back as nullopt, so
// a caller can tell "nothing stored" from a stored 0.
std::optional<DWORD> ReadMode(HKEY root, const std::wstring& path, const wchar_t* name)
{
    // The size goes in as the room available, so it has to be set before the call.
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
} // namespace

TEST(BrowserEmulation, ModesBelowStandardsModeAreRaisedAndHigherOnesStay)
{
    const TestSupport::RegistrySandbox sandbox;
    const std::wstring key = sandbox.Below(L"FEATURE_BROWSER_EMULATION");
    // An empty "before" leaves the value unwritten, which keeps none.exe (no value) apart from
    // zero.exe (an explicit 0). Both end at 8000, as does 7000, while 11001 stays as it is.
    const struct
    {
        const wchar_t* program;
        std::optional<DWORD> before;
        DWORD after;
    } cases[] = {
        {L"none.exe", std::nullopt, 8000}, {L"zero.exe", 0, 8000},      {L"ie7.exe", 7000, 8000},
        {L"ie8.exe", 8000, 8000},          {L"ie11.exe", 11001, 11001},
    };
    for (const auto& c : cases)
    {
        if (c.before)
        {
            const DWORD before = *c.before;
            ASSERT_TRUE(sandbox.SetValue(L"FEATURE_BROWSER_EMULATION", c.program, REG_DWORD, &before, sizeof before));
        }
        BrowserEmulation::Raise(HKEY_CURRENT_USER, key.c_str(), c.program);
        EXPECT_EQ(ReadMode(HKEY_CURRENT_USER, key, c.program), c.after) << c.program;
    }
}

namespace
{
// Every browser object raises this program's own value: the tests put it back as they found it.
class ThisProgramsMode
{
  public:
    // Has to be the value name the browser's constructor writes for the running program; with
    // another name Now() would read an untouched value and the destructor would restore the wrong
    // one.
    static constexpr wchar_t kProgram[] = L"net_tests.exe";
    // The old value is read here, so an object of this class has to exist before the test writes a
    // value or constructs a browser.
    ThisProgramsMode() : m_before(ReadMode(HKEY_CURRENT_USER, BrowserEmulation::kFeatureKey, kProgram)) {}
    // A value that was there is written back and one that was absent is deleted. The feature key
    // itself stays, even if a test created it.
    ~ThisProgramsMode()
    {
        UniqueKey open;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, BrowserEmulation::kFeatureKey, 0, KEY_SET_VALUE, open.Receive()) !=
            ERROR_SUCCESS)
            return;
        if (m_before)
            RegSetValueExW(open.Get(), kProgram, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*m_before),
                           sizeof *m_before);
        else
            RegDeleteValueW(open.Get(), kProgram);
    }
    // A copy would write the old value back a second time, at the end of its own life.
    ThisProgramsMode(const ThisProgramsMode&) = delete;
    ThisProgramsMode& operator=(const ThisProgramsMode&) = delete;
    [[nodiscard]] static std::optional<DWORD> Now()
    {
        return ReadMode(HKEY_CURRENT_USER, BrowserEmulation::kFeatureKey, kProgram);
    }

  private:
    std::optional<DWORD> m_before;
};
} // namespace

TEST(WebBrowser2, ConstructionSetsThisProgramsModeAndCreateWithoutADocumentEngineRefusesWithATraceLine)
{
    const ThisProgramsMode keep;
    {
        // Creating rather than opening the key lets the test run where it does not exist yet. The
        // block closes the handle before the browser is constructed.
        UniqueKey open;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BrowserEmulation::kFeatureKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, open.Receive(), nullptr),
                  ERROR_SUCCESS);
        // Starting from 7000 shows that the constructor replaces a stored lower mode and does not
        // merely fill in a missing one.
        const DWORD old = 7000;
        RegSetValueExW(open.Get(), ThisProgramsMode::kProgram, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old),
                       sizeof old);
    }

    CWebBrowser2 browser;
    EXPECT_EQ(ThisProgramsMode::Now(), 8000u);
    constexpr CLSID kBrowserControl = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
    EXPECT_TRUE(IsEqualCLSID(CWebBrowser2::GetClsid(), kBrowserControl));
    // The test environment turns the HTML engine off, as on a machine without one.
    const TestSupport::TraceLogWatch log;
    {
        // The apartment lasts just for the refused call. The browser outlives it, but by then
        // holds no window, as the check after the block shows.
        const ComApartment apartment(COINIT_APARTMENTTHREADED);
        EXPECT_FALSE(browser.Create(L"page", WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 7));
    }
    EXPECT_EQ(browser.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(log.OwnLinesContain(L"CWebBrowser2::Create: no HTML document engine")) << log.NewText();
}

namespace
{
// With no buffer the call returns the length needed including the terminator, so a variable that
// is set gives at least 1 and an absent one gives 0.
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}
} // namespace

TEST(WebBrowser2, TheControlFillsItsWindowNavigatesAndGivesNewWindowsAddressesAway)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    const ThisProgramsMode keep;
    // Declared before the factories and the windows, so it is destroyed after them and COM stays
    // open while they are released.
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    TestSupport::FakeActiveXFactory control;
    TestSupport::FakeActiveXFactory document(TestSupport::FakeActiveXFactory::Makes::kDocument);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"parent", WS_POPUP, RECT{0, 0, 400, 300}, nullptr));
    // The handler captures this list by reference, so it is declared outside the block in which
    // the browser lives.
    std::vector<std::wstring> opened;
    {
        CWebBrowser2 browser;
        browser.SetNewWindowHandler([&](const std::wstring& address) { opened.push_back(address); });
        ASSERT_TRUE(browser.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 40, 320, 320}, &parent, 2264,
                                   WebBrowserEngine{&control, &document}));
        // The probe's document is made and let go at once.
        EXPECT_EQ(document.Alive(), 0);
        // The RECT given to Create holds edges, not sizes: 320 wide and 320 - 40 = 280 high. The
        // control is placed in its host window's own coordinates, hence the origin 0,0.
        EXPECT_TRUE(control.Called(L"SetObjectRects 0,0,320,280"));
        browser.MoveWindow(0, 40, 300, 200);
        EXPECT_TRUE(control.Called(L"SetObjectRects 0,0,300,200"));
        RECT inner{};
        // Asks the control's real window for its size, since the recorded call alone would not
        // show that the window followed.
        GetClientRect(control.ControlWindow(), &inner);
        EXPECT_EQ(inner.right, 300);
        EXPECT_EQ(inner.bottom, 200);

        EXPECT_TRUE(browser.Navigate(L"https://news.example/a"));
        browser.SetSilent(true);
        browser.Stop();
        // The four "empty" words are the optional arguments that follow the address; they are
        // passed on as empty values.
        EXPECT_TRUE(control.Called(L"Navigate https://news.example/a empty empty empty empty"));
        EXPECT_TRUE(control.Called(L"Silent true"));
        EXPECT_TRUE(control.Called(L"Stop"));

        // The page's new window is cancelled; its address goes to the handler.
        EXPECT_TRUE(control.FireNewWindow3(L"https://elsewhere.example/b"));
        EXPECT_EQ(opened, std::vector<std::wstring>{L"https://elsewhere.example/b"});

        // The control has to be let go with the window, while the browser object itself still
        // exists.
        browser.DestroyWindow();
        EXPECT_EQ(control.Alive(), 0);
        EXPECT_FALSE(browser.IsHosting());
    }
    // Checked after the browser's scope has ended, so a reference it still held as a member would
    // already be gone and only a real leak counts.
    EXPECT_EQ(control.ExtraReferences(), 0);
    EXPECT_EQ(document.ExtraReferences(), 0);
    parent.DestroyWindow();
}

TEST(WebBrowser2, WithoutItsDocumentEngineTheControlIsNeverMade)
{
    const ThisProgramsMode keep;
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    TestSupport::FakeActiveXFactory control;
    // This factory makes nothing, so the probe for a document fails and Create has to stop there.
    TestSupport::FakeActiveXFactory document(TestSupport::FakeActiveXFactory::Makes::kNothing);
    const TestSupport::TraceLogWatch log;
    CWebBrowser2 browser;
    EXPECT_FALSE(
        browser.Create(L"", WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 2264, WebBrowserEngine{&control, &document}));
    EXPECT_TRUE(log.OwnLinesContain(L"CWebBrowser2::Create: no HTML document engine (0x80040154, id 2264)"))
        << log.NewText();
    // An empty call list shows that the probe comes before the control: the control's factory was
    // not touched at all.
    EXPECT_TRUE(control.Calls().empty());
    EXPECT_EQ(control.Alive(), 0);
    EXPECT_EQ(browser.GetSafeHwnd(), nullptr);
}
