#pragma once
// A tracker of the test's own: install.cfg and the data folder in a sandbox
// folder, the stores in a sandbox registry key, a fixed clock, screen and
// identity, quick pacing, and a sender that records what would have left.
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include "tracker/core/TrackerEnvironment.h"
#include "tracker/core/TrackerHit.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TrackerTest
{
constexpr wchar_t kClientIdentity[] = L"0123456789abcdef0123456789abcdef";
constexpr long long kNow = 1700000000;
constexpr DWORD kTicks = 5000;

// What a recording sender saw, shared with the test after the tracker is gone.
struct SentLog
{
    std::mutex lock;
    std::vector<std::wstring> urls;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::atomic<bool> answers{true};
    // How long each GET takes.
    std::atomic<int> delayMs{0};
    // Posts only: the system has no Internet connection.
    std::atomic<bool> offline{false};
    std::atomic<int> attempts{0};

    std::vector<std::wstring> Urls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return urls;
    }
};

class RecordingSender final : public tracker::IHitSender
{
  public:
    explicit RecordingSender(std::shared_ptr<SentLog> log) : m_log(std::move(log)) {}
    bool Send(const std::wstring& url, const std::wstring&) override
    {
        if (m_log->delayMs > 0)
            Sleep(static_cast<DWORD>(m_log->delayMs));
        std::lock_guard<std::mutex> guard(m_log->lock);
        ++m_log->attempts;
        m_log->urls.push_back(url);
        m_log->times.push_back(std::chrono::steady_clock::now());
        return m_log->answers;
    }
    // Kept as the URL, a tab and the body.
    tracker::PostResult Post(const std::wstring& url, const std::wstring& body, const std::wstring&) override
    {
        std::lock_guard<std::mutex> guard(m_log->lock);
        ++m_log->attempts;
        m_log->times.push_back(std::chrono::steady_clock::now());
        if (m_log->offline)
            return tracker::PostResult::Offline;
        m_log->urls.push_back(url + L"\t" + body);
        return m_log->answers ? tracker::PostResult::Sent : tracker::PostResult::Failed;
    }

  private:
    std::shared_ptr<SentLog> m_log;
};

// install.cfg lines for the sandbox: consent, a collector and a property.
inline std::string ConsentingConfig(const std::wstring& dataFolder, const std::string& extra = std::string())
{
    return "[install]\r\ntracking=1\r\nGAURL=https://127.0.0.1/collect/x?\r\nGAID=UA-1\r\nLanguage=en_US\r\n"
           "ProductName=Altivo\r\nUserContentPath=" +
           Utf8(dataFolder) + "\r\n" + extra;
}

struct Sandbox
{
    TestSupport::SandboxFolder folder;
    TestSupport::RegistrySandbox registry;
    std::shared_ptr<SentLog> sent = std::make_shared<SentLog>();

    std::wstring ConfigPath() const { return folder.Path(L"install.cfg"); }
    std::wstring DataFolder() const { return folder.Path(L"data\\"); }

    // A known visitor: no PROGRAM/FIRST_VISIT event joins the requests.
    void SeedKnownVisitor() const
    {
        for (const wchar_t* name : {L"FV", L"LV", L"CV", L"SID"})
            registry.SetString(L"Statbeacon\\2_Altivo", name, L"1600000000", REG_SZ, KEY_WOW64_32KEY);
    }

    void WriteConfig(const std::string& text) const
    {
        folder.CreateFolder(L"data");
        TestSupport::WriteWholeFile(ConfigPath(), text);
    }

    tracker::TrackerEnvironment Environment(int samplingDigit = 7) const
    {
        tracker::TrackerEnvironment environment;
        environment.configPath = ConfigPath();
        environment.registryRoot = registry.Root();
        environment.registryKey = registry.Below(L"Statbeacon");
        environment.hostProgramPath = L"C:\\Program Files\\Altivo\\Altivo.exe";
        environment.hostProductName = L"Altivo";
        environment.userLanguageCode = L"de_AT";
        environment.hostProductVersion = L"1.2.3";
        environment.clientIdentity = [] { return std::wstring(kClientIdentity); };
        environment.systemText = L"Windows NT 6.1; WOW64";
        environment.screenWidth = 1920;
        environment.screenHeight = 1080;
        environment.samplingDigit = samplingDigit;
        environment.now = [] { return kNow; };
        environment.ticks = [] { return kTicks; };
        const std::shared_ptr<SentLog> log = sent;
        environment.makeSender = [log] { return std::make_unique<RecordingSender>(log); };
        environment.pauseBetweenHitsMs = 1;
        environment.idleSleepMs = 5;
        environment.idleSleepsPerPass = 1;
        environment.keepAlivePasses = 1000000;
        environment.offlineWaitMs = 300;
        return environment;
    }
};

// A hit with its texts in the record's order.
inline tracker::TrackerHit Hit(tracker::HitType type, const wchar_t* value = L"", const wchar_t* category = L"",
                               const wchar_t* label = L"", const wchar_t* action = L"", const wchar_t* page = L"")
{
    tracker::TrackerHit hit;
    hit.type = type;
    hit.value = value;
    hit.category = category;
    hit.label = label;
    hit.action = action;
    hit.page = page;
    return hit;
}

// The kind of a classic request, read from its kind part.
inline std::wstring KindOf(const std::wstring& url)
{
    if (url.find(L"&utme=8(") != std::wstring::npos)
        return L"variable";
    if (url.find(L"&utme=5(") != std::wstring::npos)
        return L"event";
    if (url.find(L"&utmt=tran") != std::wstring::npos)
        return L"transaction";
    if (url.find(L"&utmt=item") != std::wstring::npos)
        return L"item";
    return L"page";
}
} // namespace TrackerTest
