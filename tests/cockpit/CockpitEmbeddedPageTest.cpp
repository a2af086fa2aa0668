// The embedded web page with a stand-in browser control handed to the cockpit
// through its engine seam: the page replaces a shown message (answered -1),
// the control is activated, sized below the header and driven by name, a
// message queued meanwhile waits, a page's new window goes to the https rule
// and the shell seam, and at the end every reference is given back.
#include "cockpit/entry/Cockpit.h"
#include "cockpit/rules/LinkRules.h"
#include "framework/services/NewsfeedStore.h"

#include "tests/support/CockpitPopup.h"
#include "tests/support/FakeActiveXControl.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace cockpit;

using namespace std::chrono_literals;

namespace
{
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// What the shell seam was asked to open, from whichever thread.
class Opened
{
  public:
    CockpitActionSeams Seams()
    {
        CockpitActionSeams seams;
        seams.open = [this](const std::wstring& file, const std::wstring& parameters, const std::wstring&) {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_opened.push_back(file + L"|" + parameters);
            return true;
        };
        seams.track = [](const std::wstring&, const std::wstring&, const std::wstring&) {};
        seams.trackKpi = seams.track;
        return seams;
    }
    std::vector<std::wstring> All() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_opened;
    }

  private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_opened;
};

struct Answers
{
    static void __stdcall Record(int kind, int button, const CockpitCheckBox*, int, void* context)
    {
        auto* self = static_cast<Answers*>(context);
        const std::lock_guard<std::mutex> hold(self->lock);
        self->answers.emplace_back(kind, button);
    }
    std::vector<std::pair<int, int>> All()
    {
        const std::lock_guard<std::mutex> hold(lock);
        return answers;
    }
    std::mutex lock;
    std::vector<std::pair<int, int>> answers;
};

void ShowMessage(ICockpit& cockpit, Answers& answers, int tag)
{
    CockpitMessage message;
    message.kind = tag;
    message.header = L"Header";
    message.text = L"Text";
    message.answerCallback = &Answers::Record;
    message.answerContext = &answers;
    cockpit.ShowMessageExt(message);
}

// An address on the news service's own host, as the installation names it.
std::wstring ServicePage(const wchar_t* path)
{
    return L"https://" + HttpsHostOf(NewsfeedServiceUrl().GetString()) + path;
}

// The item borrows url's text, as the tray's items do: url must outlive it.
CockpitNewsItem PageItem(const std::wstring& url)
{
    CockpitNewsItem item;
    item.id = L"item9";
    item.title = L"Title";
    item.text = L"Text";
    item.url = url.c_str();
    item.displayMode = 2;
    return item;
}

RECT RectInPopup(HWND child)
{
    RECT placed{};
    GetWindowRect(child, &placed);
    MapWindowPoints(nullptr, TestSupport::CockpitPopup(), reinterpret_cast<POINT*>(&placed), 2);
    return placed;
}
} // namespace

TEST(CockpitEmbeddedPage, APageReplacesTheMessageFillsThePopUpBelowTheHeaderAndLetsTheControlGo)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    TestSupport::FakeActiveXFactory control;
    TestSupport::FakeActiveXFactory document(TestSupport::FakeActiveXFactory::Makes::kDocument);
    Opened opened;
    Answers answers;
    const std::wstring page = ServicePage(L"/items/9");
    {
        CCockpit cockpit(L"", opened.Seams(), WebBrowserEngine{&control, &document});
        ShowMessage(cockpit, answers, 1);
        ASSERT_TRUE(TestSupport::WaitFor([] { return TestSupport::CockpitFullyShown(); }));

        const CockpitNewsItem item = PageItem(page);
        ASSERT_TRUE(cockpit.ShowNewsfeedMessage(&item));
        // The shown message is answered as closed, and the page fades in in its place.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return answers.All().size() == 1; }));
        EXPECT_EQ(answers.All()[0], std::make_pair(1, kCockpitNoButton));
        ASSERT_TRUE(TestSupport::WaitFor([] {
            const HWND browser = TestSupport::CockpitChild(2264);
            return TestSupport::CockpitFullyShown() && browser != nullptr && IsWindowVisible(browser);
        }));
        EXPECT_TRUE(control.Called(L"DoVerb -5"));
        EXPECT_TRUE(control.Called(L"Silent true"));
        EXPECT_EQ(control.CountOf(L"Navigate " + page + L" empty empty empty empty"), 1u);
        EXPECT_FALSE(IsWindowVisible(TestSupport::CockpitChild(2268)));

        // 320 wide, the header and 280 high; the browser fills what lies below the header.
        RECT popup{};
        GetWindowRect(TestSupport::CockpitPopup(), &popup);
        EXPECT_EQ(popup.right - popup.left, 320);
        const RECT browser = RectInPopup(TestSupport::CockpitChild(2264));
        EXPECT_EQ(browser.left, 0);
        EXPECT_EQ(browser.right, 320);
        EXPECT_EQ(browser.bottom, popup.bottom - popup.top);
        EXPECT_EQ(browser.bottom - browser.top, 280);
        EXPECT_GT(browser.top, 0);
        // The control's own window follows.
        RECT inner{};
        GetClientRect(control.ControlWindow(), &inner);
        EXPECT_EQ(inner.right, 320);
        EXPECT_EQ(inner.bottom, 280);

        // A message queued now waits: the page has no time-out.
        ShowMessage(cockpit, answers, 2);
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(IsWindowVisible(TestSupport::CockpitChild(2264)));
        EXPECT_EQ(answers.All().size(), 1u);

        // New windows never open: a page of the news service goes to the shell, any other nowhere.
        EXPECT_TRUE(control.FireNewWindow3(ServicePage(L"/x")));
        EXPECT_TRUE(control.FireNewWindow3(L"https://elsewhere.example/x"));
        EXPECT_TRUE(control.FireNewWindow3(L"http://elsewhere.example/y"));
        EXPECT_EQ(opened.All(), std::vector<std::wstring>{ServicePage(L"/x") + L"|"});

        // Closed, the page stops and hides; then the waiting message comes.
        TestSupport::CloseCockpitPage();
        ASSERT_TRUE(TestSupport::WaitFor(
            [] { return TestSupport::CockpitFullyShown() && IsWindowVisible(TestSupport::CockpitChild(2268)); }));
        EXPECT_EQ(control.CountOf(L"Stop"), 1u);
        EXPECT_FALSE(IsWindowVisible(TestSupport::CockpitChild(2264)));
        EXPECT_EQ(answers.All().size(), 1u);
    }
    // The end answered the second message and took the control down with the window.
    EXPECT_EQ(answers.All().size(), 2u);
    EXPECT_TRUE(control.Called(L"Unadvise"));
    EXPECT_TRUE(control.Called(L"SetClientSite null"));
    EXPECT_EQ(control.Alive(), 0);
    EXPECT_EQ(document.Alive(), 0);
    EXPECT_EQ(control.ExtraReferences(), 0);
    EXPECT_EQ(document.ExtraReferences(), 0);
}

TEST(CockpitEmbeddedPage, WithoutAnEngineOrOnAnotherHostTheItemIsALinkMessage)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    TestSupport::FakeActiveXFactory control;
    TestSupport::FakeActiveXFactory missing(TestSupport::FakeActiveXFactory::Makes::kNothing);
    Opened opened;
    const TestSupport::TraceLogWatch log;
    {
        CCockpit cockpit(L"", opened.Seams(), WebBrowserEngine{&control, &missing});
        // Another host: the link message, and the engine is not even tried.
        const std::wstring otherHost = L"https://elsewhere.example/page";
        const CockpitNewsItem elsewhere = PageItem(otherHost);
        ASSERT_TRUE(cockpit.ShowNewsfeedMessage(&elsewhere));
        ASSERT_TRUE(TestSupport::WaitFor([] {
            return TestSupport::CockpitFullyShown() && TestSupport::CockpitVisibleChild(2260 + 2024) != nullptr;
        }));
        EXPECT_FALSE(log.OwnLinesContain(L"CWebBrowser2::Create"));
        TestSupport::CloseCockpitPage();
        ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(TestSupport::CockpitPopup()); }));

        // The service's page on a machine without the engine: one refusal, then link messages only.
        const std::wstring page = ServicePage(L"/items/9");
        const CockpitNewsItem item = PageItem(page);
        for (int shown = 0; shown < 2; ++shown)
        {
            ASSERT_TRUE(cockpit.ShowNewsfeedMessage(&item));
            ASSERT_TRUE(TestSupport::WaitFor([] {
                return TestSupport::CockpitFullyShown() && TestSupport::CockpitVisibleChild(2260 + 2024) != nullptr;
            }));
            EXPECT_EQ(TestSupport::CockpitChild(2264), nullptr);
            // Its button opens the address in the default browser.
            TestSupport::PressCockpitButton(2260);
            ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(TestSupport::CockpitPopup()); }));
        }
        EXPECT_EQ(opened.All(), (std::vector<std::wstring>{page + L"|", page + L"|"}));
    }
    EXPECT_EQ(log.OwnLinesWith(L"CWebBrowser2::Create: no HTML document engine"), 1u) << log.NewText();
    EXPECT_TRUE(control.Calls().empty());
    EXPECT_EQ(control.Alive(), 0);
}
