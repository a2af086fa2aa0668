// The update dialog under the display: its size, the bar following the
// download without smoothing, and that only the download's end closes it.
#include "main/window/AutoUpdateDlg.h"

#include "tests/foundation/WebTestServer.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"
#include "toolkit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

RECT ChildRect(HWND dialog, UINT id)
{
    RECT rect{};
    const HWND child = GetDlgItem(dialog, static_cast<int>(id));
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Stands in for the update: its download, run on the dialog's thread, drives
// the dialog as a real one would and notes what the dialog showed meanwhile.
class ScriptedUpdate : public CAltivoAutoUpdate
{
  public:
    explicit ScriptedUpdate(bool patchStarts) : CAltivoAutoUpdate(AutoUpdateEnvironment()), m_patchStarts(patchStarts)
    {
    }

    bool Check() override { return true; }
    bool StartPatch() override
    {
        ++starts;
        return m_patchStarts;
    }
    bool Download(IDownloadHost* host) override
    {
        auto* dialog = dynamic_cast<CAutoUpdateDlg*>(host);
        if (!dialog)
            return false;
        const HWND window = dialog->GetSafeHwnd();
        GetClientRect(window, &client);
        label = ChildRect(window, CAutoUpdateDlg::kLabelId);
        bar = ChildRect(window, CAutoUpdateDlg::kBarId);

        host->OnDownloadStart();
        host->OnDownloadProgress(0.4);
        shownFirst = TestSupport::WaitFor([&] { return dialog->GetShownProgress() == 1.0; });
        // Escape, the close box and the system close while the download runs: all ignored.
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        host->OnDownloadProgress(99.2);
        shownSecond = TestSupport::WaitFor([&] { return dialog->GetShownProgress() == 100.0; });
        openBeforeEnd = IsWindow(window) && !dialog->IsDone();
        host->OnDownloadEnd();
        return m_patchStarts;
    }

    int starts = 0;
    bool shownFirst = false;
    bool shownSecond = false;
    bool openBeforeEnd = false;
    RECT client{};
    RECT label{};
    RECT bar{};

  private:
    bool m_patchStarts;
};

class AutoUpdateDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(InitSharedLibrary()); }
    void TearDown() override { ShutdownSharedLibrary(); }
};

TEST_F(AutoUpdateDlgTest, BarJumpsToRoundedValuesAndOnlyTheDownloadEndCloses)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    // The patch starts: OK; it does not (a failed or cancelled download): Cancel.
    for (const bool patchStarts : {true, false})
    {
        ScriptedUpdate update(patchStarts);
        CAutoUpdateDlg dialog(&update, nullptr);
        const INT_PTR result = dialog.DoModal();
        EXPECT_EQ(result, patchStarts ? IDOK : IDCANCEL);
        EXPECT_EQ(update.starts, 1);
        EXPECT_TRUE(update.shownFirst) << "0.4 shows as 1 at once";
        EXPECT_TRUE(update.shownSecond) << "99.2 shows as 100 at once";
        EXPECT_TRUE(update.openBeforeEnd);

        EXPECT_EQ(update.client.right, CAutoUpdateDlg::kClientWidth);
        EXPECT_EQ(update.client.bottom, CAutoUpdateDlg::kClientHeight);
        EXPECT_EQ(update.label.left, 10);
        EXPECT_EQ(update.label.top, 20);
        EXPECT_EQ(update.label.right, CAutoUpdateDlg::kClientWidth - 10);
        EXPECT_GT(update.label.bottom, update.label.top);
        EXPECT_EQ(update.bar.top, update.label.bottom + 10);
        // Centred, the odd pixel to the right.
        EXPECT_EQ(update.bar.left, (CAutoUpdateDlg::kClientWidth - (update.bar.right - update.bar.left) + 1) / 2);
    }
}
class AutoUpdateDlgDownloadTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        ASSERT_TRUE(InitSharedLibrary());
    }
    void TearDown() override { ShutdownSharedLibrary(); }

    // A real update against the local server; no settings key, so nothing is noted.
    AutoUpdateEnvironment Environment(const wchar_t* kind) const
    {
        AutoUpdateEnvironment environment;
        environment.config.programId = L"Altivo";
        environment.config.serviceUrl = (L"https://127.0.0.1:" + std::to_wstring(port) + L"/update/" + kind).c_str();
        environment.config.language = L"en_II";
        environment.programVersion = L"3.1.0.7";
        environment.tempRoot = KvOSAL::KvPath(m_sandbox.Path().c_str());
        return environment;
    }

    TestSupport::SandboxFolder m_sandbox;
};

TEST_F(AutoUpdateDlgDownloadTest, ACancelledDownloadOrNoOfferEndsTheDialogWithCancel)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    {
        CAltivoAutoUpdate update(Environment(L"slow"));
        ASSERT_TRUE(update.Check());
        CAutoUpdateDlg dialog(&update, nullptr);
        bool moved = false;
        // Cancelled once the bar has moved, as the main window does when it is torn down.
        std::thread canceller([&] {
            moved = TestSupport::WaitFor([&] { return dialog.GetShownProgress() > 0.0; });
            update.Cancel();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        canceller.join();
        EXPECT_TRUE(moved);
        EXPECT_EQ(GetFileAttributesW(update.GetDownloadPath().GetPath()), INVALID_FILE_ATTRIBUTES);
    }
    // Without an offer the download never begins; the dialog still ends.
    CAltivoAutoUpdate none(Environment(L"none"));
    CAutoUpdateDlg dialog(&none, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}
} // namespace
