// The tray's update thread against the web tests' local server: the gate of
// USER_MESSAGESHOWN, the stop during the delay, the offer posted as
// WM_USER + 101 to a window standing in for the frame, and the seven-day rule
// of the update client it uses.
#include "tray/periphery/UpdateCheckThread.h"

#include "foundation/registry/RegistrySettings.h"
#include "framework/services/AltivoAutoUpdate.h"

#include "tests/foundation/WebTestServer.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr LONGLONG kNow = 1797249600; // 2026-12-14 12:00 UTC
constexpr LONGLONG kDay = 86400;

// A window of the test thread that counts the offers its thread was sent.
class FrameStandIn : public CWnd
{
  public:
    FrameStandIn() { created = CreateEx(0, L"STATIC", L"frame", 0, RECT{}, HWND_MESSAGE); }
    ~FrameStandIn() override { DestroyWindow(); }
    static int Offers()
    {
        MSG message{};
        int offers = 0;
        while (PeekMessageW(&message, nullptr, UpdateCheckJob::kUpdateAvailableMessage,
                            UpdateCheckJob::kUpdateAvailableMessage, PM_REMOVE))
            ++offers;
        return offers;
    }
    bool created = false;
};

class UpdateCheckThreadTest : public WebServerTest
{
  protected:
    void TearDown() override
    {
        CRegistrySettings settings(m_regKey.c_str());
        if (settings.HasKey())
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, settings.GetKeyPath().GetString(), KEY_WOW64_32KEY, 0);
    }

    // A job without waits whose check is a real update client asking servicePath?tag=<tag>.
    UpdateCheckJob Job(const std::wstring& servicePath, bool messageShown)
    {
        UpdateCheckJob job;
        job.frame = &m_frame;
        job.pollMs = 1;
        job.windowPolls = 0;
        job.delayPolls = 0;
        job.userMessageShown = [messageShown] { return messageShown; };
        job.check = [this, servicePath] {
            AutoUpdateEnvironment environment;
            environment.config.programId = L"Altivo";
            environment.config.serviceUrl =
                (L"https://127.0.0.1:" + std::to_wstring(port) + servicePath + L"?tag=" + m_tag).c_str();
            environment.config.language = L"en_II";
            environment.programVersion = L"3.1.0.7";
            environment.regKey = m_regKey.c_str();
            environment.tempRoot = KvOSAL::KvPath(m_sandbox.Path().c_str());
            environment.clock = [] { return kNow; };
            environment.track = [](const wchar_t*, const wchar_t*, const CString&) {};
            CAltivoAutoUpdate update(environment);
            return update.Check();
        };
        return job;
    }

    // How many requests the server had for this test's tag.
    int Requests() const { return CountedRequests(m_tag, port); }

    void RememberFailedTry(LONGLONG when)
    {
        CRegistrySettings settings(m_regKey.c_str());
        ASSERT_TRUE(settings.WriteInt64(CAltivoAutoUpdate::kLastTryValue, when));
        ASSERT_TRUE(settings.WriteString(CAltivoAutoUpdate::kLastVersionValue, L"9.1.0.good"));
    }

    FrameStandIn m_frame;
    TestSupport::SandboxFolder m_sandbox;
    std::wstring m_regKey = L"AltivoTrayUpdateTest" + std::to_wstring(GetCurrentProcessId());
    std::wstring m_tag = UniqueTag(L"trayupdate");
};
} // namespace

TEST_F(UpdateCheckThreadTest, WithoutTheWelcomePagesShownTheServiceIsNeverAsked)
{
    EXPECT_EQ(RunUpdateCheck(Job(L"/update/good", false)), 0u);
    EXPECT_EQ(m_frame.Offers(), 0);
    EXPECT_EQ(Requests(), 0);
}

TEST_F(UpdateCheckThreadTest, AFrameGoingAwayEndsTheDelayWithoutARequest)
{
    UpdateCheckJob job = Job(L"/update/good", true);
    std::atomic<bool> stop{true};
    job.stop = &stop;
    job.delayPolls = 3001;
    job.pollMs = 100;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunUpdateCheck(job), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard) << "not the delay of 300 s";
    EXPECT_EQ(Requests(), 0);
    EXPECT_EQ(m_frame.Offers(), 0);
}

// The service URL carries "?tag=...": the client's parameters must follow
// with "&", or the server sees no program and offers nothing.
TEST_F(UpdateCheckThreadTest, AnOfferIsPostedToTheFrameOnceAndNeverAfterItsWindowIsGone)
{
    ASSERT_TRUE(m_frame.created);
    EXPECT_EQ(RunUpdateCheck(Job(L"/update/good", true)), 0u);
    EXPECT_EQ(m_frame.Offers(), 1);
    EXPECT_EQ(Requests(), 1);

    EXPECT_EQ(RunUpdateCheck(Job(L"/update/none", true)), 0u);
    EXPECT_EQ(m_frame.Offers(), 0);

    // The system may hand the frame's old handle to another window: the offer is dropped, and said so.
    m_frame.DestroyWindow();
    const TestSupport::TraceLogWatch watch;
    EXPECT_EQ(RunUpdateCheck(Job(L"/update/good", true)), 0u);
    EXPECT_EQ(m_frame.Offers(), 0);
    EXPECT_TRUE(watch.OwnLinesContain(L"the update offer reached no window")) << std::wstring(watch.NewText()).c_str();
}

TEST_F(UpdateCheckThreadTest, TheSameVersionIsOfferedAgainOnlyAfterSevenDays)
{
    const struct
    {
        LONGLONG failedAt;
        int offers;
    } cases[] = {
        {kNow - 3 * kDay, 0},
        {kNow - 7 * kDay + 1, 0},
        {kNow - 7 * kDay, 1},
    };
    for (const auto& c : cases)
    {
        RememberFailedTry(c.failedAt);
        EXPECT_EQ(RunUpdateCheck(Job(L"/update/good", true)), 0u);
        EXPECT_EQ(m_frame.Offers(), c.offers) << (kNow - c.failedAt);
    }
}
