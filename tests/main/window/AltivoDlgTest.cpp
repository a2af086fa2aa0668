// The main dialog in this process under the display, without products and
// with an update check that asks no service: the ways in and out of its
// messages, its dimming and its page montage.
#include "main/window/AltivoDlg.h"
#include "main/window/settings/DialogServices.h"
#include "tests/main/window/MainDialogClass.h"

#include "tests/support/WaitFor.h"
#include "toolkit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// Answers as scripted, counting its checks.
class ScriptedUpdate : public CAltivoAutoUpdate
{
  public:
    explicit ScriptedUpdate(std::atomic<int>& checks) : CAltivoAutoUpdate(AutoUpdateEnvironment()), m_checks(checks) {}
    bool Check() override
    {
        ++m_checks;
        return false;
    }

  private:
    std::atomic<int>& m_checks;
};

BOOL CALLBACK NoteQuestion(HWND window, LPARAM parameter)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(parameter) = window;
    return FALSE;
}

// A message box the dialog's thread shows, or null.
HWND FindQuestion(DWORD threadId)
{
    HWND found = nullptr;
    EnumThreadWindows(threadId, NoteQuestion, reinterpret_cast<LPARAM>(&found));
    return found;
}

COLORREF ShownPixel(HWND window, int x, int y)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return pixel;
}

class AltivoDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitSharedLibrary());
        RegisterMainDialogClass();
        // A first start shows the settings wizard modally; these tests start after it was answered.
        DialogServices services = GetDialogServices();
        services.readSetting = [read = services.readSetting](const wchar_t* name, bool defaultValue) {
            return std::wstring(name) == L"SETTINGSWIZARD_SHOWN" || read(name, defaultValue);
        };
        m_services = std::make_unique<ScopedDialogServices>(services);
    }
    void TearDown() override
    {
        m_services.reset();
        ShutdownSharedLibrary();
    }

    // Runs the dialog modally while the script drives it from another thread;
    // the dialog's result.
    INT_PTR Run(CAltivoDlg& dialog, const std::function<void(HWND)>& script)
    {
        m_dialogThread = GetCurrentThreadId();
        std::thread driver([&] {
            HWND window = nullptr;
            const bool shown = TestSupport::WaitFor([&] {
                window = dialog.GetSafeHwnd();
                return window != nullptr && IsWindowVisible(window);
            });
            if (shown)
                script(window);
            else
                ADD_FAILURE() << "the dialog did not show";
        });
        const INT_PTR result = dialog.DoModal();
        driver.join();
        return result;
    }

    // The dialog is still up after the posted messages were handled.
    static bool StillOpen(HWND window)
    {
        SendMessageW(window, WM_NULL, 0, 0);
        Sleep(200);
        SendMessageW(window, WM_NULL, 0, 0);
        return IsWindow(window) && IsWindowVisible(window);
    }

    std::unique_ptr<ScopedDialogServices> m_services;
    std::atomic<int> m_checks{0};
    DWORD m_dialogThread = 0;
};
} // namespace

TEST_F(AltivoDlgTest, OnlyTheOwnWaysOutEndIt)
{
    if (!HasDisplay())
        GTEST_SKIP() << "the main window needs a display";
    CAltivoDlg dialog(nullptr, L"", nullptr, std::make_unique<ScriptedUpdate>(m_checks));
    bool afterEscape = false;
    bool afterForeignMessages = false;
    bool asked = false;
    bool afterDeclined = false;
    const INT_PTR result = Run(dialog, [&](HWND window) {
        // Escape, Enter and the cancel command do nothing.
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        afterEscape = StillOpen(window);

        // Messages anyone can post: no wizard, no update, nothing ignored ends it.
        PostMessageW(window, CAltivoDlg::kMobileWizard, 0, 0);
        PostMessageW(window, CAltivoDlg::kUpdateFound, 0, 0);
        PostMessageW(window, CAltivoDlg::kIgnoredFirst, 1, 1);
        afterForeignMessages = StillOpen(window);

        // A restart that this process did not ask for is a question; No keeps the window.
        PostMessageW(window, CAltivoDlg::kRebootNeeded, 1, 0);
        HWND question = nullptr;
        asked = TestSupport::WaitFor([&] { return (question = FindQuestion(m_dialogThread)) != nullptr; });
        if (question)
            PostMessageW(question, WM_COMMAND, IDNO, 0);
        TestSupport::WaitFor([&] { return FindQuestion(m_dialogThread) == nullptr; });
        afterDeclined = StillOpen(window);

        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(afterEscape);
    EXPECT_TRUE(afterForeignMessages);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(afterDeclined);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(dialog.IsRestartRequested());
    // The update thread's own check (its thread runs on its own time), and no second one for the foreign 3026.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return m_checks.load() >= 1; }));
    EXPECT_EQ(m_checks.load(), 1);
}

TEST_F(AltivoDlgTest, TheOwnRestartRequestEndsItWithARestart)
{
    if (!HasDisplay())
        GTEST_SKIP() << "the main window needs a display";
    CAltivoDlg dialog(nullptr, L"", nullptr, std::make_unique<ScriptedUpdate>(m_checks));
    Run(dialog, [&](HWND) { dialog.RequestRestart(); });
    EXPECT_TRUE(dialog.IsRestartRequested());
}

TEST_F(AltivoDlgTest, DimmingDarkensByItsAlphaAndClears)
{
    if (!HasDisplay())
        GTEST_SKIP() << "the main window needs a display";
    CAltivoDlg dialog(nullptr, L"", nullptr, std::make_unique<ScriptedUpdate>(m_checks));
    COLORREF before = 0, dimmed = 0, after = 0;
    Run(dialog, [&](HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        // In the page area above the foot bar only the dialog's fill shows.
        const int x = client.right - 20;
        const int y = client.bottom - 80;
        before = ShownPixel(window, x, y);
        // The repaint runs on the dialog's thread: read until it has shown.
        SendMessageW(window, CAltivoDlg::kDimMessage, 1, 0);
        (void)TestSupport::WaitFor([&] {
            dimmed = ShownPixel(window, x, y);
            return dimmed != before;
        });
        SendMessageW(window, CAltivoDlg::kDimMessage, 0, 0);
        (void)TestSupport::WaitFor([&] {
            after = ShownPixel(window, x, y);
            return after == before;
        });
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    // A light fill, so that darkening shows.
    ASSERT_GT(GetRValue(before) + GetGValue(before) + GetBValue(before), 300);
    const auto darkened = [](BYTE channel) { return channel * (255 - CAltivoDlg::kDimAlpha) / 255; };
    EXPECT_NEAR(GetRValue(dimmed), darkened(GetRValue(before)), 2);
    EXPECT_NEAR(GetGValue(dimmed), darkened(GetGValue(before)), 2);
    EXPECT_NEAR(GetBValue(dimmed), darkened(GetBValue(before)), 2);
    EXPECT_EQ(after, before);
}

TEST_F(AltivoDlgTest, TheMontageIsWrittenAndNeverOverwritten)
{
    if (!HasDisplay())
        GTEST_SKIP() << "the main window needs a display";
    CAltivoDlg dialog(nullptr, L"", nullptr, std::make_unique<ScriptedUpdate>(m_checks));
    std::wstring first, second;
    Run(dialog, [&](HWND window) {
        SendMessageW(window, WM_COMMAND, CAltivoDlg::kCommandScreenshots, 0);
        first = dialog.GetLastMontage().GetString();
        SendMessageW(window, WM_COMMAND, CAltivoDlg::kCommandScreenshots, 0);
        second = dialog.GetLastMontage().GetString();
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + L"_2.png");
    EXPECT_NE(first.find(L"\\Altivo_en_II_"), std::wstring::npos) << std::string(first.begin(), first.end());
    // The montage holds the dashboard at least: the window's client size.
    EXPECT_GT(std::filesystem::file_size(first), 0u);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}
