// The software update page and its rows under the display: the module of this
// process over planted Uninstall keys, the service's answer from the local
// HTTPS server, whose "/installer/<file>" serves the installer probe, and the
// recording tracker. Under Wine every process is an elevated administrator
// and no desktop shell runs, so a start as the desktop's user always fails:
// the tests that install say the row runs unelevated (its elevation seam) and
// the installer starts as this process's child; one test keeps the real
// answer and shows that then nothing starts.
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"
#include "modules/softrefresh/page/SoftwareUpdateCtrl.h"

#include "framework/gui/SortMarkDrawing.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/web/NorviCrypt.h"
#include "platform/MessagePump.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/framework/RemoteFixture.h"
#include "tests/modules/common/HeldAnswer.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace softrefresh;
using ScanTest::Place;

namespace
{
// With rows 76 high, this page has room for the three planted programs at once, so in most tests
// each program keeps a row of its own. The scrolling test makes the page shorter on purpose.
constexpr int kPageWidth = 1100;
constexpr int kPageHeight = 700;
// Has the 64 digits of a real SHA-256 value, so it is refused for not matching and not for its
// length.
const std::wstring kWrongHash = L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A user who is not an administrator; every other seam is filled by the test that needs it.
ProductRowSeams NotElevated()
{
    ProductRowSeams seams;
    seams.elevated = [] { return false; };
    return seams;
}

// Looks at the control's own style bit. IsWindowVisible would also ask the parents, and a hidden
// page would then make its controls look hidden as well. A control without a window counts as not
// visible.
bool Visible(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

using TestSupport::PumpUntil;

// Sends the row the command its button would send. SendMessageW returns after the row has handled
// it, so a test can check the new state on the next line. The button itself is not asked, so a
// test that cares whether it is shown or enabled must check that separately.
void Click(CSoftwareProductCtrl& row, UINT id)
{
    ::SendMessageW(row.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CZoCtrl_Button::kNotifyClick), 0);
}

// A constructor cannot end a test, so the result of the creation is kept in a flag, which OpenPage
// asserts before it puts the page into this window.
class TopWindow : public CZoCtrl
{
  public:
    TopWindow() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, kPageWidth, kPageHeight}, nullptr, 0); }
    bool created = false;
};

// SetUp plants three programs and prepares the probe; OpenPage then scans them, writes the
// service's answer, checks the module against it and shows its page. The tests click on rows and
// pump messages until a row reaches the expected state, because downloads and installs report back
// while messages are handled. Whatever a test changes in rowSeams must be set before OpenPage.
class SoftwarePageTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\softdb").c_str(), nullptr);
        // Names the answer files and is part of the service's address, so this test reads its own
        // answer and not one left by another.
        tag = UniqueTag(L"swpage");
        trackerFolder = TestSupport::ProgramFolder() + L"fixtures\\tracker\\";
        trackerLog = trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        // A process id can come back, so a log left by an earlier process of the same number is
        // removed before the first event.
        DeleteFileW(trackerLog.c_str());
        // The folder comes before the binding, so that the recording tracker is the library that
        // gets bound.
        SetTrackerLibraryFolder(trackerFolder.c_str());
        trackerBound = BindTracker(KvString(), 0, KvString(), 0);
        // These names and versions are what the tests count on: three known programs, and 1.0 as
        // the installed version of Zeta until the probe writes another.
        keys.Program(Place::User, L"Zeta", L"Zeta Player", {{L"DisplayVersion", L"1.0"}});
        keys.Program(Place::User, L"Alpha", L"Alpha Editor", {{L"DisplayVersion", L"3.1"}});
        keys.Program(Place::User, L"Mid", L"Mid Tool", {{L"DisplayVersion", L"7"}});
        const std::string hash = CNorviCrypt().GenerateFileHashSHA256(
            CString((TestSupport::ProgramFolder() + L"installer_probe.exe").c_str()));
        probeHash.assign(hash.begin(), hash.end());
        ASSERT_EQ(probeHash.size(), 64u);
        // A blank in the folder: the installer's command line must quote its path.
        temporary = folders.CreateFolder(L"temp dir") + L"\\";
        recordFile = folders.Path(L"record.txt");
        // By default the probe writes 9.0 to Zeta's key, the same version that Offer() promises,
        // so an install is confirmed unless a test sets another mode.
        SetProbe(L"update", keys.UserKeyPath(L"Zeta"), L"9.0", 0);
    }
    void TearDown() override
    {
        // The page was made by the module and shows its products, so it goes first.
        page.reset();
        module.reset();
        // The two names belong to the update and the feedback endpoint set in OpenPage; both the
        // answers and the recorded requests are removed.
        for (const std::wstring& name : {tag, tag + L"fb"})
            for (const wchar_t* extension : {L".xml", L".request.xml"})
                DeleteFileW(SoftdbFile(name, extension).c_str());
        // Installers inherit this process's environment, so whatever stays set here would also
        // steer the probe in the next test.
        for (const wchar_t* name : {L"ALTIVO_PROBE_MODE", L"ALTIVO_PROBE_KEY", L"ALTIVO_PROBE_VERSION",
                                    L"ALTIVO_PROBE_WAIT_MS", L"ALTIVO_PROBE_HOLD", L"ALTIVO_PROBE_RECORD"})
            SetEnvironmentVariableW(name, nullptr);
        UnbindTracker();
        SetTrackerLibraryFolder(L"");
        DeleteFileW(trackerLog.c_str());
    }

    // The probe is a separate process and gets these values through its inherited environment, so
    // they must be set before Install is clicked. The record file is where it leaves the command
    // line it was started with.
    void SetProbe(const wchar_t* mode, const std::wstring& key, const wchar_t* version, int waitMs) const
    {
        SetEnvironmentVariableW(L"ALTIVO_PROBE_MODE", mode);
        SetEnvironmentVariableW(L"ALTIVO_PROBE_KEY", key.c_str());
        SetEnvironmentVariableW(L"ALTIVO_PROBE_VERSION", version);
        SetEnvironmentVariableW(L"ALTIVO_PROBE_WAIT_MS", std::to_wstring(waitMs).c_str());
        SetEnvironmentVariableW(L"ALTIVO_PROBE_RECORD", recordFile.c_str());
    }
    static std::wstring SoftdbFile(const std::wstring& name, const wchar_t* extension)
    {
        return TestSupport::ProgramFolder() + L"web-test\\softdb\\" + name + extension;
    }
    std::wstring InstallerUrl(const std::wstring& file) const
    {
        return L"https://127.0.0.1:" + std::to_wstring(port) + L"/installer/" + file;
    }
    static std::wstring Offer(int listId, const std::wstring& url, const std::wstring& hash)
    {
        return L"<Software><ListId>" + std::to_wstring(listId) +
               L"</ListId><Status>2</Status><LatestVersion>9.0</LatestVersion><LatestVersionURL>" + url +
               L"</LatestVersionURL><Hash>" + hash + L"</Hash></Software>\n";
    }
    // The program's ListId in the request: its place in the scan.
    static int ListId(software::CSoftwareProducts& products, const std::wstring& keyName)
    {
        // The position holds for the current scan only, so the products must be refreshed before
        // the answer is written.
        const std::vector<software::SoftwareProductRecord> records = products.CopyProducts();
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].RegKey == keyName)
                return static_cast<int>(i);
        // No scanned program has this key, and an offer with this number matches no place in the
        // scan.
        return -1;
    }
    struct Offered
    {
        const wchar_t* keyName;
        std::wstring url;
        std::wstring hash;
    };
    // The module checked against an answer offering these programs, with the
    // ignored ones marked, and its page shown in the top window.
    void OpenPage(const std::vector<Offered>& offers, const std::vector<const wchar_t*>& ignored = {})
    {
        ModuleSeams seams;
        // The module calls this to get its products. It refers to the fixture's folders, tag and
        // port, so the fixture must outlive the module.
        seams.products = [this] {
            auto products = std::make_unique<software::CSoftwareProducts>(store.Path().c_str());
            // Points the scan at the planted keys, so the programs installed on the test machine
            // do not appear in the counts and names.
            products->SetUninstallKeyMap(keys.Map());
            products->SetReferenceFolders(ScanTest::SandboxReferenceFolders(folders));
            software::ServiceEndpoints endpoints;
            endpoints.updateUrl = WebTest::Url((L"/softdb/" + tag + L"?tag=" + tag).c_str()).GetString();
            endpoints.feedbackUrl = WebTest::Url((L"/softdb/" + tag + L"fb?tag=" + tag + L"fb").c_str()).GetString();
            endpoints.port = port;
            products->SetServiceEndpoints(endpoints);
            return products;
        };
        // This is a copy: a later change to rowSeams no longer reaches the page. The admin target
        // is different, since its seam reads the fixture's member at each call, so a test can set
        // it while the page is open.
        seams.rows = rowSeams;
        seams.rows.temporaryFolder = temporary;
        seams.rows.sendToTray = [this](const std::string& message) {
            trayMessages.push_back(message);
            return true;
        };
        seams.rows.adminTarget = [this] { return adminTarget; };
        seams.rows.openUrl = [this](const std::wstring& url) { opened.push_back(url); };
        // Records the file and reports failure, so a row that falls back to the shell is noticed
        // but starts nothing.
        seams.rows.shellOpen = [this](const std::wstring& file) {
            shellOpened.push_back(file);
            return false;
        };
        module = std::make_unique<CSoftrefreshCheckModule>(seams);
        software::CSoftwareProducts& products = *module->Products();
        // The scan has to come first, because the answer below names the programs by their place
        // in it.
        ASSERT_TRUE(products.RefreshSoftwareProductsSync());
        std::wstring answer;
        for (const Offered& offer : offers)
            answer += Offer(ListId(products, offer.keyName), offer.url, offer.hash);
        TestSupport::WriteWholeFile(SoftdbFile(tag, L".xml"),
                                    Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Global>\n<Softwares>\n" +
                                         answer + L"</Softwares>\n</Global>\n"));
        // Started only after the answer file is written, since the server reads it from there. The
        // check runs on worker threads, so the next line waits until they are idle before the
        // products are marked and counted.
        ASSERT_TRUE(products.StartSoftwareUpdate());
        ASSERT_TRUE(TestSupport::WaitFor([&] { return products.AreWorkersIdle(); }));
        // The loop runs over a copy of the records, so marking a program while looping does not
        // disturb it.
        for (const software::SoftwareProductRecord& record : products.CopyProducts())
            for (const wchar_t* name : ignored)
                if (record.RegKey == name)
                    products.SetUserIgnore(record.ProductKey);
        // Computes the level from the finished check and the marks just set; the page decides by
        // it whether to show the list or the all-ok line.
        module->UpdateResult();
        ASSERT_TRUE(top.created);
        // The fixture takes ownership of the control and destroys it through this pointer.
        page.reset(static_cast<CSoftwareUpdateCtrl*>(module->CreateGUICtrl()));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, kPageWidth, kPageHeight}, &top, 1));
        // Places the headers and rows now and handles the messages this causes, so a test can
        // measure them as soon as OpenPage returns.
        page->Layout();
        PumpPendingMessages();
    }
    CSoftwareProductCtrl* Row(const std::wstring& name) const
    {
        // Looks through the rows on the page, which are fewer than the programs when the page is
        // too short for all of them.
        for (size_t index = 0; index < page->GetRowCount(); ++index)
            if (page->GetRow(index)->Name() == name)
                return page->GetRow(index);
        ADD_FAILURE() << "no row " << Utf8(name);
        return nullptr;
    }
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (size_t index = 0; index < page->GetRowCount(); ++index)
            names.push_back(page->GetRow(index)->Name());
        return names;
    }
    static std::vector<std::wstring> Entries(const std::wstring& folder) { return TestSupport::EntriesOf(folder); }
    std::string TrackerCalls() const { return TestSupport::ReadWholeFile(trackerLog); }
    std::wstring InstalledVersion(const wchar_t* keyName)
    {
        // Reads the version from the module's own records and not from the registry, so it changes
        // only once the module has taken note of an install.
        for (const software::SoftwareProductRecord& record : module->Products()->CopyProducts())
            if (record.RegKey == keyName)
                return record.VInstalled;
        return L"";
    }
    // Update, then Install once the file is checked.
    void DownloadAndInstall(CSoftwareProductCtrl& row)
    {
        Click(row, CSoftwareProductCtrl::kUpdateId);
        // The download runs beside the test and its end arrives as a message, so the wait has to
        // pump. This helper stops at the installing state; the caller waits for the outcome it
        // expects.
        ASSERT_TRUE(PumpUntil([&] { return row.StateKey() == L"IDS_STATE_DOWNLOADED"; })) << Utf8(row.StateKey());
        ASSERT_TRUE(Visible(row.Button(CSoftwareProductCtrl::kInstallId)));
        Click(row, CSoftwareProductCtrl::kInstallId);
        EXPECT_EQ(row.StateKey(), L"IDS_STATE_INSTALLING");
    }

    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder folders;
    TestSupport::SandboxFolder store;
    std::wstring tag;
    std::wstring trackerFolder;
    std::wstring trackerLog;
    bool trackerBound = false;
    std::wstring probeHash;
    std::wstring temporary;
    std::wstring recordFile;
    ProductRowSeams rowSeams = NotElevated();
    std::vector<std::string> trayMessages;
    std::vector<std::wstring> shellOpened;
    std::wstring adminTarget;
    std::vector<std::wstring> opened;
    // Members are destroyed in reverse order, so the page goes before the module, the module
    // before this parent window, and all of them before the folders and the planted keys.
    TopWindow top;
    std::unique_ptr<CSoftrefreshCheckModule> module;
    std::unique_ptr<CSoftwareUpdateCtrl> page;
};
} // namespace

TEST_F(SoftwarePageTest, WithNothingFoundAndNothingIgnoredOnlyTheAllOkLineShowsTheKnownPrograms)
{
    OpenPage({});
    EXPECT_LE(module->GetResultLevel(-1), 0.0);
    EXPECT_FALSE(page->ShowsList());
    ASSERT_TRUE(Visible(page->AllOkLabel()));
    EXPECT_EQ(page->KnownProgramCount(), 3) << "the instance's own scan, no fresh one";
}

TEST_F(SoftwarePageTest, AnIgnoredProgramBringsTheListAndItsBoxTakesTheMarkBack)
{
    OpenPage({}, {L"Mid"});
    ASSERT_TRUE(page->ShowsList()) << "level 0, but one program is ignored";
    ASSERT_EQ(Names(), (std::vector<std::wstring>{L"Mid Tool"}));
    CSoftwareProductCtrl& row = *Row(L"Mid Tool");
    EXPECT_FALSE(row.IsUpdateRow());
    // An ignored row is drawn at half strength, and its update button stays disabled until the
    // mark is taken back.
    EXPECT_FLOAT_EQ(row.Alpha(), 0.5f);
    EXPECT_TRUE(row.IgnoreBox().GetCheck());
    EXPECT_FALSE(row.Button(CSoftwareProductCtrl::kUpdateId).IsWindowEnabled());
    EXPECT_EQ(row.StateKey(), L"IDS_STATUS_USERIGNORED");

    // Changes the box and tells the row, as a user's click would. The count of 0 below shows that
    // the mark was removed from the products too and not just on the page.
    row.IgnoreBox().SetCheckAndNotify(false);
    EXPECT_FLOAT_EQ(row.Alpha(), 1.0f);
    EXPECT_EQ(row.StateKey(), L"IDS_STATUS_ACTIVE");
    EXPECT_EQ(module->Products()->GetIgnoredCount(), 0);
}

TEST_F(SoftwarePageTest, RowsStandUnderTheirHeadersWhichSortThemWithOneSharedDirection)
{
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe"), probeHash}, {L"Alpha", InstallerUrl(L"alpha.exe"), probeHash}},
             {L"Mid"});
    // Two updates at 20 each; Mid has no offer and adds nothing.
    EXPECT_DOUBLE_EQ(module->GetResultLevel(-1), 40.0);
    ASSERT_EQ(Names(), (std::vector<std::wstring>{L"Alpha Editor", L"Mid Tool", L"Zeta Player"}));
    const auto mark = [this](ProductColumn column) { return page->HeaderMark(column); };
    EXPECT_EQ(mark(ProductColumn::Name), SortMark::kDown);
    EXPECT_EQ(mark(ProductColumn::State), SortMark::kNone);
    // The marks are art before the names: the product's fonts would show them as empty boxes.
    for (const ProductColumn column :
         {ProductColumn::Name, ProductColumn::InstalledVersion, ProductColumn::LatestVersion, ProductColumn::State})
    {
        EXPECT_EQ(std::wstring(page->Header(column).GetLabelText(0).GetString()).find_first_of(L"\u25BC\u25B2\u25C7"),
                  std::wstring::npos);
        // The mark's place must lie within its header, or it would be cut off or drawn over the
        // neighbour.
        const RECT place = SortMarkRect(page->Header(column), SortMarkPlace::kBeforeText);
        EXPECT_EQ(place.right - place.left, kSortMarkWidth);
        EXPECT_GE(place.left, page->Header(column).GetLeft()) << static_cast<int>(column);
        EXPECT_LE(place.right, page->Header(column).GetRight()) << static_cast<int>(column);
    }

    ::SendMessageW(page->GetSafeHwnd(), WM_COMMAND,
                   MAKEWPARAM(CSoftwareUpdateCtrl::kNameHeaderId, CZoCtrl_Button::kNotifyClick), 0);
    // The page opens with the direction not flipped, and each click flips the one direction shared
    // by all headers. This click sorts names descending, the next ascending again, and the one on
    // the latest version is therefore descending: key 5, which puts the ignored row first.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Zeta Player", L"Mid Tool", L"Alpha Editor"}));
    EXPECT_EQ(mark(ProductColumn::Name), SortMark::kUp);
    page->OnSortClicked(ProductColumn::Name);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Alpha Editor", L"Mid Tool", L"Zeta Player"}));
    EXPECT_EQ(mark(ProductColumn::Name), SortMark::kDown);
    page->OnSortClicked(ProductColumn::LatestVersion);
    EXPECT_EQ(Names().front(), L"Mid Tool") << "descending by latest version: the ignored row first";
    EXPECT_EQ(mark(ProductColumn::Name), SortMark::kNone);

    // The headers over the list: 23 high, at their offsets from the list's right edge.
    const RECT list = page->ListPlace();
    // The x position where the rows end and the scroll bar's space begins; the column offsets are
    // counted from here.
    const int edge = list.right - page->ScrollBarSpace();
    // GetWindowRect answers in screen coordinates, so the rectangle is mapped to the page's own
    // before it is compared with the list's place.
    const auto left = [this](CWnd& control) {
        RECT rect{};
        control.GetWindowRect(&rect);
        ::MapWindowPoints(nullptr, page->GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    // The same offsets as in the table of PlaceProductColumns, here with the button width of 150
    // and measured on the real windows.
    EXPECT_EQ(left(page->Header(ProductColumn::InstalledVersion)).left, edge - 150 - 545);
    EXPECT_EQ(left(page->Header(ProductColumn::LatestVersion)).left, edge - 150 - 395);
    EXPECT_EQ(left(page->Header(ProductColumn::State)).left, edge - 150 - 235);
    EXPECT_EQ(left(page->Header(ProductColumn::Name)).left, list.left + 65);
    EXPECT_EQ(left(page->IgnoreHeader()).left, edge - 75);
    EXPECT_EQ(left(page->Header(ProductColumn::Name)).bottom - left(page->Header(ProductColumn::Name)).top, 23);
    RECT row{};
    Row(L"Zeta Player")->GetClientRect(&row);
    EXPECT_EQ(row.bottom, 76);

    // Ignoring an update row dims it and disables its update; taking the mark back restores both.
    CSoftwareProductCtrl& zeta = *Row(L"Zeta Player");
    zeta.IgnoreBox().SetCheckAndNotify(true);
    EXPECT_FALSE(zeta.Button(CSoftwareProductCtrl::kUpdateId).IsWindowEnabled());
    EXPECT_FLOAT_EQ(zeta.Alpha(), 0.5f);
    EXPECT_EQ(zeta.StateKey(), L"IDS_STATUS_USERIGNORED");
    zeta.IgnoreBox().SetCheckAndNotify(false);
    EXPECT_TRUE(zeta.Button(CSoftwareProductCtrl::kUpdateId).IsWindowEnabled());
    EXPECT_FLOAT_EQ(zeta.Alpha(), 1.0f);
    EXPECT_EQ(zeta.StateKey(), L"IDS_STATUS_OLD");

    // The administration page: Ctrl held, an update row, and an https host named by install.cfg.
    const auto doubleClick = [](CSoftwareProductCtrl& row, WPARAM keys) {
        ::SendMessageW(row.GetSafeHwnd(), WM_LBUTTONDBLCLK, keys, MAKELPARAM(5, 5));
    };
    // Ctrl and the row are right here and just the host is missing. The calls after it name the
    // host but drop one of the other conditions each, so a URL opened too early shows which
    // condition was not kept.
    doubleClick(zeta, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(opened.empty()) << "no host named: off";
    adminTarget = L"https://admin.corvanti.test";
    doubleClick(zeta, MK_LBUTTON);
    doubleClick(*Row(L"Mid Tool"), MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(opened.empty()) << "without Ctrl, or on an ignored row";
    doubleClick(zeta, MK_LBUTTON | MK_CONTROL);
    // The offers written by this fixture carry no product id, and the address then ends in -1.
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://admin.corvanti.test/zosvc/administration/editSoftware/-1"});
}

TEST_F(SoftwarePageTest, ARightHashIsDownloadedHeldInstalledConfirmedAndTheTrayIsTold)
{
    OpenPage({{L"Zeta", InstallerUrl(L"Zeta%20Setup.exe"), probeHash}, {L"Alpha", InstallerUrl(L"a.exe"), probeHash}});
    ASSERT_DOUBLE_EQ(module->GetResultLevel(-1), 40.0);
    CSoftwareProductCtrl& row = *Row(L"Zeta Player");
    Click(row, CSoftwareProductCtrl::kUpdateId);
    EXPECT_TRUE(Visible(row.Button(CSoftwareProductCtrl::kCancelId)));
    EXPECT_TRUE(Visible(row.ProgressBar()));
    ASSERT_TRUE(PumpUntil([&] { return row.StateKey() == L"IDS_STATE_DOWNLOADED"; })) << Utf8(row.StateKey());

    // In a fresh folder of its own, and nobody may change it before it runs.
    const std::wstring path = row.DownloadedPath();
    ASSERT_EQ(path.rfind(temporary, 0), 0u) << Utf8(path);
    // The name keeps its %20 as it stands; the segment is not decoded.
    EXPECT_EQ(path.substr(path.find_last_of(L'\\') + 1), L"Zeta%20Setup.exe");
    EXPECT_EQ(Entries(temporary).size(), 1u);
    // This open shares reading and writing, so it can fail only because the row's own handle on
    // the file does not allow a writer. Deleting would need that handle to share deletion, which
    // is why DeleteFileW must fail as well.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));

    Click(row, CSoftwareProductCtrl::kInstallId);
    EXPECT_EQ(row.StateKey(), L"IDS_STATE_INSTALLING");
    EXPECT_FALSE(row.Button(CSoftwareProductCtrl::kInstallId).IsWindowEnabled());
    // The row counts as installed when the new version is found under the program's key, where the
    // probe has written 9.0.
    ASSERT_TRUE(PumpUntil([&] { return row.IsInstalled(); })) << Utf8(row.StateKey());
    EXPECT_EQ(row.StateKey(), L"IDS_STATE_INSTALLED");
    EXPECT_EQ(std::wstring(row.VersionLabel().GetText().GetString()), L"9.0");
    for (const UINT id : {CSoftwareProductCtrl::kUpdateId, CSoftwareProductCtrl::kInstallId,
                          CSoftwareProductCtrl::kCancelId, CSoftwareProductCtrl::kDoneId})
        EXPECT_FALSE(Visible(row.Button(id))) << id;
    EXPECT_EQ(InstalledVersion(L"Zeta"), L"9.0");
    EXPECT_TRUE(shellOpened.empty());
    ASSERT_EQ(trayMessages.size(), 1u);
    // The texts are the installation's: this test program has none, the page host's test compares them.
    EXPECT_EQ(trayMessages[0].find("{\"Message\":"), 0u) << trayMessages[0];
    EXPECT_NE(trayMessages[0].find("\"ModuleIdentificator\":\"Softrefresh\",\"ModuleRequest\":7}"), std::string::npos);
    EXPECT_NE(TrackerCalls().find("TrackEvent MODULES|SOFTWARE_INSTALL|"), std::string::npos) << TrackerCalls();
    EXPECT_NE(TrackerCalls().find("TrackEvent MODULES|SOFTWARE_INSTALL_SUCCESS_YES|-1: Zeta Player (-1)"),
              std::string::npos)
        << TrackerCalls();
    // The probe writes its command line as UTF-16, so the bytes are read as wide characters and
    // their number is halved by the size of one.
    const std::string record = TestSupport::ReadWholeFile(recordFile);
    const std::wstring started(reinterpret_cast<const wchar_t*>(record.data()), record.size() / sizeof(wchar_t));
    EXPECT_EQ(started, L"\"" + path + L"\"\n") << "started by its quoted path, without arguments";

    // Hiding the page recomputes the level from the updates left.
    page->ShowWindow(SW_HIDE);
    // Zeta is installed and Alpha's update is left, so the level falls from 40 to 20.
    EXPECT_DOUBLE_EQ(module->GetResultLevel(-1), 20.0);
}

TEST_F(SoftwarePageTest, AWrongHashLeavesNothingAndUrlSegmentsBecomeSafeNamesInTheFreshFolder)
{
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe"), kWrongHash},
              {L"Alpha", InstallerUrl(L"a.exe?b=c"), probeHash},
              {L"Mid", InstallerUrl(L"CON.exe"), probeHash}});
    for (const wchar_t* name : {L"Zeta Player", L"Alpha Editor", L"Mid Tool"})
        Click(*Row(name), CSoftwareProductCtrl::kUpdateId);
    // Three downloads run at once. One is over when it no longer runs and its row has also taken
    // the Cancel button away, because the row learns of the end through a message that may come
    // later.
    ASSERT_TRUE(PumpUntil([&] {
        for (const wchar_t* name : {L"Zeta Player", L"Alpha Editor", L"Mid Tool"})
            if (Row(name)->IsDownloading() || Visible(Row(name)->Button(CSoftwareProductCtrl::kCancelId)))
                return false;
        return true;
    }));
    CSoftwareProductCtrl& zeta = *Row(L"Zeta Player");
    EXPECT_EQ(zeta.StateKey(), L"IDS_ERROR_DOWNLOAD");
    EXPECT_TRUE(zeta.DownloadedPath().empty());
    EXPECT_TRUE(Visible(zeta.Button(CSoftwareProductCtrl::kUpdateId)));
    EXPECT_FALSE(Visible(zeta.Button(CSoftwareProductCtrl::kInstallId)));
    // A wrong hash is reported twice, once as a crash event naming the reason and once as a
    // download error of the module. A cancelled download must not give the first.
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|DOWNLOAD_ERROR_HASHINVALID|"), std::string::npos) << TrackerCalls();
    EXPECT_NE(TrackerCalls().find("TrackEvent MODULES|SOFTWARE_DOWNLOAD_ERROR_VERSIONID|"), std::string::npos);

    const std::wstring alpha = Row(L"Alpha Editor")->DownloadedPath();
    const std::wstring mid = Row(L"Mid Tool")->DownloadedPath();
    // The query "?b=c" is not part of the file's name, and the reserved name CON gets an
    // underscore in front.
    EXPECT_EQ(alpha.substr(alpha.find_last_of(L'\\') + 1), L"a.exe");
    EXPECT_EQ(mid.substr(mid.find_last_of(L'\\') + 1), L"_CON.exe");
    // Two folders, one file each: the wrong download left neither file nor folder.
    const std::vector<std::wstring> folders = Entries(temporary);
    ASSERT_EQ(folders.size(), 2u);
    for (const std::wstring& folder : folders)
    {
        EXPECT_EQ(Entries(temporary + folder + L"\\").size(), 1u) << Utf8(folder);
        // rfind with position 0 tests for a beginning: each folder left must be the one that holds
        // Alpha's or Mid's file.
        EXPECT_TRUE(alpha.rfind(temporary + folder + L"\\", 0) == 0 || mid.rfind(temporary + folder + L"\\", 0) == 0);
    }
}

TEST_F(SoftwarePageTest, CancelDeletesThePartialFileWithoutACrashEvent)
{
    // The installer's first piece comes, the rest waits until the test lets it go.
    const TestSupport::HeldAnswer held;
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe?trickle&" + held.Query()), probeHash}});
    CSoftwareProductCtrl& row = *Row(L"Zeta Player");
    Click(row, CSoftwareProductCtrl::kUpdateId);
    // Waits until some bytes have arrived, so the cancel meets a partial file and not a download
    // that has yet to start.
    ASSERT_TRUE(PumpUntil([&] { return row.ProgressBar().GetTargetPos() > 0; })) << "the transfer has begun";
    ASSERT_TRUE(row.IsDownloading());
    Click(row, CSoftwareProductCtrl::kCancelId);
    // The transfer hears the cancel once its read returns: with the next piece.
    held.Step();
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CSoftwareProductCtrl::kUpdateId)); }));
    EXPECT_FALSE(row.IsDownloading());
    // A cancelled download ends in the same state as a failed one; the missing crash event below
    // is what sets them apart.
    EXPECT_EQ(row.StateKey(), L"IDS_ERROR_DOWNLOAD");
    EXPECT_FALSE(Visible(row.Button(CSoftwareProductCtrl::kCancelId)));
    EXPECT_FALSE(Visible(row.ProgressBar()));
    // Neither the partial file nor the fresh folder made for it may stay.
    EXPECT_TRUE(Entries(temporary).empty());
    EXPECT_EQ(TrackerCalls().find("TrackEvent CRASH|"), std::string::npos) << TrackerCalls();
}

TEST_F(SoftwarePageTest, AnInstallerThatHandsOverIsWaitedForAndDoneIsOfferedMeanwhile)
{
    // The time after which a row that is still installing offers Done. It is set before OpenPage,
    // which copies the seams.
    rowSeams.doneOfferMs = 1500;
    SetProbe(L"handover", keys.UserKeyPath(L"Zeta"), L"9.0", 0);
    // The handed-over child writes the new version only once the test has seen Done offered.
    const std::wstring hold = folders.Create(L"probe-hold");
    // As long as this file exists the child waits, so the test decides by deleting it when the new
    // version appears, and no timing is left to chance.
    SetEnvironmentVariableW(L"ALTIVO_PROBE_HOLD", hold.c_str());
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe"), probeHash}});
    CSoftwareProductCtrl& row = *Row(L"Zeta Player");
    DownloadAndInstall(row);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CSoftwareProductCtrl::kDoneId)); }));
    EXPECT_TRUE(row.IsInstalling()) << "the handed-over child still runs";
    EXPECT_FALSE(Visible(row.Button(CSoftwareProductCtrl::kInstallId)));
    DeleteFileW(hold.c_str());
    ASSERT_TRUE(PumpUntil([&] { return row.IsInstalled(); })) << Utf8(row.StateKey());
    EXPECT_FALSE(Visible(row.Button(CSoftwareProductCtrl::kDoneId)));
    // The first process and the child it hands over to count as one install, so the tray is told
    // once.
    EXPECT_EQ(trayMessages.size(), 1u);
}

TEST_F(SoftwarePageTest, AnUnchangedVersionLeavesItToTheUserAndDoneThenOffersTheUpdateAgain)
{
    // In this mode the probe leaves the version alone, so Zeta stays at 1.0 and the row cannot
    // confirm the install by itself.
    SetProbe(L"nothing", keys.UserKeyPath(L"Zeta"), L"9.0", 0);
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe"), probeHash}});
    CSoftwareProductCtrl& row = *Row(L"Zeta Player");
    DownloadAndInstall(row);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CSoftwareProductCtrl::kDoneId)); }));
    EXPECT_FALSE(row.IsInstalled());
    // Done makes the row look at the version once more; it is still the old one, so the install
    // counts as failed and Update comes back.
    Click(row, CSoftwareProductCtrl::kDoneId);
    ASSERT_TRUE(PumpUntil([&] { return row.StateKey() == L"IDS_ERROR_INSTALL"; })) << Utf8(row.StateKey());
    EXPECT_TRUE(Visible(row.Button(CSoftwareProductCtrl::kUpdateId)));
    EXPECT_FALSE(Visible(row.Button(CSoftwareProductCtrl::kDoneId)));
    EXPECT_NE(TrackerCalls().find("TrackEvent MODULES|SOFTWARE_INSTALL_SUCCESS_NO|"), std::string::npos);
    EXPECT_TRUE(trayMessages.empty());
    EXPECT_TRUE(Entries(temporary).empty()) << "a new try downloads and checks again";
}

TEST_F(SoftwarePageTest, AnElevatedProcessWithoutADesktopUserStartsNothing)
{
    // Replaces the default of the fixture before the page copies it. The row must then start the
    // installer as the desktop's user, which fails here because no shell runs.
    rowSeams.elevated = [] { return true; };
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe"), probeHash}});
    CSoftwareProductCtrl& row = *Row(L"Zeta Player");
    DownloadAndInstall(row);
    ASSERT_TRUE(PumpUntil([&] { return row.StateKey() == L"IDS_ERROR_INSTALL"; })) << Utf8(row.StateKey());
    EXPECT_TRUE(Visible(row.Button(CSoftwareProductCtrl::kUpdateId)));
    EXPECT_TRUE(shellOpened.empty()) << "the shell would have started it elevated";
    // The probe writes this file when it runs, so its absence shows that no process was started.
    EXPECT_EQ(GetFileAttributesW(recordFile.c_str()), INVALID_FILE_ATTRIBUTES) << "the installer never ran";
    EXPECT_EQ(InstalledVersion(L"Zeta"), L"1.0");
}

// The page in an installation with the shipped texts and a tray that records
// what reaches it over Wirecall: the installed message is the golden one.
TEST_F(SoftwarePageTest, TheTrayGetsTheInstalledMessageInTheInstallationsTexts)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    fixture.AddFile(L"softrefresh_page_show.exe", L"softrefresh_page_show.exe");
    fixture.AddFile(L"fixtures\\softrefresh\\Texts.ini", L"language\\Texts.ini");
    ASSERT_NE(fixture.StartTray({L"record"}), 0u);
    const std::wstring answer =
        fixture.Run(L"softrefresh_page_show.exe",
                    {L"install", std::to_wstring(port), InstallerUrl(L"Zeta%20Setup.exe"), probeHash});
    EXPECT_NE(answer.find(L"state IDS_STATE_INSTALLED"), std::wstring::npos) << Utf8(answer);
    std::string recorded = TestSupport::ReadWholeFile(fixture.PathOf(L"requests.txt"));
    ASSERT_FALSE(recorded.empty()) << Utf8(answer);
    ASSERT_EQ(recorded.back(), '\n');
    // Cuts the newline that ends the recorded line, so that the bare message is compared. A second
    // message would still be in the text and break the match.
    recorded.pop_back();
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\installed-message.json", recorded));
}

// A page too short for its programs: rows only for its height, bound to other
// programs as the list scrolls while a download runs, and a row shows only the
// program it is bound to, never the progress of the one it showed before.
TEST_F(SoftwarePageTest, ARowBoundToAnotherProgramShowsNothingOfARunningDownload)
{
    // The installer comes a piece at a time, each when the test asks for it.
    const TestSupport::HeldAnswer held;
    OpenPage({{L"Zeta", InstallerUrl(L"zeta.exe?trickle&" + held.Query()), probeHash},
              {L"Alpha", InstallerUrl(L"alpha.exe"), probeHash}},
             {L"Mid"});
    // Three rows of 76 need 228, and the headers take their part of the 260 too, so not all
    // programs get a row and the list has to scroll.
    ASSERT_TRUE(page->SetWindowPos(nullptr, 0, 0, kPageWidth, 260, SWP_NOZORDER | SWP_NOACTIVATE));
    page->Layout();
    PumpPendingMessages();
    const auto& items = page->Items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_LT(page->Rows().ShownRows(), items.size()) << "rows for the height only";
    const auto lineOf = [&](const std::wstring& name) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->Name() == name)
                return static_cast<int>(i);
        return -1;
    };
    const auto scrollTo = [&](int line) {
        CZoCtrl_ScrollBar& bar = page->Rows().ScrollBar();
        ZoScrollInfo info = bar.GetScrollInfo();
        info.position = std::min(line, static_cast<int>(info.range) - static_cast<int>(info.page));
        bar.SetScrollInfo(info, false);
        // Called by hand after the bar is moved, so that the rows are bound to the programs at the
        // new position.
        page->Rows().OnScroll(&bar);
    };
    const int zetaLine = lineOf(L"Zeta Player");
    ASSERT_GE(zetaLine, 0);
    // Held as the item and not as its row, because a row is given another program when the list
    // scrolls while the item keeps its download.
    CSoftwareItem& zeta = *items[static_cast<size_t>(zetaLine)];
    scrollTo(zetaLine);
    CSoftwareProductCtrl* row = page->GetRow(0);
    ASSERT_EQ(row->Item(), &zeta);
    Click(*row, CSoftwareProductCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return zeta.Shown().progress > 0; })) << "the transfer has begun";

    // Scrolled so that no row shows Zeta: each row shows its own program while Zeta's download goes on.
    const int otherLine = zetaLine == 0 ? static_cast<int>(items.size()) - 1 : 0;
    scrollTo(otherLine);
    const double before = zeta.Shown().progress;
    held.Step();
    // Also ends when the download has ended, so a broken transfer fails at the next line with its
    // reason and not by running out of time.
    ASSERT_TRUE(PumpUntil([&] { return zeta.Shown().progress > before || !zeta.IsDownloading(); }));
    ASSERT_TRUE(zeta.IsDownloading()) << "the held download ended";
    for (size_t i = 0; i < page->GetRowCount(); ++i)
    {
        CSoftwareProductCtrl& shown = *page->GetRow(i);
        ASSERT_NE(shown.Item(), &zeta);
        EXPECT_FALSE(Visible(shown.ProgressBar())) << Utf8(shown.Name());
        EXPECT_FALSE(Visible(shown.Button(CSoftwareProductCtrl::kCancelId))) << Utf8(shown.Name());
        // The bar must have been set back when the row got its new program, or the old progress
        // would appear as soon as the bar is shown again.
        EXPECT_EQ(shown.ProgressBar().GetTargetPos(), 0) << Utf8(shown.Name());
        EXPECT_TRUE(Visible(shown.Button(CSoftwareProductCtrl::kUpdateId))) << Utf8(shown.Name());
    }

    // Back at Zeta: its row shows the download again, and its Cancel still reaches it.
    scrollTo(zetaLine);
    // Asked for again after scrolling, since which program stands in row 0 depends on the
    // position.
    row = page->GetRow(0);
    ASSERT_EQ(row->Item(), &zeta);
    EXPECT_TRUE(Visible(row->ProgressBar()));
    Click(*row, CSoftwareProductCtrl::kCancelId);
    // The transfer is waiting in a read and notices the cancel when the next piece lets that read
    // return.
    held.Step();
    ASSERT_TRUE(PumpUntil([&] { return !zeta.IsDownloading() && zeta.StateKey() == L"IDS_ERROR_DOWNLOAD"; }));
    // The item's state can change before its row is redrawn, so the button is waited for
    // separately.
    EXPECT_TRUE(PumpUntil([&] { return Visible(page->GetRow(0)->Button(CSoftwareProductCtrl::kUpdateId)); }));
}
