// The database's update check against the local HTTPS server: planted
// Uninstall keys are the programs, the test writes the service's answer and
// reads the request it got; the recording tracker shows the usage events.
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/identity/TrackerBinding.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/modules/common/HeldAnswer.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace software;
using ScanTest::Place;

namespace
{
// The tests count on nothing listening here, so that connecting fails at once instead of reaching
// a server that answers.
constexpr INTERNET_PORT kRefusedPort = 1;
// Mixes upper and lower case on purpose; the list is expected to show it in lower case.
const std::wstring kHash = L"00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

// A test and the server meet through files named after a tag: the server answers with the tag's
// .xml file and leaves the body it received in .request.xml. Feedback has its own tag ending in
// "fb", so its requests are counted and read apart from the others. The registry, the system
// folders and the database's store are sandboxes.
class SoftwareUpdateWebTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\softdb").c_str(), nullptr);
        tag = UniqueTag(L"softdb");
        trackerFolder = TestSupport::ProgramFolder() + L"fixtures\\tracker\\";
        // The process id in the name keeps test programs that run side by side out of each other's
        // log.
        trackerLog = trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(trackerLog.c_str());
        // The folder has to be set before BindTracker, which is to load the recording library from
        // there.
        SetTrackerLibraryFolder(trackerFolder.c_str());
        // The test is the host: it binds the tracker the database's events go to.
        trackerBound = BindTracker(KvString(), 0, KvString(), 0);

        // Scan order differs from name order, so a list build that sorted the
        // records would move them under a running request.
        keys.Program(Place::Machine32, L"Zeta", L"Zeta Player", {{L"DisplayVersion", L"1.0"}});
        keys.Program(Place::Machine32, L"Alpha", L"Alpha Editor", {{L"DisplayVersion", L"3.1"}});
        keys.Program(Place::Machine32, L"Mid", L"Mid Tool", {{L"DisplayVersion", L"7"}});
    }
    void TearDown() override
    {
        // Two tags with two file kinds each, so up to four files. Deleting one that a test did not
        // produce fails without harm.
        for (const std::wstring& name : {tag, tag + L"fb"})
            for (const wchar_t* extension : {L".xml", L".request.xml"})
                DeleteFileW(SoftdbFile(name, extension).c_str());
        UnbindTracker();
        SetTrackerLibraryFolder(L"");
        DeleteFileW(trackerLog.c_str());
    }

    static std::wstring SoftdbFile(const std::wstring& name, const wchar_t* extension)
    {
        return TestSupport::ProgramFolder() + L"web-test\\softdb\\" + name + extension;
    }
    void Answer(const std::wstring& children) const
    {
        TestSupport::WriteWholeFile(
            SoftdbFile(tag, L".xml"),
            Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Global>\n" + children + L"</Global>\n"));
    }
    // The update, games and uninstall information addresses are the same, so one answer file
    // serves whichever request a test starts. The query goes into these but not into the feedback
    // address. A different query makes a different URL, which the cache has no answer for.
    ServiceEndpoints Endpoints(INTERNET_PORT serverPort, const std::wstring& query = L"") const
    {
        ServiceEndpoints endpoints;
        endpoints.updateUrl = WebTest::Url((L"/softdb/" + tag + L"?tag=" + tag + query).c_str()).GetString();
        endpoints.feedbackUrl = WebTest::Url((L"/softdb/" + tag + L"fb?tag=" + tag + L"fb").c_str()).GetString();
        endpoints.gamesUrl = endpoints.updateUrl;
        endpoints.uninstallInfoUrl = endpoints.updateUrl;
        endpoints.uninstallFeedbackUrl = endpoints.feedbackUrl;
        endpoints.port = serverPort;
        return endpoints;
    }
    // The key map, folders and addresses are replaced before the first scan or request, so a test
    // sees the planted programs and talks to the local server.
    std::unique_ptr<CSoftwareProducts> MakeProducts(const ServiceEndpoints& endpoints)
    {
        auto products = std::make_unique<CSoftwareProducts>(store.Path().c_str());
        products->SetUninstallKeyMap(keys.Map());
        products->SetReferenceFolders(ScanTest::SandboxReferenceFolders(system));
        products->SetServiceEndpoints(endpoints);
        return products;
    }
    // The check runs on a worker thread, so the helper waits until the workers are idle before a
    // test looks at results. A failed ASSERT leaves this helper but not the calling test, which
    // goes on to its own checks.
    static void RunCheck(CSoftwareProducts& products)
    {
        ASSERT_TRUE(products.StartSoftwareUpdate());
        ASSERT_TRUE(TestSupport::WaitFor([&] { return products.AreWorkersIdle(); }));
        EXPECT_EQ(products.GetProgress(), 100);
    }
    // The ListId the request gave the program.
    static int ListId(CSoftwareProducts& products, const std::wstring& keyName)
    {
        // The position in the copied list is the ListId, so the products must have been scanned
        // before an answer is written.
        const std::vector<SoftwareProductRecord> records = products.CopyProducts();
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].RegKey == keyName)
                return static_cast<int>(i);
        // ASSERT can't be used in a function that returns a value, so the failure is recorded and
        // -1 returned, an id that names no record.
        ADD_FAILURE() << "no record of " << Utf8(keyName);
        return -1;
    }
    static std::wstring Offer(int listId, const std::wstring& name, const std::wstring& hash)
    {
        // Without service ids: the next request is then the same, and the cache answers it.
        return L"<Software><ListId>" + std::to_wstring(listId) +
               L"</ListId><Status>2</Status><LatestVersion>9.0</LatestVersion><LatestVersionURL>https://dl.test/" +
               name + L".exe</LatestVersionURL><Hash>" + hash + L"</Hash></Software>\n";
    }
    // Zeta and Alpha get a usable hash, Mid one of 8 digits. Three offers therefore lead to two
    // updates, the number the tests below expect.
    std::wstring Offers(CSoftwareProducts& products) const
    {
        return L"<Softwares>\n" + Offer(ListId(products, L"Zeta"), L"zeta", kHash) +
               Offer(ListId(products, L"Alpha"), L"alpha", kHash) +
               Offer(ListId(products, L"Mid"), L"mid", L"0123abcd") + L"</Softwares>\n";
    }
    static std::vector<SoftwareUpdateEntry> Updates(CSoftwareProducts& products)
    {
        // Asking for the count brings the list up to date, and the entries are then read by index.
        // A mark set between the two could move them.
        std::vector<SoftwareUpdateEntry> entries(static_cast<size_t>(products.GetUpdateCount()));
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(products.GetUpdateEntry(static_cast<int>(i), entries[i]));
        return entries;
    }
    std::string TrackerCalls() const { return TestSupport::ReadWholeFile(trackerLog); }
    // A later request replaces the file, so this is the body of the latest one for the tag.
    std::string Received(const std::wstring& name) const
    {
        return TestSupport::ReadWholeFile(SoftdbFile(name, L".request.xml"));
    }

    // These sandboxes belong to the fixture and the database to the test body, so the database
    // ends first and its workers don't outlive the keys and folders they use.
    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder system;
    TestSupport::SandboxFolder store;
    std::wstring tag;
    std::wstring trackerFolder;
    std::wstring trackerLog;
    bool trackerBound = false;
};
} // namespace

TEST_F(SoftwareUpdateWebTest, OffersWithAUsableHashAreListedAndIgnoredOnesListedApart)
{
    auto products = MakeProducts(Endpoints(port));
    // The scan comes first because Offers looks up the list ids in its result.
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(Offers(*products) + L"<Vars><Var><Category>STATS</Category><Action>SU</Action><label>seen</label>"
                               L"<value>2</value></Var></Vars>\n");
    RunCheck(*products);
    EXPECT_EQ(products->GetWebState(), WebState::kSuccess);
    EXPECT_NE(Received(tag).find("<Name>Zeta Player</Name>"), std::string::npos) << Received(tag);
    EXPECT_NE(TrackerCalls().find("TrackEvent STATS|SU|seen|2||0"), std::string::npos) << TrackerCalls();

    std::vector<SoftwareUpdateEntry> updates = Updates(*products);
    // The list is sorted by display name, so Alpha comes before Zeta although Zeta was planted
    // first. Tests below use updates[0] and updates[1] in this sense.
    ASSERT_EQ(updates.size(), 2u) << "the short hash offers nothing";
    EXPECT_EQ(updates[0].DisplayName, L"Alpha Editor");
    EXPECT_EQ(updates[0].DownloadUrl, L"https://dl.test/alpha.exe");
    EXPECT_EQ(updates[0].Hash, L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    EXPECT_EQ(updates[0].LatestVersion, L"9.0");
    EXPECT_EQ(updates[1].DisplayName, L"Zeta Player");

    products->SetUserIgnore(updates[1].ProductKey);
    ASSERT_EQ(products->GetUpdateCount(), 1) << "the count rebuilds after a mark";
    ASSERT_EQ(products->GetIgnoredCount(), 1);
    IgnoredSoftwareEntry ignored;
    ASSERT_TRUE(products->GetIgnoredEntry(0, ignored));
    EXPECT_EQ(ignored.DisplayName, L"Zeta Player");
    // One entry is ignored, so index 1 is past the end and must be refused.
    EXPECT_FALSE(products->GetIgnoredEntry(1, ignored));

    // Runs the whole check again. The offer comes back from the cache, and Zeta must still be
    // ignored, so one update remains.
    RunCheck(*products);
    EXPECT_EQ(CountedRequests(tag, port), 1) << "the same request within 7 days comes from the cache";
    EXPECT_EQ(products->GetUpdateCount(), 1);
}

TEST_F(SoftwareUpdateWebTest, FailedRequestsKeepTheOffersAndOnlyARefusedConnectionIsReported)
{
    auto products = MakeProducts(Endpoints(port));
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(Offers(*products));
    RunCheck(*products);
    ASSERT_EQ(products->GetUpdateCount(), 2);

    // Other URLs: the cache would answer for the earlier one.
    products->SetServiceEndpoints(Endpoints(kRefusedPort, L"&run=2"));
    RunCheck(*products);
    EXPECT_EQ(products->GetWebState(), WebState::kNoConnection);
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|SOFTWAREUPDATE_SERVERANSWER_ERROR_CONNECT|CODE: "),
              std::string::npos)
        << TrackerCalls();
    EXPECT_EQ(products->GetUpdateCount(), 2) << "a failed request leaves the service's earlier offers";

    // The log just grows while a test runs, so an unchanged size proves that no event was sent.
    const size_t eventsBefore = TrackerCalls().size();
    // Takes the answer away so that the server is reached but fails, in contrast to the refused
    // connection before.
    DeleteFileW(SoftdbFile(tag, L".xml").c_str());
    products->SetServiceEndpoints(Endpoints(port, L"&run=3"));
    RunCheck(*products);
    EXPECT_EQ(products->GetWebState(), WebState::kRequestFailed) << "the server answers 500 without an answer file";
    EXPECT_EQ(TrackerCalls().size(), eventsBefore) << TrackerCalls();
    EXPECT_EQ(products->GetUpdateCount(), 2);
}

TEST_F(SoftwareUpdateWebTest, AnAnswerWithoutSoftwaresIsAskedAgainOnlyWhileTheServerVersionIsUnknown)
{
    auto products = MakeProducts(Endpoints(port));
    Answer(L"<Server><Version>7</Version></Server>\n<Vars><Var><Category>STATS</Category><Action>EMPTY</Action>"
           L"</Var></Vars>\n");
    RunCheck(*products);
    // One request goes out while the server's version is unknown. Its answer gives version 7 but
    // no Softwares, and so a second one follows.
    EXPECT_EQ(CountedRequests(tag, port), 2);
    EXPECT_EQ(products->GetWebState(), WebState::kNoSoftwares);
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|SOFTWAREUPDATE_SERVERANSWER_ERROR|"), std::string::npos)
        << TrackerCalls();
    EXPECT_NE(TrackerCalls().find("TrackEvent STATS|EMPTY|"), std::string::npos) << "Vars are still forwarded";

    // The server's version is known now, and the request carries it.
    RunCheck(*products);
    // One more than before, not two: with the version known, the same kind of answer is accepted
    // without asking again.
    EXPECT_EQ(CountedRequests(tag, port), 3);
    EXPECT_NE(Received(tag).find("<Version>7</Version>"), std::string::npos) << Received(tag);
}

TEST_F(SoftwareUpdateWebTest, ListRebuildsDuringASlowAnswerLeaveEachProgramItsOwnDownload)
{
    auto products = MakeProducts(Endpoints(port));
    // Let go before the database ends, whatever the test's way out.
    const TestSupport::HeldAnswer held;
    products->SetServiceEndpoints(Endpoints(port, L"&" + held.Query()));
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(Offers(*products));
    // Copied now, as the product key stays valid for marking Mid while the lists are rebuilt again
    // and again.
    const std::wstring mid = products->CopyProducts()[static_cast<size_t>(ListId(*products, L"Mid"))].ProductKey;
    ASSERT_TRUE(products->StartSoftwareUpdate());
    // Setting and clearing the mark makes two list builds and leaves nothing behind, so the final
    // count isn't affected by how often this runs.
    const auto rebuild = [&] {
        products->SetUserIgnore(mid);
        (void)products->GetUpdateCount();
        products->ClearUserIgnore(mid);
        products->BuildUpdateList();
    };
    // Rebuilds from the start of the check until the server holds the request, so the time in
    // which the request is put together is covered too.
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        rebuild();
        return held.Waiting() == 1;
    }));
    // Rebuilt while the service holds its answer, and on while the answer is read.
    constexpr int kWhileHeld = 3;
    for (int rebuilds = 0; rebuilds < kWhileHeld; ++rebuilds)
        rebuild();
    // Proves that the rebuilds above really happened while the request was under way.
    EXPECT_FALSE(products->AreWorkersIdle());
    held.Release();
    // Goes on until the worker has finished, so that some rebuilds can fall into the moment the
    // answer is written to the records.
    while (!products->AreWorkersIdle())
        rebuild();
    for (const SoftwareUpdateEntry& entry : Updates(*products))
    {
        // Zeta's address stands for whatever isn't Alpha. Mid has no usable offer, so if it
        // slipped into the list, its own address would fail here and the count below as well.
        const std::wstring expected =
            entry.DisplayName == L"Alpha Editor" ? L"https://dl.test/alpha.exe" : L"https://dl.test/zeta.exe";
        EXPECT_EQ(entry.DownloadUrl, expected) << Utf8(entry.DisplayName);
    }
    EXPECT_EQ(products->GetUpdateCount(), 2);
}

TEST_F(SoftwareUpdateWebTest, ConfirmationJudgesTheInstalledVersionAndReportsIt)
{
    auto products = MakeProducts(Endpoints(port));
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(Offers(*products));
    RunCheck(*products);
    std::vector<SoftwareUpdateEntry> updates = Updates(*products);
    ASSERT_EQ(updates.size(), 2u);
    const std::wstring feedback = tag + L"fb";

    // The offer is for 9.0 and the key still says 1.0, so the install is judged failed. The
    // service is told all the same, just without the InstallSuccess element.
    EXPECT_EQ(products->ConfirmInstalledUpdate(updates[1]), InstallConfirmation::Failed) << "Zeta is still 1.0";
    EXPECT_NE(Received(feedback).find("<Id>"), std::string::npos) << Received(feedback);
    EXPECT_EQ(Received(feedback).find("InstallSuccess"), std::string::npos) << Received(feedback);
    EXPECT_EQ(products->GetUpdateCount(), 2);

    // Plays the installer's part. The confirmation must read the key anew, as no scan runs in
    // between.
    keys.Set(Place::Machine32, L"Alpha", L"DisplayVersion", L"9.0");
    EXPECT_EQ(products->ConfirmInstalledUpdate(updates[0]), InstallConfirmation::Succeeded);
    EXPECT_NE(Received(feedback).find("<InstallSuccess>1</InstallSuccess>"), std::string::npos) << Received(feedback);
    ASSERT_EQ(products->GetUpdateCount(), 1) << "a confirmed install leaves the list";

    const int calls = CountedRequests(feedback, port);
    SoftwareUpdateEntry gone = updates[1];
    // An id no record has makes the entry unknown, even though its other fields still describe
    // Zeta.
    gone.Id = 4711;
    EXPECT_EQ(products->ConfirmInstalledUpdate(gone), InstallConfirmation::Unknown);
    EXPECT_EQ(CountedRequests(feedback, port), calls) << "nothing is reported for a program without a record";
}

TEST_F(SoftwareUpdateWebTest, TheListsStayReadableWhileASlowFeedbackIsPosted)
{
    auto products = MakeProducts(Endpoints(port));
    // The service holds its answer to the feedback until the test lets it go.
    const TestSupport::HeldAnswer held;
    ServiceEndpoints endpoints = Endpoints(port);
    // The feedback address alone is held, so the update check below can finish as usual.
    endpoints.feedbackUrl += L"&" + held.Query();
    products->SetServiceEndpoints(endpoints);
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(Offers(*products));
    RunCheck(*products);
    const std::vector<SoftwareUpdateEntry> updates = Updates(*products);
    ASSERT_EQ(updates.size(), 2u);
    keys.Set(Place::Machine32, L"Alpha", L"DisplayVersion", L"9.0");

    // The page's thread rebuilds the lists while an install thread reports: it must not wait for the service.
    std::atomic<bool> reported{false};
    // Runs on its own thread because the call doesn't return before the service has answered, and
    // the test has to look at the database during that time.
    std::thread confirm([&] {
        EXPECT_EQ(products->ConfirmInstalledUpdate(updates[0]), InstallConfirmation::Succeeded);
        reported = true;
    });
    // Checks with EXPECT from here to the joins: an ASSERT would leave the test while a thread is
    // still joinable, and destroying such a thread ends the process.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return held.Waiting() == 1; }));
    // -1 can't be a count, so any other value tells that the reader has come back.
    std::atomic<int> count{-1};
    std::thread read([&] { count = products->GetUpdateCount(); });
    EXPECT_TRUE(TestSupport::WaitFor([&] { return count != -1; })) << "the count waited for the service";
    EXPECT_FALSE(reported) << "the feedback is still held";
    // The release has to come before the joins, as the confirming thread can't end while its
    // answer is held.
    held.Release();
    read.join();
    confirm.join();
    // Already 1 although the count was taken before the service answered: Alpha leaves the list
    // before the feedback is through.
    EXPECT_EQ(count, 1);
}

TEST_F(SoftwareUpdateWebTest, GamesLookupMarksSteamKeysAndTheProgramsTheServiceCallsGames)
{
    // Neither Steam key is named in the answer below, so these two become games by their key names
    // alone. The second has no number and gets the app id -1.
    keys.Program(Place::User, L"Steam App 570", L"Dota Two");
    keys.Program(Place::User, L"Steam App x", L"Broken Entry");
    auto products = MakeProducts(Endpoints(port));
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(L"<Softwares>\n<Software><ListId>" + std::to_wstring(ListId(*products, L"Alpha")) +
           L"</ListId><SoftwareTypes><Type><Name>Strategy game</Name></Type></SoftwareTypes></Software>\n"
           L"<Software><ListId>" +
           std::to_wstring(ListId(*products, L"Mid")) +
           L"</ListId></Software>\n"
           L"</Softwares>\n");
    EXPECT_EQ(products->GetGamesCount(), 0) << "empty until a lookup ended";
    ASSERT_TRUE(products->StartGamesLookup());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return products->AreWorkersIdle(); }));
    EXPECT_EQ(products->GetProgress(), 100);
    EXPECT_EQ(products->GetWebState(), WebState::kSuccess);
    EXPECT_NE(Received(tag).find("<RegKey>Steam App 570</RegKey>"), std::string::npos) << Received(tag);

    // Keyed by display name, so the test doesn't depend on the order of the games list.
    std::map<std::wstring, GameEntry> games;
    for (int i = 0; i < products->GetGamesCount(); ++i)
    {
        GameEntry entry;
        ASSERT_TRUE(products->GetGameEntry(i, entry));
        games[entry.DisplayName] = entry;
    }
    // Three programs from SetUp and two Steam keys. The list holds programs that are no games as
    // well, and the Game flag tells them apart. The size is asserted first because looking up a
    // missing name would add an empty entry.
    ASSERT_EQ(games.size(), 5u);
    EXPECT_TRUE(games[L"Dota Two"].Game);
    EXPECT_EQ(games[L"Dota Two"].SteamAppId, 570);
    EXPECT_TRUE(games[L"Broken Entry"].Game);
    EXPECT_EQ(games[L"Broken Entry"].SteamAppId, -1);
    EXPECT_TRUE(games[L"Alpha Editor"].Game);
    EXPECT_EQ(games[L"Alpha Editor"].SteamAppId, -1);
    EXPECT_FALSE(games[L"Mid Tool"].Game);
    // Compares both ways: the two programs named in the answer have the ratio -1, and the Steam
    // keys and Zeta, which it doesn't name, must not.
    for (const SoftwareProductRecord& record : products->CopyProducts())
        EXPECT_EQ(record.UninstRatio == -1, record.RegKey == L"Alpha" || record.RegKey == L"Mid")
            << Utf8(record.RegKey);
}

namespace
{
std::wstring Judged(int listId, int id, const std::wstring& more)
{
    return L"<Software><ListId>" + std::to_wstring(listId) + L"</ListId><Id>" + std::to_wstring(id) + L"</Id>" + more +
           L"</Software>\n";
}

// Joins name and category into one text, so a single comparison covers the order of the list and
// the judgement of each program.
std::vector<std::wstring> ListNames(CSoftwareProducts& products)
{
    std::vector<std::wstring> names;
    for (const UninstallEntry& entry : products.CopyUninstallList())
        names.push_back(entry.DisplayName + L" " + std::to_wstring(entry.Category));
    return names;
}

void RunUninstallInformation(CSoftwareProducts& products)
{
    ASSERT_TRUE(products.StartUninstallInformation());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return products.AreWorkersIdle(); }));
    EXPECT_EQ(products.GetProgress(), 100);
}
} // namespace

// The first request is refused, and the list must still appear with each program in category 2.
// The second is answered and moves them: both spellings of antivirus give 5, and Zeta with its
// ratio and type gives 3.
TEST_F(SoftwareUpdateWebTest, UninstallInformationJudgesTheProgramsAndAFailedRequestStillBuildsTheList)
{
    auto products = MakeProducts(Endpoints(kRefusedPort, L"&run=1"));
    EXPECT_EQ(products->GetUninstallInfoState(), WebState::kNotAsked);
    RunUninstallInformation(*products);
    EXPECT_EQ(products->GetWebState(), WebState::kNoConnection);
    EXPECT_EQ(products->GetUninstallInfoState(), WebState::kNoConnection);
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|UNINSTALLINFO_SERVERANSWER_ERROR_CONNECT|CODE: "),
              std::string::npos)
        << TrackerCalls();
    EXPECT_EQ(ListNames(*products), (std::vector<std::wstring>{L"Alpha Editor 2", L"Mid Tool 2", L"Zeta Player 2"}));

    Answer(L"<Softwares>\n" +
           Judged(ListId(*products, L"Zeta"), 7,
                  L"<Ratio>0.5</Ratio><SoftwareTypes><T><Name>Bad</Name></T></SoftwareTypes>") +
           Judged(ListId(*products, L"Alpha"), 8, L"<SoftwareTypes><T><Name>Antivirus</Name></T></SoftwareTypes>") +
           Judged(ListId(*products, L"Mid"), 9, L"<SoftwareTypes><T><Name>ANTIVIRUS</Name></T></SoftwareTypes>") +
           L"</Softwares>\n");
    products->SetServiceEndpoints(Endpoints(port, L"&run=2"));
    RunUninstallInformation(*products);
    // Two states are kept. The shared one still shows the earlier failure, so whether this request
    // was answered has to be read from GetUninstallInfoState.
    EXPECT_EQ(products->GetWebState(), WebState::kNoConnection) << "a success leaves the web state";
    EXPECT_EQ(products->GetUninstallInfoState(), WebState::kSuccess) << "but this request was answered";
    EXPECT_NE(Received(tag).find("<Name>Zeta Player</Name>"), std::string::npos) << Received(tag);
    EXPECT_EQ(ListNames(*products), (std::vector<std::wstring>{L"Alpha Editor 5", L"Mid Tool 5", L"Zeta Player 3"}));
    // The service sends the ratio as a fraction: 0.5 becomes 50 percent.
    EXPECT_EQ(products->CopyUninstallList()[2].UninstallRatio, 50);

    // Kept by the user: ordinary from now on, the list's entry until the next build.
    const std::wstring zeta = products->CopyUninstallList()[2].ProductKey;
    products->AddUserUninstallIgnore(zeta);
    EXPECT_TRUE(products->IsUserUninstallIgnored(zeta));
    SoftwareProductRecord record;
    ASSERT_TRUE(products->FindProductByKey(zeta, &record));
    // The mark changes the record at once to 2, while the list built earlier goes on showing 3.
    EXPECT_EQ(record.UninstInfo, 2);
    EXPECT_EQ(products->CopyUninstallList()[2].Category, 3);
    // An empty product key finds nothing, although records are there.
    EXPECT_FALSE(products->FindProductByKey(L"", &record));
}

TEST_F(SoftwareUpdateWebTest, RemovedProgramsAreReportedAfterEachRunAndNoIdTwice)
{
    auto products = MakeProducts(Endpoints(port));
    ASSERT_TRUE(products->RefreshSoftwareProductsSync());
    Answer(L"<Softwares>\n" + Judged(ListId(*products, L"Zeta"), 7, L"") + Judged(ListId(*products, L"Alpha"), 8, L"") +
           Judged(ListId(*products, L"Mid"), 9, L"") + L"</Softwares>\n");
    RunUninstallInformation(*products);
    const std::wstring feedback = tag + L"fb";
    const std::wstring uninstallKeys = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    // Removes the key in the 32-bit view, where Place::Machine32 planted it, and has the database
    // notice. The refresh is what turns a vanished key into a pending id.
    auto uninstall = [&](const wchar_t* name) {
        ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (uninstallKeys + L"\\" + name).c_str(), KEY_WOW64_32KEY, 0),
                  ERROR_SUCCESS);
        ASSERT_TRUE(products->RefreshAfterUninstall());
    };

    EXPECT_FALSE(products->StartUninstallFeedback()) << "nothing removed yet";
    uninstall(L"Zeta");
    EXPECT_EQ(products->PendingUninstalledIds(), std::vector<int>{7});
    ASSERT_TRUE(products->StartUninstallFeedback());
    // Two waits, since the ids leave the pending list at a different moment than the server counts
    // the request.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return products->PendingUninstalledIds().empty(); }));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return CountedRequests(feedback, port) == 1; }));
    const std::string first = Received(feedback);
    EXPECT_NE(first.find("<ModuleName>Uninstall</ModuleName>"), std::string::npos) << first;
    EXPECT_NE(first.find("<Id>7</Id>"), std::string::npos) << first;
    // Alpha with id 8 is still installed and must not be reported as removed.
    EXPECT_EQ(first.find("<Id>8</Id>"), std::string::npos) << first;
    EXPECT_FALSE(products->StartUninstallFeedback()) << "sent once";

    // What no run sent goes when the database ends, and only that.
    uninstall(L"Mid");
    // Ending the database has to deliver the pending id before it returns, which is why the next
    // line counts without waiting.
    products.reset();
    EXPECT_EQ(CountedRequests(feedback, port), 2);
    const std::string last = Received(feedback);
    EXPECT_NE(last.find("<Id>9</Id>"), std::string::npos) << last;
    // Id 7 went out with the first request, so finding it here would mean that it was reported
    // twice.
    EXPECT_EQ(last.find("<Id>7</Id>"), std::string::npos) << last;
}
