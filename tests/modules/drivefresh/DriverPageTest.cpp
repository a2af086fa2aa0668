// The driver page and its rows under the display, with the module of this
// process, its updater on the local HTTPS server and the row's seams for the
// restore point and the shell: the list's geometry and sorting, the ignore
// box, a download through check, installation, Done and Restart to a test
// top-level window, and the downloads that must leave nothing behind.
#include "modules/drivefresh/module/DrivefreshCheckModule.h"
#include "modules/drivefresh/page/DriverUpdateCtrl.h"

#include "foundation/web/NorviCrypt.h"
#include "framework/gui/Messages.h"
#include "platform/MessagePump.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/modules/common/HeldAnswer.h"
#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
constexpr int kPageWidth = 900;

// Reads the control's own WS_VISIBLE bit, which says nothing of its parents, and also asks whether
// it is enabled. Since a disabled control counts as not shown here, a check that something is
// hidden has to use Visible instead.
bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0 && control.IsWindowEnabled();
}

bool Visible(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

using TestSupport::PumpUntil;

// GetWindowRect gives screen coordinates; mapping from the null window to the parent turns them
// into the parent's client coordinates. The 2 treats the RECT as its two corner points.
RECT PlaceOf(CWnd& control)
{
    RECT rect{};
    control.GetWindowRect(&rect);
    MapWindowPoints(nullptr, ::GetParent(control.GetSafeHwnd()), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring HashOf(const std::wstring& path)
{
    const std::string hash = CNorviCrypt().GenerateFileHashSHA256(CString(path.c_str()));
    return std::wstring(hash.begin(), hash.end());
}

// The top-level window the rows' restart request goes to.
class TopWindow : public CZoCtrl
{
  public:
    // A constructor cannot use ASSERT, so the result is kept in created, and OpenPage checks it
    // before the page becomes a child of this window.
    TopWindow() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, kPageWidth, 600}, nullptr, 0); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == HostMessage::kRebootNeeded)
            reboots.push_back(wParam);
        return CZoCtrl::WindowProc(message, wParam, lParam);
    }
    bool created = false;
    std::vector<WPARAM> reboots;
};

// listId is the zero-based place of a device among the fixture's entities: 0 is the display, 1 the
// sound device, 2 the camera; compatible names one more device the same way. The texts go in
// unescaped, so they must already be valid XML. The size of 3145728 bytes is an upper limit for
// the download, as the test with 1000 bytes shows.
std::wstring PackageXml(int id, const std::wstring& name, const std::wstring& url, const std::wstring& hash, int listId,
                        const std::wstring& compatible = L"")
{
    return L"\t<Package>\n\t\t<Id>" + std::to_wstring(id) + L"</Id>\n\t\t<Name>" + name +
           L"</Name>\n\t\t<DownloadURL>" + url + L"</DownloadURL>\n\t\t<Sha256>" + hash +
           L"</Sha256>\n\t\t<Size>3145728</Size>\n\t\t<Date>2024-02-29" + L"</Date>\n\t\t<ListId>" +
           std::to_wstring(listId) + L"</ListId>\n" +
           (compatible.empty() ? L"" : L"\t\t<CompatibleDevices><Id>" + compatible + L"</Id></CompatibleDevices>\n") +
           L"\t</Package>\n";
}

// A test first calls Answer, which writes what the local server sends for this test's tag, then
// OpenPage, which runs the check against it and builds the page. The seams point back into the
// fixture, so the flags below steer the rows and the vectors record what the rows did, also after
// the page is open.
class DriverPageTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\driver").c_str(), nullptr);
        tag = UniqueTag(L"driverpage");
        rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display", {L"PCI\\VEN_1"}),
                         DriverTest::Entity(L"HDAUDIO\\B", L"Sound", {L"HDAUDIO\\FUNC_01"}),
                         DriverTest::Entity(L"USB\\C", L"Camera", {L"USB\\VID_1"})};
        // All three days lie above 12, so the dates stand without a lookup. The classes sort
        // differently from the package names, which lets a test tell the two sorts apart.
        rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", Day(2018, 2, 14)),
                        DriverTest::Driver(L"HDAUDIO\\B", L"MEDIA", Day(2019, 5, 20)),
                        DriverTest::Driver(L"USB\\C", L"CAMERA", Day(2019, 5, 20))};
        goodUrl = WebTest::Url(L"/update/patch/update_patch.exe").GetString();
        // Taken from the file in the program folder, which has to be the same one the server sends
        // for goodUrl; otherwise the good downloads would fail their hash check.
        goodHash = HashOf(TestSupport::ProgramFolder() + L"update_patch.exe");
        ASSERT_FALSE(goodHash.empty());
        CreateDirectoryW(sandbox.Path(L"temp").c_str(), nullptr);
    }
    void TearDown() override
    {
        // The seams hold this fixture's address and write to members declared after module and
        // page, which C++ destroys before them. Releasing both here, the page ahead of the module
        // that made it, keeps a late call on living members.
        page.reset();
        module.reset();
        for (const wchar_t* extension : {L".xml", L".received"})
            DeleteFileW(DriverFile(extension).c_str());
    }
    std::wstring DriverFile(const wchar_t* extension) const
    {
        return TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag + extension;
    }
    // Replaces the whole answer, so a second call changes what later requests get, while the
    // updater keeps what it has already read.
    void Answer(const std::wstring& packages)
    {
        TestSupport::WriteWholeFile(
            DriverFile(L".xml"),
            Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n" + packages + L"</DriverUpdate>\n"));
    }
    // The module checked against the answer, and its page shown in the top window.
    void OpenPage()
    {
        ModuleSeams seams;
        seams.updater = DriverTest::SeamsFor(sandbox, rows, clock);
        const std::wstring path = L"/driver/" + tag + L"?tag=" + tag;
        seams.updater.packagesUrl = WebTest::Url(path.c_str()).GetString();
        seams.updater.feedbackUrl = seams.updater.packagesUrl;
        seams.updater.port = port;
        seams.rows.port = port;
        seams.rows.temporaryFolder = sandbox.Path(L"temp") + L"\\";
        seams.rows.settleMs = 0;
        // The 77 has to come back through endRestorePoint when Done is clicked, which shows that
        // the row kept the number.
        seams.rows.beginRestorePoint = [this](const std::wstring& description, INT64* sequence) {
            restoreDescriptions.push_back(description);
            *sequence = 77;
            return restorePointWorks;
        };
        seams.rows.endRestorePoint = [this](INT64 sequence) { endedRestorePoints.push_back(sequence); };
        seams.rows.askGoOnWithoutRestorePoint = [this](HWND) {
            ++questions;
            return goOnWithout;
        };
        // Nothing is run. Path and hash are taken at the moment of the start, because the row may
        // delete the file later, as it does when the shell reports a failure.
        seams.rows.startInstaller = [this](const std::wstring& file) {
            started.push_back(file);
            startedHashes.push_back(HashOf(file));
            // The checked file is still held: nobody may write it before it runs.
            const HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
            // The attempt itself allows others to read and write, so a refusal comes from the
            // share mode of whoever holds the file open.
            heldAtStart = writer == INVALID_HANDLE_VALUE;
            if (writer != INVALID_HANDLE_VALUE)
                CloseHandle(writer);
            return shellResult;
        };
        // Reports the installer as finished at once, so Done need not wait for a real process.
        seams.rows.installerRunning = [](const std::wstring&) { return false; };
        seams.rows.adminLinks = [this] { return adminLinks; };
        seams.rows.openUrl = [this](const std::wstring& url) { opened.push_back(url); };
        module = std::make_unique<CDrivefreshCheckModule>(seams);
        CDriverUpdater& updater = *module->Updater();
        ASSERT_TRUE(updater.StartCheck());
        ASSERT_TRUE(TestSupport::WaitFor([&] { return updater.IsCheckDone(); }));
        // The page is built from the module's result, so the check must be done and UpdateResult
        // called before CreateGUICtrl.
        module->UpdateResult();
        ASSERT_TRUE(top.created);
        page.reset(static_cast<CDriverUpdateCtrl*>(module->CreateGUICtrl()));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, kPageWidth, 600}, &top, 1));
        page->Layout();
        PumpPendingMessages();
    }
    // Searches only the row controls that exist. A list too short for its packages has fewer rows
    // than packages, so a package may have none and the result is nullptr; callers use it with all
    // rows in place.
    CDriverPackageCtrl* RowOf(int id) const
    {
        for (size_t index = 0; index < page->GetRowCount(); ++index)
        {
            if (page->GetRow(index)->GetPackageId() == id)
                return page->GetRow(index);
        }
        return nullptr;
    }
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (size_t index = 0; index < page->GetRowCount(); ++index)
            names.push_back(page->GetRow(index)->Package().Name);
        return names;
    }
    // Sends the button's click notification straight to the row and returns after the row has
    // handled it. It does not look whether the button is visible or enabled, so the tests wait for
    // the button where that matters.
    static void Click(CDriverPackageCtrl& row, UINT id)
    {
        ::SendMessageW(row.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CZoCtrl_Button::kNotifyClick), 0);
    }
    std::vector<std::wstring> TemporaryEntries() const { return TestSupport::EntriesOf(sandbox.Path(L"temp") + L"\\"); }

    TestSupport::SandboxFolder sandbox;
    DriverTest::SourceRows rows;
    DriverTest::Clock clock;
    std::wstring tag;
    std::wstring goodUrl;
    std::wstring goodHash;
    TopWindow top;
    std::unique_ptr<CDrivefreshCheckModule> module;
    std::unique_ptr<CDriverUpdateCtrl> page;
    bool restorePointWorks = false;
    bool adminLinks = false;
    // What the start seam returns in the shell's place: above 32 means started, as with
    // ShellExecute; a test sets 5 for a failure.
    INT_PTR shellResult = 42;
    std::vector<std::wstring> opened;
    bool goOnWithout = true;
    int questions = 0;
    bool heldAtStart = false;
    std::vector<std::wstring> restoreDescriptions;
    std::vector<INT64> endedRestorePoints;
    std::vector<std::wstring> started;
    std::vector<std::wstring> startedHashes; // of what lay at the path when it was started
};
} // namespace

TEST_F(DriverPageTest, RowsStandInTheirColumnsAndTheHeadersSortThemWithOneSharedDirection)
{
    // Beta belongs to DISPLAY, alpha to MEDIA and Gamma to CAMERA. Beta also lists a compatible
    // device, which makes it the row with two devices below.
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0, L"1") + PackageXml(502, L"alpha", goodUrl, goodHash, 1) +
           PackageXml(503, L"Gamma", goodUrl, goodHash, 2));
    OpenPage();
    ASSERT_EQ(page->View(), DriverPageView::PackageList);
    ASSERT_EQ(page->GetRowCount(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Beta", L"Gamma", L"alpha"})) << "by name, case-sensitively";
    EXPECT_EQ(page->HeaderMark(DriverColumn::Name), SortMark::kDown);
    EXPECT_EQ(page->HeaderMark(DriverColumn::Class), SortMark::kNone);
    // The marks are art beside the names: the product's fonts would show them as empty boxes.
    for (const DriverColumn column : {DriverColumn::Name, DriverColumn::Class, DriverColumn::Status})
        EXPECT_EQ(std::wstring(page->Header(column).GetText().GetString()).find_first_of(L"\u25BC\u25B2\u25C7"),
                  std::wstring::npos);

    // The direction is shared by all headers: it starts ascending, this click on Name turns it to
    // descending, and the click on Class that follows turns it back, which is why the classes come
    // out ascending.
    page->OnSortClicked(DriverColumn::Name);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"alpha", L"Gamma", L"Beta"}));
    EXPECT_EQ(page->HeaderMark(DriverColumn::Name), SortMark::kUp);
    ::SendMessageW(page->GetSafeHwnd(), WM_COMMAND,
                   MAKEWPARAM(CDriverUpdateCtrl::kClassHeaderId, CZoCtrl_Button::kNotifyClick), 0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Gamma", L"Beta", L"alpha"})) << "CAMERA, DISPLAY, MEDIA";
    EXPECT_EQ(page->HeaderMark(DriverColumn::Class), SortMark::kDown);
    EXPECT_EQ(page->HeaderMark(DriverColumn::Name), SortMark::kNone);

    // From the right: the 75-pixel box column, then all five buttons in one 40-pixel rectangle.
    CDriverPackageCtrl& row = *RowOf(501);
    RECT client{};
    row.GetClientRect(&client);
    EXPECT_EQ(client.bottom, CDriverPackageCtrl::kHeight);
    // The buttons share one rectangle and take turns in it; hidden ones are placed too, so all
    // five can be measured. With 75 for the box column and a width of 150, their left edge lies
    // 225 from the row's right edge.
    for (const UINT id : {CDriverPackageCtrl::kUpdateId, CDriverPackageCtrl::kInstallId, CDriverPackageCtrl::kCancelId,
                          CDriverPackageCtrl::kRestartId, CDriverPackageCtrl::kDoneId})
    {
        const RECT button = PlaceOf(row.Button(id));
        EXPECT_EQ(button.right, client.right - 75) << id;
        EXPECT_EQ(button.right - button.left, 150) << id;
        EXPECT_EQ(button.top, 18) << id;
        EXPECT_EQ(button.bottom - button.top, 40) << id;
    }
    const RECT bar = PlaceOf(row.ProgressBar());
    const RECT update = PlaceOf(row.Button(CDriverPackageCtrl::kUpdateId));
    EXPECT_EQ(bar.left + bar.right, update.left + update.right) << "the bar is centred in the buttons' place";
    EXPECT_EQ(bar.top + bar.bottom, update.top + update.bottom);
    const RECT box = PlaceOf(row.IgnoreBox());
    // The column runs from right minus 75 to right, so its doubled centre is twice right minus 75.
    // An odd sum cannot always be met in whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(box.left + box.right, 2 * client.right - 75, 1) << "the box is centred in its column";
    // A row is drawn into the list's content; its parts must be drawn there too, or every row's
    // texts and buttons land on the first row's place.
    for (size_t index = 0; index < page->GetRowCount(); ++index)
    {
        CDriverPackageCtrl& each = *page->GetRow(index);
        for (CZoCtrl* part : {static_cast<CZoCtrl*>(&each.NameLabel()), static_cast<CZoCtrl*>(&each.ProgressBar()),
                              static_cast<CZoCtrl*>(&each.Button(CDriverPackageCtrl::kUpdateId)),
                              static_cast<CZoCtrl*>(&each.IgnoreBox())})
            EXPECT_EQ(part->GetDrawTarget(), each.GetDrawTarget()) << index;
    }
    EXPECT_TRUE(Shown(row.Button(CDriverPackageCtrl::kUpdateId)));
    EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kInstallId)));

    // Two devices: the first one named, the rest behind "...".
    const std::wstring two = row.DevicesLabel().GetText().GetString();
    EXPECT_EQ(two.substr(two.size() - 3), L"...");
    const std::wstring one = RowOf(502)->DevicesLabel().GetText().GetString();
    EXPECT_EQ(one.find(L"..."), std::wstring::npos) << one;
}

// An ignored row and a waiting row both stand at half opacity with Update disabled, but the first
// is released by its box and the second by the end of the download. The test lifts the waiting
// with Cancel and the ignoring with the box.
TEST_F(DriverPageTest, AnIgnoredRowIsDimmedWithItsBoxUsableAndOtherRowsWaitWhileOneDownloads)
{
    // The download's first piece comes, the rest waits until the test lets it go.
    const TestSupport::HeldAnswer held;
    Answer(PackageXml(501, L"Beta", WebTest::Url((L"/drip?" + held.Query()).c_str()).GetString(), goodHash, 0) +
           PackageXml(502, L"alpha", goodUrl, goodHash, 1) + PackageXml(503, L"Gamma", goodUrl, goodHash, 2));
    OpenPage();
    CDriverPackageCtrl& ignored = *RowOf(502);
    ignored.IgnoreBox().SetCheckAndNotify(true);
    EXPECT_TRUE(module->Updater()->IsIgnored(502));
    EXPECT_FLOAT_EQ(ignored.Opacity(), 0.5f);
    EXPECT_FALSE(ignored.Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled());
    EXPECT_TRUE(ignored.IgnoreBox().IsWindowEnabled()) << "or it could never be taken back";

    CDriverPackageCtrl& downloading = *RowOf(501);
    CDriverPackageCtrl& other = *RowOf(503);
    Click(downloading, CDriverPackageCtrl::kUpdateId);
    EXPECT_TRUE(Visible(downloading.Button(CDriverPackageCtrl::kCancelId)));
    EXPECT_TRUE(Visible(downloading.ProgressBar()));
    EXPECT_FALSE(Visible(downloading.IgnoreBox()));
    EXPECT_FALSE(other.Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled());
    EXPECT_FLOAT_EQ(other.Opacity(), 0.5f);
    EXPECT_TRUE(ignored.IgnoreBox().IsWindowEnabled()) << "an ignored row is left as it is";

    // A cancel never waits on this thread: the timer ends it once the worker has.
    Click(downloading, CDriverPackageCtrl::kCancelId);
    // The transfer hears the cancel once its read returns: when the server lets go and closes.
    held.Release();
    // Messages must be pumped here, since a timer on this thread brings the row back to Update
    // after the worker has ended.
    ASSERT_TRUE(PumpUntil([&] { return Shown(downloading.Button(CDriverPackageCtrl::kUpdateId)); }));
    EXPECT_FALSE(Visible(downloading.Button(CDriverPackageCtrl::kCancelId)));
    EXPECT_TRUE(Visible(downloading.IgnoreBox()));
    EXPECT_TRUE(other.Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled());
    // The piece that had already arrived is deleted, and no folder stays behind for it.
    EXPECT_TRUE(TemporaryEntries().empty());

    ignored.IgnoreBox().SetCheckAndNotify(false);
    EXPECT_FALSE(module->Updater()->IsIgnored(502));
    EXPECT_FLOAT_EQ(ignored.Opacity(), 1.0f);
    EXPECT_TRUE(ignored.Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled());
}

TEST_F(DriverPageTest, TheServicesPackageIsDownloadedCheckedInstalledRecordedAndTheRestartReachesTheTopWindow)
{
    // The check's answer (kept in the answer cache) names another file and hash than the service now.
    Answer(PackageXml(501, L"Beta", WebTest::Url(L"/files/poisoned.exe").GetString(), L"00ff", 0));
    OpenPage();
    // From here the service names the good file. The row has to ask again before it downloads:
    // with the cached answer it would fetch the other file and hold it against the hash 00ff.
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0));
    CDriverPackageCtrl& row = *RowOf(501);
    Click(row, CDriverPackageCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CDriverPackageCtrl::kInstallId)); }));
    const std::wstring downloaded = row.DownloadedPath();
    EXPECT_EQ(HashOf(downloaded), goodHash);
    // The last 9 characters are the backslash and Beta.exe: the file takes the package's name, not
    // the update_patch.exe of the URL.
    EXPECT_EQ(downloaded.substr(downloaded.size() - 9), L"\\Beta.exe");

    // No restore point: the question runs on this thread, and "go on" starts the installer.
    Click(row, CDriverPackageCtrl::kInstallId);
    // Done becomes visible before it can be used, so the test waits once for it to appear and
    // later again for it to be enabled.
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CDriverPackageCtrl::kDoneId)); }));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(started, std::vector<std::wstring>{downloaded});
    EXPECT_TRUE(heldAtStart);
    // The restore point was attempted, though it failed, and its description names the package;
    // at(0) throws if there was no attempt.
    EXPECT_NE(restoreDescriptions.at(0).find(L": Beta"), std::wstring::npos);
    EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kInstallId)));
    ASSERT_TRUE(PumpUntil([&] { return row.Button(CDriverPackageCtrl::kDoneId).IsWindowEnabled(); }));
    const std::string state = TestSupport::ReadWholeFile(module->Updater()->GetStateFile());
    EXPECT_NE(state.find("501"), std::string::npos) << state;

    Click(row, CDriverPackageCtrl::kDoneId);
    EXPECT_TRUE(endedRestorePoints.empty()) << "none was made";
    EXPECT_TRUE(module->Updater()->IsDone(501));
    EXPECT_TRUE(Shown(row.Button(CDriverPackageCtrl::kRestartId)));
    EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kDoneId)));

    {
        // The scope limits the prepared answer to this one box. Button 1 is Restart, button 2
        // below is Skip. Click returns only after the row has handled the answer, so the count can
        // be read at once.
        CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
        Click(row, CDriverPackageCtrl::kRestartId);
        EXPECT_EQ(answer.Count(), 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return !top.reboots.empty(); }));
    EXPECT_EQ(top.reboots, std::vector<WPARAM>{1});

    // Skip instead: the record goes and the row is complete.
    {
        CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton2);
        Click(row, CDriverPackageCtrl::kRestartId);
    }
    PendingInstallRecord record;
    // Skip removes the record, so nothing is left that would ask for the restart again, and no
    // second request reaches the top window.
    EXPECT_FALSE(module->Updater()->CheckPendingInstall(record));
    for (const UINT id : {CDriverPackageCtrl::kUpdateId, CDriverPackageCtrl::kInstallId, CDriverPackageCtrl::kRestartId,
                          CDriverPackageCtrl::kDoneId})
        EXPECT_FALSE(Visible(row.Button(id))) << id;
    EXPECT_EQ(top.reboots.size(), 1u);
}

TEST_F(DriverPageTest, AStopAtTheRestorePointQuestionLeavesInstallUsableAndAMadeOneIsClosedOnDone)
{
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0));
    OpenPage();
    CDriverPackageCtrl& row = *RowOf(501);
    Click(row, CDriverPackageCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CDriverPackageCtrl::kInstallId)); }));

    goOnWithout = false;
    Click(row, CDriverPackageCtrl::kInstallId);
    ASSERT_TRUE(PumpUntil([&] { return questions == 1; }));
    // Gives a start that was wrongly queued the chance to show itself before started is checked.
    PumpPendingMessages();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(Shown(row.Button(CDriverPackageCtrl::kInstallId)));

    // With a restore point made there is nothing to ask: questions stays at 1, and the
    // installation goes straight on to Done.
    restorePointWorks = true;
    Click(row, CDriverPackageCtrl::kInstallId);
    ASSERT_TRUE(PumpUntil([&] { return Shown(row.Button(CDriverPackageCtrl::kDoneId)); }));
    EXPECT_EQ(questions, 1);
    Click(row, CDriverPackageCtrl::kDoneId);
    EXPECT_EQ(endedRestorePoints, std::vector<INT64>{77});
}

TEST_F(DriverPageTest, AWrongHashAnUnsignedFileAndAMissingPackageLeaveNoFileAndOfferUpdateAgain)
{
    // This package has the right hash, so only the missing signature can refuse it. The first
    // package fails on the hash, with 64 zeros in place of a SHA-256 in hex, and the third gets a
    // 404 instead of a file.
    const std::wstring unsignedUrl = WebTest::Url(L"/update/patch/trust_probe_update_patch_unsigned.exe").GetString();
    const std::wstring unsignedHash = HashOf(TestSupport::ProgramFolder() + L"trust_probe_update_patch_unsigned.exe");
    Answer(PackageXml(501, L"Beta", goodUrl, std::wstring(64, L'0'), 0) +
           PackageXml(502, L"alpha", unsignedUrl, unsignedHash, 1) +
           PackageXml(503, L"Gamma", WebTest::Url(L"/status/404").GetString(), goodHash, 2));
    OpenPage();
    // One after the other, as a running download disables Update in the other rows; the next click
    // therefore waits until this row offers Update again.
    for (const int id : {501, 502, 503})
    {
        CDriverPackageCtrl& row = *RowOf(id);
        Click(row, CDriverPackageCtrl::kUpdateId);
        ASSERT_TRUE(PumpUntil([&] { return !row.IsDownloading() && Shown(row.Button(CDriverPackageCtrl::kUpdateId)); }))
            << id;
        EXPECT_TRUE(Visible(row.StatusLabel())) << id;
        EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kInstallId))) << id;
        EXPECT_TRUE(TemporaryEntries().empty()) << id;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(DriverPageTest, WithoutPackagesThePageShowsTheAllClearText)
{
    Answer(L"");
    OpenPage();
    EXPECT_EQ(page->View(), DriverPageView::AllClear);
    EXPECT_EQ(page->GetRowCount(), 0u);
    EXPECT_TRUE(Visible(page->Label()));
    EXPECT_FALSE(page->ShowsList());
}

TEST_F(DriverPageTest, AnInstallationStillWaitingForARestartIsShownUntilSkipDropsItsRecord)
{
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0) + PackageXml(502, L"alpha", goodUrl, goodHash, 1));
    OpenPage();
    // A copy of the updater's record, changed to ask for 3 restarts and stored as the pending
    // installation.
    DriverPackageRecord package = *module->Updater()->FindPackageById(501);
    package.Restarts = 3;
    module->Updater()->SetPendingInstall(&package);
    // The first page is already showing its list, so it goes, the clock is moved on through
    // Restart, and a second page is built on the same module and updater to choose its view
    // afresh.
    page.reset();
    clock.Restart(60, 30);
    page.reset(static_cast<CDriverUpdateCtrl*>(module->CreateGUICtrl()));
    ASSERT_TRUE(page->CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, kPageWidth, 600}, &top, 1));
    EXPECT_EQ(page->View(), DriverPageView::PendingInstallation);
    EXPECT_EQ(page->GetRowCount(), 0u);
    EXPECT_TRUE(Shown(page->SkipButton()));
    const RECT skip = PlaceOf(page->SkipButton());
    EXPECT_EQ(skip.right - skip.left, 150);
    // The page is 600 high and the button ends 30 above its lower edge, at 570.
    EXPECT_EQ(skip.bottom, 600 - 30);

    ::SendMessageW(page->GetSafeHwnd(), WM_COMMAND,
                   MAKEWPARAM(CDriverUpdateCtrl::kSkipId, CZoCtrl_Button::kNotifyClick), 0);
    EXPECT_EQ(page->View(), DriverPageView::PackageList);
    EXPECT_EQ(page->GetRowCount(), 2u);
    EXPECT_FALSE(Visible(page->SkipButton()));
    PendingInstallRecord record;
    EXPECT_FALSE(module->Updater()->CheckPendingInstall(record)) << "the record is gone";
}

TEST_F(DriverPageTest, CtrlDoubleClickOpensTheAdministrationPageOnlyWhereAllowed)
{
    // Ctrl and the adminLinks seam must both hold; each is tried without the other before both
    // together. The seam is asked at the double-click, so setting adminLinks after OpenPage takes
    // effect.
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0));
    OpenPage();
    const HWND row = RowOf(501)->GetSafeHwnd();
    ::SendMessageW(row, WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
    EXPECT_TRUE(opened.empty()) << "not allowed by install.cfg";
    adminLinks = true;
    ::SendMessageW(row, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(opened.empty()) << "without Ctrl";
    ::SendMessageW(row, WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://127.0.0.1/zosvc/administration/packageEdit/501"});
}

TEST_F(DriverPageTest, AnInstallerTheShellCannotStartIsDeletedAndOnlyADownloadAgainCanRunIt)
{
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0) + PackageXml(502, L"alpha", goodUrl, goodHash, 1));
    OpenPage();
    CDriverPackageCtrl& row = *RowOf(501);
    Click(row, CDriverPackageCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CDriverPackageCtrl::kInstallId)); }));
    shellResult = 5; // the shell's "access denied"
    Click(row, CDriverPackageCtrl::kInstallId);
    // After a failed start the row goes back to Update and not to Install, since the checked file
    // is deleted: a new attempt has to download and check it again. The other row is released as
    // well.
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.StatusLabel()); }));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kInstallId)));
    EXPECT_TRUE(Shown(row.Button(CDriverPackageCtrl::kUpdateId)));
    EXPECT_TRUE(TemporaryEntries().empty());
    EXPECT_TRUE(RowOf(502)->Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled());
    PendingInstallRecord record;
    EXPECT_FALSE(module->Updater()->CheckPendingInstall(record)) << "nothing is recorded";
}

TEST_F(DriverPageTest, AFolderSwappedAfterTheCheckNeverRunsAnotherProgram)
{
    Answer(PackageXml(501, L"Beta", goodUrl, goodHash, 0));
    OpenPage();
    CDriverPackageCtrl& row = *RowOf(501);
    Click(row, CDriverPackageCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return Visible(row.Button(CDriverPackageCtrl::kInstallId)); }));
    const std::wstring downloaded = row.DownloadedPath();
    // The file lies in a folder below temp. Moving temp aside would take both along and free the
    // same path for other contents.
    const std::wstring folder = downloaded.substr(0, downloaded.find_last_of(L'\\'));
    const std::wstring temporary = sandbox.Path(L"temp");
    const std::wstring aside = temporary + L".aside";

    // Between the check and Install the temporary folder is moved aside and made again, with
    // another program at the checked path.
    const bool moved = MoveFileExW(temporary.c_str(), aside.c_str(), 0) != FALSE;
    if (moved)
    {
        CreateDirectoryW(temporary.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        TestSupport::WriteWholeFile(downloaded, "MZ another program");
    }
    // Clicked whether the move worked or not, and the wait ends with either outcome: Done after a
    // start, Update after a refusal.
    Click(row, CDriverPackageCtrl::kInstallId);
    ASSERT_TRUE(PumpUntil([&] {
        return Visible(row.Button(CDriverPackageCtrl::kDoneId)) || Visible(row.Button(CDriverPackageCtrl::kUpdateId));
    }));
    if (moved)
    {
        // RemoveDirectoryW takes only an empty folder, so the order is file, folder, temp; only
        // then is the name free for moving the real folder back.
        DeleteFileW(downloaded.c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(temporary.c_str());
        EXPECT_TRUE(MoveFileExW(aside.c_str(), temporary.c_str(), 0));
    }
    // Held from the check to the start, the folder cannot move; whatever starts is what was checked.
    EXPECT_FALSE(moved);
    // The hashes were taken inside the start seam, so they tell what lay at the path at that
    // moment. Without a start the loop has nothing to compare.
    for (const std::wstring& hash : startedHashes)
        EXPECT_EQ(hash, goodHash) << "another program was started";
}

TEST_F(DriverPageTest, AnAnswerLongerThanThePackagesSizeIsStoppedAndLeavesNothing)
{
    // The service announces 1,000 bytes; the file is far longer.
    std::wstring package = PackageXml(501, L"Beta", goodUrl, goodHash, 0);
    package.replace(package.find(L"<Size>3145728</Size>"), 20, L"<Size>1000</Size>");
    // The text replaced above is 20 characters long, tags included. Hash and URL are the good
    // ones, so the refusal can come from the length alone.
    Answer(package);
    OpenPage();
    CDriverPackageCtrl& row = *RowOf(501);
    Click(row, CDriverPackageCtrl::kUpdateId);
    ASSERT_TRUE(PumpUntil([&] { return !row.IsDownloading() && Shown(row.Button(CDriverPackageCtrl::kUpdateId)); }));
    EXPECT_FALSE(Visible(row.Button(CDriverPackageCtrl::kInstallId)));
    EXPECT_TRUE(TemporaryEntries().empty());
    EXPECT_TRUE(started.empty());
}

// A page too short for its packages: rows only for its height, bound to other
// packages as the list scrolls while a download runs; a row shows the package
// it is bound to (waiting, as every other package does meanwhile), never the
// progress of the one it showed before.
TEST_F(DriverPageTest, ARowBoundToAnotherPackageShowsNothingOfARunningDownload)
{
    const TestSupport::HeldAnswer held;
    Answer(PackageXml(501, L"Beta", WebTest::Url((L"/drip?" + held.Query()).c_str()).GetString(), goodHash, 0) +
           PackageXml(502, L"alpha", goodUrl, goodHash, 1) + PackageXml(503, L"Gamma", goodUrl, goodHash, 2));
    OpenPage();
    // At a height of 260 the three packages do not all fit, and Layout has to run again to fit the
    // row controls to it.
    ASSERT_TRUE(page->SetWindowPos(nullptr, 0, 0, kPageWidth, 260, SWP_NOZORDER | SWP_NOACTIVATE));
    page->Layout();
    PumpPendingMessages();
    // Items stand for the packages, one each, and keep the download's state; rows are the controls
    // that show them. A row therefore has to take what it displays from the item it is bound to.
    const auto& items = page->Items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_LT(page->Rows().ShownRows(), items.size()) << "rows for the height only";
    const auto scrollTo = [&](int line) {
        CZoCtrl_ScrollBar& bar = page->Rows().ScrollBar();
        ZoScrollInfo info = bar.GetScrollInfo();
        info.position = std::min(line, static_cast<int>(info.range) - static_cast<int>(info.page));
        bar.SetScrollInfo(info, false);
        page->Rows().OnScroll(&bar);
    };
    int betaLine = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->GetPackageId() == 501)
            betaLine = static_cast<int>(i);
    ASSERT_GE(betaLine, 0);
    CDriverItem& beta = *items[static_cast<size_t>(betaLine)];
    scrollTo(betaLine);
    ASSERT_EQ(page->GetRow(0)->Item(), &beta);
    Click(*page->GetRow(0), CDriverPackageCtrl::kUpdateId);
    // Waits for real progress, so that there is a value which could wrongly appear in another row.
    // The second condition ends the wait early if the download stops, and the ASSERT after it
    // reports that.
    ASSERT_TRUE(PumpUntil([&] { return beta.Shown().progressPos > 0 || !beta.IsDownloading(); }));
    ASSERT_TRUE(beta.IsDownloading()) << "the held download ended";

    scrollTo(betaLine == 0 ? static_cast<int>(items.size()) - 1 : 0);
    for (size_t i = 0; i < page->GetRowCount(); ++i)
    {
        CDriverPackageCtrl& shown = *page->GetRow(i);
        ASSERT_NE(shown.Item(), &beta);
        EXPECT_FALSE(Visible(shown.ProgressBar())) << shown.GetPackageId();
        EXPECT_EQ(shown.ProgressBar().GetTargetPos(), 0) << shown.GetPackageId();
        EXPECT_FALSE(Visible(shown.Button(CDriverPackageCtrl::kCancelId))) << shown.GetPackageId();
        EXPECT_TRUE(Visible(shown.Button(CDriverPackageCtrl::kUpdateId))) << shown.GetPackageId();
        EXPECT_FALSE(shown.Button(CDriverPackageCtrl::kUpdateId).IsWindowEnabled()) << "it waits for the download";
        EXPECT_EQ(std::wstring(shown.NameLabel().GetText().GetString()), shown.Package().Name);
    }

    // Back at Beta: its row shows the download, and Cancel still reaches it.
    scrollTo(betaLine);
    // Row 0 is bound to Beta again. The download belonged to the item all along, so a Cancel sent
    // to this control still ends it.
    CDriverPackageCtrl& row = *page->GetRow(0);
    ASSERT_EQ(row.Item(), &beta);
    EXPECT_TRUE(Visible(row.ProgressBar()));
    Click(row, CDriverPackageCtrl::kCancelId);
    held.Release();
    ASSERT_TRUE(PumpUntil([&] { return Shown(page->GetRow(0)->Button(CDriverPackageCtrl::kUpdateId)); }));
    EXPECT_FALSE(beta.IsDownloading());
    EXPECT_TRUE(TemporaryEntries().empty());
}
