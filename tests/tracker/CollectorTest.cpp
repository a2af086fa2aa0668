// The classic tracker with the real HTTPS sender against the local test
// server's collector: what arrives, consent stored by another process, and an
// end that does not wait long for a collector that never answers.
#include "tests/foundation/WebTestServer.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/web/WinInetTransport.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/kpi/KpiTracker.h"
#include "tracker/ua/UaTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace
{
// The system's own transport, whose connection state the test switches.
struct ConnectionSwitch
{
    std::atomic<bool> connected{false};
    std::atomic<int> checks{0};
};

class SwitchedTransport final : public WinInetTransport
{
  public:
    explicit SwitchedTransport(std::shared_ptr<ConnectionSwitch> state) : m_state(std::move(state)) {}
    bool IsSystemConnected() override
    {
        ++m_state->checks;
        return m_state->connected && WinInetTransport::IsSystemConnected();
    }

  private:
    std::shared_ptr<ConnectionSwitch> m_state;
};

class CollectorTest : public WebServerTest
{
  protected:
    std::string CollectorConfig(const std::wstring& path) const
    {
        return "[install]\r\ntracking=1\r\nGAURL=https://127.0.0.1:" + std::to_string(port) + Utf8(path) +
               "\r\nGAID=UA-1\r\nProductName=Altivo\r\nUserContentPath=" + Utf8(sandbox.DataFolder()) + "\r\n";
    }
    TrackerEnvironment RealEnvironment() const
    {
        TrackerEnvironment environment = sandbox.Environment();
        environment.makeSender = [] { return MakeHttpsHitSender(); };
        return environment;
    }
    // What the collector kept under the tag, one request a line.
    std::string Collected(const std::wstring& tag) const
    {
        CZoHTTPComunicator client;
        CString url(WebTest::Url((L"/collected/" + tag).c_str()));
        std::string answer;
        DWORD size = 0;
        client.SendRequest(&answer, &size, url, nullptr, 0, port);
        return answer;
    }
    static std::wstring Tag()
    {
        return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    }

    TrackerTest::Sandbox sandbox;
};
} // namespace

TEST_F(CollectorTest, HitsArriveUntilAnotherProcessStoresAnOptOut)
{
    const std::wstring tag = Tag();
    sandbox.WriteConfig(CollectorConfig(L"/collect/" + tag + L"?"));
    auto tracker = std::make_unique<ClassicTracker>(RealEnvironment());
    tracker->TrackEvent(L"Clicks", L"Btn ok", L"x", L"3", L"", 0);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return Collected(tag).find("CLICKS*BTN%20OK*X") != std::string::npos; }));
    const std::string before = Collected(tag);
    EXPECT_NE(before.find("utmwv=5.4.3&utms="), std::string::npos);

    ASSERT_TRUE(WriteIniString(L"install", L"tracking", L"0", sandbox.ConfigPath().c_str()));
    tracker->TrackPage(L"AfterOptOut");
    tracker.reset();
    EXPECT_EQ(Collected(tag).find("AfterOptOut"), std::string::npos);
}

TEST_F(CollectorTest, TheEndDoesNotWaitLongForASilentCollector)
{
    sandbox.WriteConfig(CollectorConfig(L"/silent?"));
    auto tracker = std::make_unique<ClassicTracker>(RealEnvironment());
    for (int page = 0; page < 5; ++page)
        tracker->TrackPage(L"Unanswered");
    const auto start = std::chrono::steady_clock::now();
    tracker.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(took.count(), 6500);
}

TEST_F(CollectorTest, UaPostsAndKpiRequestsArrive)
{
    const std::wstring tag = Tag();
    const std::string collector = "https://127.0.0.1:" + std::to_string(port) + "/collect/" + Utf8(tag);
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=" + collector +
                        "\r\n[install]\r\ntracking=1\r\n"
                        "ProductName=Altivo\r\n[web]\r\nPIWIKURL=" +
                        collector + "?kind=kpi\r\n");
    {
        UaTracker ua(RealEnvironment());
        KpiTracker kpi(RealEnvironment());
        ua.TrackEvent(L"Clicks", L"Btn ok", L"", L"", L"", 0);
        kpi.TrackEvent(L"Clicks", L"Btn ok", L"", L"", L"", 0);
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            const std::string lines = Collected(tag);
            return lines.find("\tv=1&tid=UA-9") != std::string::npos && lines.find("e_c=Clicks") != std::string::npos;
        }));
    }
    const std::string lines = Collected(tag);
    EXPECT_NE(lines.find("z=5000\tv=1&tid=UA-9&aip=1&ds="), std::string::npos) << lines;
    EXPECT_NE(lines.find("&t=event&ec=Clicks&ea=Btn%20ok"), std::string::npos) << lines;
    EXPECT_NE(lines.find("kind=kpi&send_image=0&rec=1&apiv=1&idsite=1&ua="), std::string::npos) << lines;
    EXPECT_NE(lines.find("&e_c=Clicks&e_a=Btn%20ok&e_n=&e_v="), std::string::npos) << lines;
}

TEST_F(CollectorTest, UaKeepsItsHitsWhileOfflineAndSendsThemAfter)
{
    const std::wstring tag = Tag();
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=https://127.0.0.1:" + std::to_string(port) + "/collect/" +
                        Utf8(tag) + "\r\n[install]\r\nProductName=Altivo\r\n");
    const auto connection = std::make_shared<ConnectionSwitch>();
    TrackerEnvironment environment = RealEnvironment();
    environment.offlineWaitMs = 1000;
    environment.makeSender = [connection] {
        return MakeHttpsHitSender(std::make_unique<SwitchedTransport>(connection));
    };
    UaTracker tracker(std::move(environment));
    tracker.TrackStart();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return connection->checks >= 1; }));
    tracker.TrackPage(L"Kept");
    Sleep(300);
    EXPECT_EQ(connection->checks, 1) << "one attempt, then the wait";
    EXPECT_EQ(Collected(tag), "");
    connection->connected = true;
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        const std::string lines = Collected(tag);
        return lines.find("dp=%2FKept") != std::string::npos;
    }));
    const std::string lines = Collected(tag);
    EXPECT_NE(lines.find("&t=pageview&dp=%2FAltivo&sc=start\n"), std::string::npos) << lines;
}
