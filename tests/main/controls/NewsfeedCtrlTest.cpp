// The news widget under the display on a test window of its own, in the
// fixture installation: product.cfg's newsfeed section, the settings key's
// reminder values and a news item the test hands in; the addresses and module
// pages it would open are recorded instead.
#include "main/controls/widgets/NewsfeedCtrl.h"

#include "main/hosting/NorviProduct.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SlowWaits.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using NewsfeedRule::kModeFixedText;
using NewsfeedRule::kModeNewsItem;
using NewsfeedRule::kModePicture;
using NewsfeedRule::kModeReminder;

std::wstring ProductCfg()
{
    return TestSupport::ProgramFolder() + L"product.cfg";
}

std::wstring Grafix(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"grafix\\" + name;
}

// Writes one key of the newsfeed section. A widget that already exists sees the change where it
// reads the setting late, as it does with url on a click.
void SetNewsSetting(const wchar_t* key, const wchar_t* value)
{
    ASSERT_TRUE(WritePrivateProfileStringW(L"newsfeed", key, value, ProductCfg().c_str()));
}

void DeleteSettingsValue(const wchar_t* name)
{
    CRegistrySettings settings;
    HKEY key = nullptr;
    // The flag picks the 32-bit view of the registry whatever the bitness of the test. If the key
    // cannot be opened there is nothing to delete and the helper returns quietly; a missing value
    // is passed over as well.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings.GetKeyPath().GetString(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                      &key) == ERROR_SUCCESS)
    {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

// Seconds since 1970 in UTC, the unit in which the reminder's time is stored and compared.
LONGLONG Now()
{
    return static_cast<LONGLONG>(_time64(nullptr));
}

// The widget's button shows its label in capitals, so expected labels go through this. The text is
// taken by value and the caller's string stays as it is.
CString Upper(CString text)
{
    text.MakeUpper();
    return text;
}

// A product without a bundle whose sub-module 0 is the registry cleaner.
class CleanerProduct : public CNorviProduct
{
  public:
    // The identifier is in capitals while the stored reminder names "Regscrub", so the two match
    // only if case is ignored.
    CleanerProduct() : CNorviProduct(L"NoSuchProduct", 0) { m_info.identifier = L"REGSCRUB"; }
    // Any index but 0, negative ones included, gives null, which the widget has to bear in
    // OnSolveEnd.
    const NorviModuleInfo* GetSubModuleInfo(int index) override { return index == 0 ? &m_info : nullptr; }

  private:
    NorviModuleInfo m_info;
};

// The widget's input lies outside the process, in product.cfg, the registry and the grafix folder,
// so it is cleared both before and after each test. A test writes its settings first, then calls
// Make, which returns once the store has answered, or MakeWith, which returns at once; Click then
// fills opened or pages.
class NewsfeedCtrlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(InitSharedLibrary());
        ASSERT_TRUE(parent.created);
        ASSERT_TRUE(CRegistrySettings().HasKey()) << "the fixture's install.cfg names the settings key";
        ClearState();
    }

    void TearDown() override
    {
        // The widget goes before the toolkit is shut down and before the state is cleared. Its
        // functions also point into this fixture, whose vectors are destroyed ahead of the widget
        // pointer, so it must not live on until then.
        widget.reset();
        ShutdownSharedLibrary();
        ClearState();
    }

    static void ClearState()
    {
        // A null key name removes the whole section, so no title, url or img of an earlier test
        // remains.
        WritePrivateProfileStringW(L"newsfeed", nullptr, nullptr, ProductCfg().c_str());
        for (const wchar_t* value : {CNewsfeedCtrl::kLastCheckTimeValue, CNewsfeedCtrl::kLastCheckTitleValue,
                                     CNewsfeedCtrl::kLastCheckTextValue, CNewsfeedCtrl::kLastCheckModuleValue})
            DeleteSettingsValue(value);
        DeleteFileW(Grafix(L"news-picture.png").c_str());
    }

    // Title, text and module are the same each time; the time alone decides whether the widget
    // shows the reminder.
    static void WriteReminder(LONGLONG time)
    {
        CRegistrySettings settings;
        ASSERT_TRUE(settings.WriteInt64(CNewsfeedCtrl::kLastCheckTimeValue, time));
        ASSERT_TRUE(settings.WriteString(CNewsfeedCtrl::kLastCheckTitleValue, L"Your scheduled check"));
        ASSERT_TRUE(settings.WriteString(CNewsfeedCtrl::kLastCheckTextValue, L"It found 3 problems."));
        ASSERT_TRUE(settings.WriteString(CNewsfeedCtrl::kLastCheckModuleValue, L"Regscrub"));
    }

    void Make(std::optional<NewsfeedItem> item = std::nullopt, int width = 200, int height = 200)
    {
        CNewsfeedCtrl::Options options;
        // The item is copied into the function, which the widget keeps and calls on another thread
        // after this helper's parameter may be gone. Without an item it returns false and leaves
        // out untouched.
        options.currentItem = [item](NewsfeedItem& out) {
            if (item)
                out = *item;
            return item.has_value();
        };
        MakeWith(std::move(options), width, height);
        // The store is asked on a worker; its answer is posted to the widget.
        ASSERT_TRUE(TestSupport::PumpUntil([this] { return !widget->IsWaitingForNews(); }));
    }

    // Does not wait for the store, so a test can look at the widget while the question is still
    // open. The two functions set here replace whatever the caller put there, so no browser or
    // page ever opens.
    void MakeWith(CNewsfeedCtrl::Options options, int width = 200, int height = 200)
    {
        options.openAddress = [this](const CString& address) { opened.push_back(address); };
        options.openModulePage = [this](const CString& module) { pages.push_back(module); };
        widget = std::make_unique<CNewsfeedCtrl>(std::move(options));
        ASSERT_TRUE(widget->Create(&parent, nullptr, nullptr));
        widget->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER);
        widget->Layout();
    }

    void Click()
    {
        // The message a button sends to its parent: a high word of 0 is BN_CLICKED. SendMessage
        // returns only after the widget has handled it, so the tests can look at opened and pages
        // right away.
        SendMessageW(widget->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CNewsfeedCtrl::kButtonId, 0),
                     reinterpret_cast<LPARAM>(widget->GetButton().GetSafeHwnd()));
    }

    ToolkitTest::CommandParent parent;
    std::unique_ptr<CNewsfeedCtrl> widget;
    std::vector<CString> opened;
    std::vector<CString> pages;
};

TEST_F(NewsfeedCtrlTest, TheFixedTextOpensOnlyAWebTutorialAddress)
{
    SetNewsSetting(L"title", L"Tips for a fast computer");
    SetNewsSetting(L"url", L"https://corvanti.example/tutorial");
    // There is no item and no reminder, so the fixed text is what remains. Only title and url are
    // set; the text and the button label come from the localized fallbacks.
    Make();
    EXPECT_EQ(widget->GetMode(), kModeFixedText);
    EXPECT_EQ(widget->GetTitleLabel().GetText(), CString(L"Tips for a fast computer"));
    EXPECT_EQ(widget->GetTextLabel().GetText(), LoadLocalizedString(L"IDS_DASHBOARD_NEWS_FALLBACK_TEXT", true));
    EXPECT_FALSE(widget->GetTextLabel().GetText().IsEmpty());
    EXPECT_EQ(widget->GetButton().GetLabelText(0),
              Upper(LoadLocalizedString(L"IDS_DASHBOARD_NEWS_FALLBACK_BUTTON", true)));
    EXPECT_TRUE(widget->GetButton().IsVisible());
    Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CString(L"https://corvanti.example/tutorial"));

    // A setting that names a program or a file opens nothing.
    SetNewsSetting(L"url", L"C:\\Windows\\notepad.exe");
    Click();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(NewsfeedCtrlTest, ANewsItemShowsItsTextsColoursAndLink)
{
    NewsfeedItem item;
    item.id = L"n42";
    item.nid = L"7";
    item.title = L"Spring offer";
    item.text = L"Half the price until Sunday.";
    item.link = L"https://corvanti.example/offer";
    // In COLORREF order this is red 0x99, green 0x66 and blue 0x33; backgroundSet tells the widget
    // that the colour is meant.
    item.background = 0x00336699;
    item.backgroundSet = true;
    WriteReminder(Now() - 5); // the item goes first
    Make(item);
    EXPECT_EQ(widget->GetMode(), kModeNewsItem);
    EXPECT_EQ(widget->GetTitleLabel().GetText(), CString(L"Spring offer"));
    EXPECT_EQ(widget->GetTextLabel().GetText(), CString(L"Half the price until Sunday."));
    EXPECT_EQ(widget->GetBackgroundColor(), 0x00336699u);
    EXPECT_EQ(widget->GetButton().GetLabelText(0), Upper(LoadLocalizedString(L"IDS_DASHBOARD_NEWS_FEED_BUTTON", true)))
        << "an item without btntext";
    EXPECT_TRUE(widget->GetButton().IsVisible());
    Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], item.link);
    // Showing a reminder sets its time to -1, so a time still above 0 proves that it was not used
    // up by the item shown in its place.
    EXPECT_GT(CRegistrySettings().ReadInt64(CNewsfeedCtrl::kLastCheckTimeValue, -1), 0) << "the reminder waits";

    // Without a link the button is hidden but still gets its label, in capitals like any other.
    item.link = CString();
    item.buttonText = L"Go";
    // Without this the old widget would still exist while Make builds the new one.
    widget.reset();
    Make(item);
    EXPECT_FALSE(widget->GetButton().IsVisible()) << "no url: no button";
    EXPECT_TRUE(widget->GetTitleLabel().IsVisible());
    EXPECT_TRUE(widget->GetTextLabel().IsVisible());
    EXPECT_EQ(widget->GetButton().GetLabelText(0), CString(L"GO"));
}

TEST_F(NewsfeedCtrlTest, TheStoreIsAskedOffTheWindowThreadAndTheReminderWaitsForItsAnswer)
{
    WriteReminder(Now() - 5);
    // A manual-reset event, not yet set: it holds the store's answer back until the test lets it
    // go, and stays set until ResetEvent.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    // Written on the worker and read on the test's thread.
    std::atomic<DWORD> askingThread{0};
    CNewsfeedCtrl::Options options;
    // Captures the test's locals by reference, so each widget made here has to be gone before the
    // test returns.
    options.currentItem = [&](NewsfeedItem& item) {
        askingThread = GetCurrentThreadId();
        // A store that downloads: the window must not wait for it.
        WaitForSingleObject(release, TestSupport::kHangGuardMs);
        item.id = L"n1";
        item.title = L"Late offer";
        item.link = L"https://corvanti.example/late";
        return true;
    };
    MakeWith(std::move(options));
    // Time for an answer that came too early to be delivered; without the pump the widget would
    // look as if it waited in any case.
    TestSupport::PumpFor(100);
    EXPECT_TRUE(widget->IsWaitingForNews());
    EXPECT_EQ(widget->GetMode(), kModeFixedText) << "the fixed text while the store is asked";
    EXPECT_GT(CRegistrySettings().ReadInt64(CNewsfeedCtrl::kLastCheckTimeValue, -1), 0)
        << "the reminder is not used up before the answer";

    SetEvent(release);
    ASSERT_TRUE(TestSupport::PumpUntil([this] { return !widget->IsWaitingForNews(); }));
    EXPECT_NE(askingThread.load(), 0u);
    // The store must have been asked on another thread, and the check above makes sure that it was
    // asked at all.
    EXPECT_NE(askingThread.load(), GetCurrentThreadId());
    EXPECT_EQ(widget->GetMode(), kModeNewsItem);
    EXPECT_EQ(widget->GetTitleLabel().GetText(), CString(L"Late offer"));
    EXPECT_GT(CRegistrySettings().ReadInt64(CNewsfeedCtrl::kLastCheckTimeValue, -1), 0) << "the reminder waits";

    // A widget that goes while its store is still asked waits for the question, then is gone.
    ResetEvent(release);
    widget.reset();
    options = CNewsfeedCtrl::Options{};
    options.currentItem = [&](NewsfeedItem&) {
        // Nobody sets the event again, so this wait runs its full 200 ms and gives the reset below
        // a question that is still open.
        WaitForSingleObject(release, 200);
        return false;
    };
    MakeWith(std::move(options));
    widget.reset();
    // Anything the worker posted to the destroyed widget is handled here and must do no harm.
    PumpPendingMessages();
    // Closed last, when no worker can still be waiting on it.
    CloseHandle(release);
}

TEST_F(NewsfeedCtrlTest, TheReminderOfACheckSinceTheBootIsShownOnce)
{
    // Five seconds ago lies after the boot on any machine that has been up longer than that.
    WriteReminder(Now() - 5);
    Make();
    EXPECT_EQ(widget->GetMode(), kModeReminder);
    EXPECT_EQ(widget->GetTitleLabel().GetText(), CString(L"Your scheduled check"));
    EXPECT_EQ(widget->GetTextLabel().GetText(), CString(L"It found 3 problems."));
    EXPECT_EQ(widget->GetButton().GetLabelText(0), Upper(LoadLocalizedString(L"IDS_DASHBOARD_NEWS_TRAY_BUTTON", true)));
    // The time becomes -1 as soon as the reminder is shown, not when it is clicked, which is why
    // the second widget below falls back to the fixed text.
    EXPECT_EQ(CRegistrySettings().ReadInt64(CNewsfeedCtrl::kLastCheckTimeValue, 0), -1);
    Click();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], CString(L"Regscrub"));
    EXPECT_TRUE(opened.empty());

    widget.reset();
    Make();
    EXPECT_EQ(widget->GetMode(), kModeFixedText) << "shown once";

    // Now less the time since the boot: with 3,600,000 ms of uptime it is an hour ago.
    const LONGLONG bootTime = Now() - static_cast<LONGLONG>(GetTickCount64() / 1000);
    // A minute before the boot, no time at all and the mark of a used reminder. WriteReminder
    // stores title, text and module each time, so only the time can be the reason for the fixed
    // text.
    for (const LONGLONG time : {bootTime - 60, 0LL, -1LL})
    {
        WriteReminder(time);
        widget.reset();
        Make();
        EXPECT_EQ(widget->GetMode(), kModeFixedText) << time;
    }
}

TEST_F(NewsfeedCtrlTest, SolvingTheRemindedModuleEndsTheReminder)
{
    WriteReminder(Now() - 5);
    Make();
    ASSERT_EQ(widget->GetMode(), kModeReminder);
    CleanerProduct product;
    // The product has no sub-module 1 and none at -1, so neither call names the reminded module.
    // The pump then gives a wrongly posted change the chance to show.
    widget->OnSolveEnd(&product, 1); // another module
    widget->OnSolveEnd(&product, -1);
    PumpPendingMessages();
    EXPECT_EQ(widget->GetMode(), kModeReminder);

    // Showing the reminder has already set the time to -1. A fresh time makes the test strict: if
    // the solve did not use it up, the widget created again would show the reminder once more.
    ASSERT_TRUE(CRegistrySettings().WriteInt64(CNewsfeedCtrl::kLastCheckTimeValue, Now() - 5));
    widget->OnSolveEnd(&product, 0); // as from an action thread: only posted
    // Still the old mode, because nothing has been pumped since the call; the change happens only
    // when the window handles the posted message.
    EXPECT_EQ(widget->GetMode(), kModeReminder);
    EXPECT_TRUE(TestSupport::PumpUntil([&] { return widget->GetMode() == kModeFixedText; }))
        << "created again without the reminder";
    EXPECT_EQ(CRegistrySettings().ReadInt64(CNewsfeedCtrl::kLastCheckTimeValue, 0), -1);
    EXPECT_EQ(widget->GetTitleLabel().GetText(), LoadLocalizedString(L"IDS_DASHBOARD_NEWS_FALLBACK_TITLE", true));
}

TEST_F(NewsfeedCtrlTest, APictureBesideTheAtlasReplacesEverything)
{
    // Any real picture will do; FALSE lets the copy replace a file left from before.
    ASSERT_TRUE(CopyFileW(Grafix(L"logo.png").c_str(), Grafix(L"news-picture.png").c_str(), FALSE));
    NewsfeedItem item;
    item.title = L"Spring offer";
    item.link = L"https://corvanti.example/offer";
    SetNewsSetting(L"img", L"news-picture.png");
    SetNewsSetting(L"url", L"https://corvanti.example/picture");
    // The item is there as well, so the mode below shows that the picture goes before a news item.
    Make(item);
    EXPECT_EQ(widget->GetMode(), kModePicture);
    EXPECT_FALSE(widget->GetTitleLabel().IsVisible());
    EXPECT_FALSE(widget->GetTextLabel().IsVisible());
    CZoCtrl_Button& button = widget->GetButton();
    EXPECT_TRUE(button.IsVisible());
    EXPECT_GT(button.GetWidth(), 0);
    // Centred both ways in the 200 x 200 widget; the size comes from the picture, so it is read
    // from the button and not written down.
    EXPECT_EQ(button.GetLeft(), (200 - button.GetWidth()) / 2);
    EXPECT_EQ(button.GetTop(), (200 - button.GetHeight()) / 2);
    Click();
    ASSERT_EQ(opened.size(), 1u);
    // The address is the url setting, not the link of the item that was passed over.
    EXPECT_EQ(opened[0], CString(L"https://corvanti.example/picture"));

    // A file that is not there, a path that climbs out of the grafix folder and a full path: each
    // is refused and the widget falls back to the fixed text.
    for (const wchar_t* name : {L"missing.png", L"..\\install.cfg", L"C:\\Altivo\\fixtures\\widgets\\grafix\\logo.png"})
    {
        SetNewsSetting(L"img", name);
        widget.reset();
        Make();
        EXPECT_EQ(widget->GetMode(), kModeFixedText) << name;
    }
}

TEST_F(NewsfeedCtrlTest, LongTextsShrinkButNotBelowSixPoints)
{
    NewsfeedItem item;
    item.title = L"A rather long headline for a narrow widget";
    std::wstring text;
    // 60 times 27 characters, 1620 in all, far too much for the space at any size allowed, so the
    // shrinking has to stop at its lower limit.
    for (int i = 0; i < 60; ++i)
        text += L"Many words that never fit. ";
    item.text = text.c_str();
    item.link = L"https://corvanti.example/offer";
    Make(item, 200, 150);
    // Below 12 shows that the text was shrunk at all. The title may keep its 14 if it fits, so for
    // it only the range is checked.
    const int textSize = widget->GetTextLabel().GetFontSize();
    EXPECT_LT(textSize, 12);
    EXPECT_GE(textSize, NewsfeedRule::kSmallestFontSize);
    EXPECT_LE(widget->GetTitleLabel().GetFontSize(), 14);
    EXPECT_GE(widget->GetTitleLabel().GetFontSize(), NewsfeedRule::kSmallestFontSize);
    EXPECT_EQ(widget->GetTitleLabel().GetTop(), 17);
    // The button starts at 110 and is 30 high, which leaves 10 below it; the text keeps the same
    // 10 on either side, 200 - 20 = 180.
    EXPECT_EQ(widget->GetButton().GetTop(), 150 - 40);
    EXPECT_EQ(widget->GetButton().GetHeight(), 30);
    EXPECT_EQ(widget->GetTextLabel().GetLeft(), 10);
    EXPECT_EQ(widget->GetTextLabel().GetWidth(), 180);
}
} // namespace
