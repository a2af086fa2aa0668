// Altivo.exe started from a fixture installation whose update service is the
// web tests' local server: an offer takes over the start, the update dialog
// shows instead of the main window, and the program ends when it closes.
#include "tests/main/AltivoFixture.h"
#include "tests/main/MainTestHelpers.h"

#include "tests/foundation/WebTestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr DWORD kWaitMs = AltivoFixture::kLongWaitMs;
constexpr wchar_t kMainClass[] = L"AltivoDlgClass";
// Windows gives this class to its standard dialogs, so any dialog of the process matches, not just
// the update dialog.
constexpr wchar_t kDialogClass[] = L"#32770";

class AltivoUpdateRun : public WebServerTest
{
  protected:
    void SetUp() override
    {
        // The skip returns before the base set-up and keeps the test body from running.
        if (!HasDisplay())
            GTEST_SKIP() << "the main window needs a display";
        WebServerTest::SetUp();
        // The tests read this same patch-runs.txt to learn whether a patch was started.
        SetEnvironmentVariableW(L"ALTIVO_PATCH_RECORD", fixture.Path(L"patch-runs.txt").c_str());
    }
    // The variable belongs to the whole test process and would otherwise outlast this test.
    void TearDown() override { SetEnvironmentVariableW(L"ALTIVO_PATCH_RECORD", nullptr); }

    // Must run before the program is started. The kind ends the URL and comes back in the version
    // reported: L"slow" asks for /update/slow and is tracked as 9.1.0.slow.
    void Offer(const wchar_t* kind) const
    {
        const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(port) + L"/update/" + kind;
        fixture.SetInstallValue(L"WEB", L"UpdateURL", url.c_str());
    }

    // Waits until the update dialog shows; notes whether the main window was hidden then.
    bool WaitForUpdateDialog(const ChildProcess& altivo, bool& mainHidden) const
    {
        // The wait also ends when the program has gone, so a true result alone does not prove that
        // a dialog showed; the caller checks Running() as well.
        return WaitUntil(
            [&] {
                const HWND update = FindProcessWindow(altivo.Id(), kDialogClass);
                const HWND main = FindProcessWindow(altivo.Id(), kMainClass);
                // Written anew on each poll, so the caller gets the state at the last one; it is
                // false while no main window exists.
                mainHidden = main && !IsWindowVisible(main);
                return (update && IsWindowVisible(update)) || !altivo.Running();
            },
            kWaitMs);
    }

    AltivoFixture fixture;
};

TEST_F(AltivoUpdateRun, AnOfferHidesTheMainWindowShowsTheDialogStartsThePatchAndEnds)
{
    Offer(L"slow");
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"");
    bool mainHidden = false;
    ASSERT_TRUE(WaitForUpdateDialog(altivo, mainHidden));
    EXPECT_TRUE(altivo.Running()) << "the update dialog never showed";
    EXPECT_TRUE(mainHidden);

    EXPECT_EQ(altivo.WaitForExit(), 0u);
    // Polled although the program has ended, because the record may appear later than its exit.
    ASSERT_TRUE(WaitUntil([&] { return !fixture.ReadText(L"patch-runs.txt").empty(); }, kWaitMs));
    const std::string runs = fixture.ReadText(L"patch-runs.txt");
    EXPECT_TRUE(Contains(runs, "Update_Corvanti_Altivo_Auto.exe")) << runs;
    EXPECT_TRUE(Contains(runs, " /nocheckforupdate\n")) << runs;
    EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"DLG ### update dialog ended (1)"));
    const std::string calls = fixture.TrackerCalls();
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|PATCH_DOWNLOAD|9.1.0.slow|||0\n")) << calls;
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|PATCH_INSTALL|9.1.0.slow|||0\n")) << calls;
}

TEST_F(AltivoUpdateRun, ARejectedPatchEndsTheDialogWithCancelAndStartsNothing)
{
    Offer(L"foreign");
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"");
    EXPECT_EQ(altivo.WaitForExit(), 0u);
    // 2 is IDCANCEL, against 1 (IDOK) when the patch is accepted.
    EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"DLG ### update dialog ended (2)"));
    EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"AUTOUPDATE - ERROR in FileSignature 9.1.0.foreign"));
    EXPECT_EQ(fixture.ReadText(L"patch-runs.txt"), "");
    const std::string calls = fixture.TrackerCalls();
    EXPECT_TRUE(Contains(calls, "T TrackEvent CRASH|PATCH_DOWNLOADERROR_HASHINVALID|9.1.0.foreign|||0\n")) << calls;
}
} // namespace
