/*
 * Tests the update client from reading its settings to starting a downloaded patch. The first two
 * tests call the plain functions for configuration and URLs, while the fixture tests run
 * CAltivoAutoUpdate against a local web server. A run goes Check, Download, StartPatch, and a step
 * is refused when the one before it failed or was left out. The path after /update/ picks the
 * server's answer, and results are read from recorded events, the trace log, a registry key and a
 * file listing the patches that ran. The registry key outlives the update objects, which is how a
 * later object knows of an earlier refusal.
 */
#include "framework/services/AltivoAutoUpdate.h"

#include "foundation/registry/RegistrySettings.h"

#include "tests/foundation/TestBytes.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Used as the current time for the first attempt, so the waiting period can be tested to the
// second without waiting.
constexpr LONGLONG kFirstTry = 1797249600; // 2026-12-14 12:00 UTC
constexpr LONGLONG kDay = CAltivoAutoUpdate::kSecondsPerDay;

TEST(AutoUpdateConfig, ProgramServiceAndLanguageFromInstallCfg)
{
    using Values = std::map<std::wstring, std::wstring>; // "section/key" -> value
    struct Case
    {
        Values values;
        const wchar_t* programId;
        const wchar_t* serviceUrl;
        const wchar_t* language;
    };
    // A row lists just the keys that are set. patchid wins over RegKey (AVO-7 instead of Altivo),
    // and WEB/UpdateURL wins over the service address that the edition word would pick.
    const Case cases[] = {
        {{{L"install/RegKey", L"Altivo"}},
         L"Altivo",
         L"https://support.quendra.com/autoupdate/autoupdate.php",
         L"en_II"},
        {{{L"install/RegKey", L"Altivo"}, {L"install/patchid", L"AVO-7"}, {L"install/Language", L"de_DE"}},
         L"AVO-7",
         L"https://support.quendra.com/autoupdate/autoupdate.php",
         L"de_DE"},
        // The edition word in capitals still picks the makers' own service.
        {{{L"install/RegKey", L"AltivoTIRELLEPro"}},
         L"AltivoTIRELLEPro",
         L"https://service.corvanti.com/zosvc/autoupdate/api",
         L"en_II"},
        {{{L"install/RegKey", L"AltivoTirelle"}, {L"WEB/UpdateURL", L"https://127.0.0.1/update"}},
         L"AltivoTirelle",
         L"https://127.0.0.1/update",
         L"en_II"},
    };
    for (const Case& c : cases)
    {
        const AutoUpdateConfig config =
            ReadAutoUpdateConfig([&](const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
                // The lookup is case-sensitive, so a row must spell section and key exactly as
                // ReadAutoUpdateConfig asks for them. A key missing from the row yields the
                // caller's own fallback, which puts the defaults under test too.
                const auto found = c.values.find(std::wstring(section) + L"/" + key);
                return KvString(found == c.values.end() ? fallback : found->second.c_str());
            });
        EXPECT_STREQ(config.programId.GetString(), c.programId);
        EXPECT_STREQ(config.serviceUrl.GetString(), c.serviceUrl);
        EXPECT_STREQ(config.language.GetString(), c.language);
    }
}

TEST(AutoUpdateConfig, RequestUrlAndPortSplit)
{
    EXPECT_STREQ(BuildUpdateRequestUrl(L"https://h/u.php", L"Altivo", L"3.1.0.7", L"en_II").GetString(),
                 L"https://h/u.php?program=Altivo&program_version=3.1.0.7&program_language=en_II");
    // A query already present: the parameters follow with "&", never a second "?".
    EXPECT_STREQ(BuildUpdateRequestUrl(L"https://h/u.php?x=1", L"A%sB", L"1", L"en").GetString(),
                 L"https://h/u.php?x=1&program=A%25sB&program_version=1&program_language=en");
    // Every value is encoded: a blank, "&" or "#" in one neither breaks the URL nor adds a parameter.
    EXPECT_STREQ(BuildUpdateRequestUrl(L"https://h/u.php", L"Altivo Pro&x=1", L"1. 0. 0. 0", L"en#US").GetString(),
                 L"https://h/u.php?program=Altivo%20Pro%26x%3D1&program_version=1.%200.%200.%200"
                 L"&program_language=en%23US");

    // A port is cut out only when it follows the host of a URL with a scheme and fits 1 to 65535.
    // With 0, 99999 or nothing after the colon, the URL comes back unchanged and the port is 0.
    // The ":12" in the query is no port either.
    const std::tuple<const wchar_t*, const wchar_t*, INTERNET_PORT> urls[] = {
        {L"https://127.0.0.1:8443/update?a=b", L"https://127.0.0.1/update?a=b", 8443},
        {L"https://127.0.0.1:8443", L"https://127.0.0.1", 8443},
        {L"https://host/p?x=a:12", L"https://host/p?x=a:12", 0},
        {L"https://host:0/p", L"https://host:0/p", 0},
        {L"https://host:99999/p", L"https://host:99999/p", 0},
        {L"https://host:/p", L"https://host:/p", 0},
        {L"no-scheme:80/p", L"no-scheme:80/p", 0},
    };
    for (const auto& [url, rest, port] : urls)
    {
        // Starts at a value no row expects, so a 0 afterwards shows that SplitUrlPort wrote it.
        INTERNET_PORT found = 1;
        EXPECT_STREQ(SplitUrlPort(url, found).GetString(), rest) << url;
        EXPECT_EQ(found, port) << url;
    }
}

// Binary mode keeps line-end bytes as they are, which the byte comparison needs. A file that can't
// be opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of the platform's Internet cache that hold one of the bodies byte for byte.
std::vector<std::wstring> CachedCopies(const std::vector<std::string>& bodies)
{
    // If the cache folder can't be found, the list is empty, just as when no copy exists.
    wchar_t cache[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, SHGFP_TYPE_CURRENT, cache)))
        return {};
    std::vector<std::wstring> copies;
    // The error-code overloads report a failure here instead of throwing, so a cache entry that
    // vanishes during the walk doesn't abort the test.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(cache, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file(error))
            continue;
        // Comparing sizes first avoids reading files that can't match. When the size can't be
        // read, the error keeps the file out of the comparison.
        const auto size = it->file_size(error);
        for (const std::string& body : bodies)
            if (!error && size == body.size() && ReadBytes(it->path()) == body)
                copies.push_back(it->path().wstring());
    }
    return copies;
}

// Puts all callbacks into one list so that their order can be checked. std::to_wstring writes six
// decimals, hence "progress 100.000000" for 100.
struct HostRecord : IDownloadHost
{
    void OnDownloadProgress(double value) override { calls.push_back(L"progress " + std::to_wstring(value)); }
    void OnDownloadStart() override { calls.push_back(L"start"); }
    void OnDownloadEnd() override { calls.push_back(L"end"); }
    std::vector<std::wstring> calls;
};

class AutoUpdateTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        // Must be set before a patch starts, because a new process gets its copy of the
        // environment at that moment.
        SetEnvironmentVariableW(L"ALTIVO_PATCH_RECORD", RecordPath().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ALTIVO_PATCH_RECORD", nullptr);
        CRegistrySettings settings(m_regKey.c_str());
        // The delete names the 32-bit registry view. RegDeleteKeyExW removes a key together with
        // its values but fails if the key has subkeys.
        if (settings.HasKey())
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, settings.GetKeyPath().GetString(), KEY_WOW64_32KEY, 0);
    }

    std::wstring RecordPath() const { return m_sandbox.Path(L"patch-runs.txt"); }
    // The tests take an empty result to mean that no patch has run.
    std::string Runs() const { return ReadFileBytes(RecordPath()); }

    // Builds the surroundings for one update object. The clock returns the same time at each call,
    // so a test lets days pass by making another object with a later time. The track callback
    // writes to this fixture's event list, so the object must not outlive the fixture.
    AutoUpdateEnvironment Environment(const std::wstring& servicePath, LONGLONG now)
    {
        AutoUpdateEnvironment environment;
        environment.config.programId = L"Altivo";
        environment.config.serviceUrl = (L"https://127.0.0.1:" + std::to_wstring(port) + servicePath).c_str();
        environment.config.language = L"en_II";
        environment.programVersion = L"3.1.0.7";
        environment.regKey = m_regKey.c_str();
        environment.tempRoot = KvOSAL::KvPath(m_sandbox.Path().c_str());
        environment.clock = [now] { return now; };
        environment.track = [this](const wchar_t* category, const wchar_t* action, const CString& label) {
            events.push_back(std::wstring(category) + L"|" + action + L"|" + label.GetString());
        };
        return environment;
    }

    // Shared by all update objects of a test, in the form "category|action|label". A test that
    // compares the list several times has to clear it in between.
    std::vector<std::wstring> events;
    TestSupport::SandboxFolder m_sandbox;
    // The process id keeps test processes running at the same time from sharing one key.
    std::wstring m_regKey = L"AltivoUpdateTest" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(AutoUpdateTest, GoodPatchDownloadsWithProgressAndStartsWithTheFlag)
{
    CAltivoAutoUpdate update(Environment(L"/update/good", kFirstTry));
    ASSERT_TRUE(update.Check());
    EXPECT_STREQ(update.GetPatchVersion().GetString(), L"9.1.0.good");
    EXPECT_NE(std::wstring(update.GetRequestUrl().GetString()).find(L"/update/good?program=Altivo&"),
              std::wstring::npos);

    HostRecord host;
    ASSERT_TRUE(update.Download(&host));
    // Asserted first because the checks below index from the end of the list.
    ASSERT_GE(host.calls.size(), 3u);
    EXPECT_EQ(host.calls.front(), L"start");
    EXPECT_EQ(host.calls[host.calls.size() - 2], L"progress 100.000000");
    EXPECT_EQ(host.calls.back(), L"end");

    // The patch lies in a folder the object made, not under a fixed name of the temporary folder.
    const std::wstring path = update.GetDownloadPath().GetPath();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // path begins with the prefix.
    EXPECT_EQ(path.rfind(m_sandbox.Path(L"AltivoUpdate-"), 0), 0u) << path;
    // Held against writers until it runs.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    // The probe itself allows shared reading and writing, so the refusal comes from the way the
    // file is already held.
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // If the open succeeds after all, the write handle must not stay open and disturb StartPatch
    // below.
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    ASSERT_TRUE(update.StartPatch());
    // The patch is a process of its own and may write its record after StartPatch has returned.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !Runs().empty(); }));
    const std::string run = Runs();
    EXPECT_NE(run.find("Update_Corvanti_Altivo_Auto.exe"), std::string::npos) << run;
    EXPECT_NE(run.find(" /nocheckforupdate\n"), std::string::npos) << run;
    EXPECT_EQ(events,
              (std::vector<std::wstring>{L"PROGRAM|PATCH_DOWNLOAD|9.1.0.good", L"PROGRAM|PATCH_INSTALL|9.1.0.good"}));
}

TEST_F(AutoUpdateTest, TheSilentUpdateTakesTheSameCheckedRoad)
{
    // The foreign patch goes first, while an empty record still proves that nothing ran. Its
    // refusal doesn't hold back the good patch, which has another version.
    CAltivoAutoUpdate foreign(Environment(L"/update/foreign", kFirstTry));
    EXPECT_FALSE(RunSilentUpdate(foreign));
    EXPECT_TRUE(Runs().empty()) << Runs();

    CAltivoAutoUpdate good(Environment(L"/update/good", kFirstTry));
    EXPECT_TRUE(RunSilentUpdate(good));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !Runs().empty(); }));
    EXPECT_NE(Runs().find(" /nocheckforupdate\n"), std::string::npos) << Runs();
}

TEST_F(AutoUpdateTest, RejectedPatchesAreDeletedNeverStartedAndWaitSevenDays)
{
    // The log line tells a wrong hash from a bad signature, but the event checked below is
    // PATCH_DOWNLOADERROR_HASHINVALID for all three kinds. As the versions differ, one kind's
    // refusal doesn't block the next round's first check.
    const std::pair<const wchar_t*, const wchar_t*> kinds[] = {
        {L"badhash", L"AUTOUPDATE - ERROR in FileHash 9.1.0.badhash"},
        {L"unsigned", L"AUTOUPDATE - ERROR in FileSignature 9.1.0.unsigned"},
        {L"foreign", L"AUTOUPDATE - ERROR in FileSignature 9.1.0.foreign"},
    };
    for (const auto& [kind, line] : kinds)
    {
        const std::wstring service = std::wstring(L"/update/") + kind;
        const std::wstring version = std::wstring(L"9.1.0.") + kind;
        events.clear();
        const TestSupport::TraceLogWatch trace;
        {
            // The object is gone before the registry is read and the later objects are made, so
            // the waiting period must rest on stored values.
            CAltivoAutoUpdate update(Environment(service, kFirstTry));
            ASSERT_TRUE(update.Check()) << kind;
            EXPECT_FALSE(update.Download(nullptr)) << kind;
            EXPECT_EQ(GetFileAttributesW(update.GetDownloadPath().GetPath()), INVALID_FILE_ATTRIBUTES) << kind;
            EXPECT_FALSE(update.StartPatch()) << kind;
        }
        EXPECT_TRUE(trace.Contains(line)) << trace.NewText();
        EXPECT_EQ(events, std::vector<std::wstring>{L"CRASH|PATCH_DOWNLOADERROR_HASHINVALID|" + version}) << kind;

        CRegistrySettings settings(m_regKey.c_str());
        EXPECT_EQ(settings.ReadInt64(CAltivoAutoUpdate::kLastTryValue, 0), kFirstTry) << kind;
        EXPECT_STREQ(settings.ReadString(CAltivoAutoUpdate::kLastVersionValue, L"").GetString(), version.c_str());

        // Whole days count: six days and a bit later still nothing, seven days later the offer again.
        CAltivoAutoUpdate sixDaysLater(Environment(service, kFirstTry + 7 * kDay - 1));
        EXPECT_FALSE(sixDaysLater.Check()) << kind;
        EXPECT_TRUE(sixDaysLater.GetPatchUrl().IsEmpty());
        // One second after the refused check this one succeeds, so the period still counts from
        // kFirstTry. A check that stored its own time would start the wait anew and fail here.
        CAltivoAutoUpdate sevenDaysLater(Environment(service, kFirstTry + 7 * kDay));
        EXPECT_TRUE(sevenDaysLater.Check()) << kind;
    }
    EXPECT_TRUE(Runs().empty()) << Runs();
    // Another version is offered at once.
    CAltivoAutoUpdate other(Environment(L"/update/good", kFirstTry + kDay));
    // Just one day has passed since the last refusal, but that was for 9.1.0.foreign and this
    // offer is 9.1.0.good.
    EXPECT_TRUE(other.Check());
}

// A patch, refused or run, leaves no copy in the platform's download cache,
// where anyone could read it or a cleaner of that cache would meet it.
TEST_F(AutoUpdateTest, DownloadedPatchesLeaveNoCopyInTheInternetCache)
{
    const std::vector<std::string> patches = {
        ReadBytes(TestSupport::ProgramFolder() + L"trust_probe_update_patch_foreign.exe"),
        ReadBytes(TestSupport::ProgramFolder() + L"update_patch.exe")};
    // An empty body would match every empty file in the cache, so both patches must have been
    // read.
    ASSERT_FALSE(patches[0].empty());
    ASSERT_FALSE(patches[1].empty());
    // A prefix that once ran a build without the fix keeps its copies: only new ones count.
    const std::vector<std::wstring> before = CachedCopies(patches);

    CAltivoAutoUpdate rejected(Environment(L"/update/foreign", kFirstTry));
    ASSERT_TRUE(rejected.Check());
    EXPECT_FALSE(rejected.Download(nullptr));
    CAltivoAutoUpdate accepted(Environment(L"/update/good", kFirstTry + 8 * kDay));
    ASSERT_TRUE(accepted.Check());
    ASSERT_TRUE(accepted.Download(nullptr));

    // Reports each new copy by path and goes on, so one run shows them all.
    for (const std::wstring& copy : CachedCopies(patches))
        if (std::find(before.begin(), before.end(), copy) == before.end())
            ADD_FAILURE() << "copy in the cache: " << std::filesystem::path(copy).string();
}

TEST_F(AutoUpdateTest, OffersQueriesAndFailures)
{
    // A service URL with its own query: the parameters follow with "&", and the service sees them.
    CAltivoAutoUpdate withQuery(Environment(L"/update?patch=good", kFirstTry));
    EXPECT_TRUE(withQuery.Check());
    EXPECT_NE(std::wstring(withQuery.GetRequestUrl().GetString()).find(L"?patch=good&program=Altivo&"),
              std::wstring::npos);

    // No offer; the service is asked once per object.
    CAltivoAutoUpdate none(Environment(L"/update/none", kFirstTry));
    // Without an offer, the two later steps must fail as well instead of working with an empty
    // address or path.
    EXPECT_FALSE(none.Check());
    EXPECT_FALSE(none.Download(nullptr));
    EXPECT_FALSE(none.StartPatch());
    CAltivoAutoUpdate unreachable(Environment(L"/status/500", kFirstTry));
    // A server error counts as no offer and, like the plain "none" answer, sends no event.
    EXPECT_FALSE(unreachable.Check());
    EXPECT_TRUE(events.empty());

    // An old file under the former fixed name, or any file not downloaded by this object, never runs.
    m_sandbox.Create(CAltivoAutoUpdate::kPatchFileName, ReadFileBytes(L"update_patch.exe"));
    CAltivoAutoUpdate offered(Environment(L"/update/good", kFirstTry));
    ASSERT_TRUE(offered.Check());
    // A successful Check isn't enough: without a Download by the same object there is nothing to
    // start, even with a file of the known name in the temporary root.
    EXPECT_FALSE(offered.StartPatch());

    // A cancelled download fails like any other: event, log line, no file, the rule armed.
    const TestSupport::TraceLogWatch trace;
    CAltivoAutoUpdate cancelled(Environment(L"/update/slow", kFirstTry));
    ASSERT_TRUE(cancelled.Check());
    // Cancel comes before Download here, so Download must honour an earlier cancel and not reset
    // it.
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Download(nullptr));
    EXPECT_FALSE(cancelled.StartPatch());
    EXPECT_TRUE(trace.Contains(L"AUTOUPDATE - ERROR downloading 9.1.0.slow")) << trace.NewText();
    // The list spans the whole test, so this also shows that the successful checks above sent no
    // event.
    EXPECT_EQ(events, std::vector<std::wstring>{L"CRASH|PATCH_DOWNLOADERROR|9.1.0.slow"});
    EXPECT_STREQ(CRegistrySettings(m_regKey.c_str()).ReadString(CAltivoAutoUpdate::kLastVersionValue, L"").GetString(),
                 L"9.1.0.slow");
    EXPECT_TRUE(Runs().empty()) << Runs();
}
} // namespace
