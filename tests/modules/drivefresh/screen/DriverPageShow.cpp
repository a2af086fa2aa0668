// Shows the driver page of a module checked against the local HTTPS server,
// in a window of its own, until scripts/screenshots.sh has its picture: the
// program drivefresh_screen runs in its fixture installation.
//
//   drivefresh_page_show list|pending|allclear <port> <tag> <seconds>
//
// list: the offered packages, one of them downloading and one ignored;
// pending: an installation that still waits for restarts; allclear: an answer
// without packages, with the counts of the devices checked.
#include "modules/drivefresh/module/DrivefreshCheckModule.h"
#include "modules/drivefresh/page/DriverUpdateCtrl.h"

#include "platform/MessagePump.h"
#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/modules/drivefresh/screen/DriverScreenPackages.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/WaitFor.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

using namespace drivefresh;

namespace
{
constexpr RECT kWindow{40, 40, 940, 600};
constexpr UINT kPageId = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoCheck = 3;
constexpr int kExitNoPage = 4;
constexpr int kExitNotShown = 5;

class Frame : public CZoCtrl
{
  public:
    bool Make() { return CreateControl(WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0); }
};

bool Visible(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

CDriverPackageCtrl* RowOf(const CDriverUpdateCtrl& page, int id)
{
    for (size_t index = 0; index < page.GetRowCount(); ++index)
    {
        if (page.GetRow(index)->GetPackageId() == id)
            return page.GetRow(index);
    }
    return nullptr;
}

void Click(CDriverPackageCtrl& row, UINT id)
{
    ::SendMessageW(row.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CZoCtrl_Button::kNotifyClick), 0);
}

// The devices the packages are for, each with its signed driver.
DriverTest::SourceRows Machine()
{
    DriverTest::SourceRows rows;
    rows.entities = {DriverTest::Entity(L"PCI\\DISPLAY", L"Display adapter", {L"PCI\\VEN_1"}),
                     DriverTest::Entity(L"HDAUDIO\\SOUND", L"High Definition Audio device", {L"HDAUDIO\\FUNC_01"}),
                     DriverTest::Entity(L"USB\\CAMERA", L"USB camera", {L"USB\\VID_1"}),
                     DriverTest::Entity(L"PCI\\NETWORK", L"Ethernet controller", {L"PCI\\VEN_2"})};
    rows.drivers = {DriverTest::Driver(L"PCI\\DISPLAY", L"DISPLAY", DriverTest::Day(2021, 3, 9)),
                    DriverTest::Driver(L"HDAUDIO\\SOUND", L"MEDIA", DriverTest::Day(2020, 11, 2)),
                    DriverTest::Driver(L"USB\\CAMERA", L"CAMERA", DriverTest::Day(2019, 5, 20)),
                    DriverTest::Driver(L"PCI\\NETWORK", L"NET", DriverTest::Day(2022, 1, 17))};
    return rows;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5)
        return kExitUsage;
    const std::wstring view = argv[1];
    const auto port = static_cast<INTERNET_PORT>(std::wcstol(argv[2], nullptr, 10));
    const std::wstring tag = argv[3];
    const std::chrono::seconds patience(std::wcstol(argv[4], nullptr, 10));
    (void)InitSharedLibrary();

    TestSupport::SandboxFolder sandbox;
    CreateDirectoryW(sandbox.Path(L"temp").c_str(), nullptr);
    DriverTest::SourceRows rows = Machine();
    DriverTest::Clock clock;
    ModuleSeams seams;
    seams.updater = DriverTest::SeamsFor(sandbox, rows, clock);
    seams.updater.packagesUrl = L"https://127.0.0.1/driver/" + tag + L"?tag=" + tag;
    seams.updater.feedbackUrl = seams.updater.packagesUrl;
    seams.updater.port = port;
    seams.rows.port = port;
    seams.rows.temporaryFolder = sandbox.Path(L"temp") + L"\\";
    // Nothing is installed here: a row that got so far would only be refused.
    seams.rows.startInstaller = [](const std::wstring&) { return INT_PTR{5}; };

    int exitCode = 0;
    {
        CDrivefreshCheckModule module(seams);
        CDriverUpdater& updater = *module.Updater();
        if (!updater.StartCheck() || !TestSupport::WaitFor([&] { return updater.IsCheckDone(); }))
            return kExitNoCheck;
        module.UpdateResult();
        if (view == L"pending")
        {
            DriverPackageRecord package = *updater.FindPackageById(DriverScreen::kPendingId);
            package.Restarts = DriverScreen::kPendingRestarts;
            updater.SetPendingInstall(&package);
            // The page tells a waiting installation only after the machine restarted.
            clock.Restart(60, 30);
        }

        Frame frame;
        std::unique_ptr<CDriverUpdateCtrl> page(static_cast<CDriverUpdateCtrl*>(module.CreateGUICtrl()));
        if (!frame.Make() || !page ||
            !page->CreateControl(WS_CHILD | WS_VISIBLE,
                                 RECT{0, 0, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top}, &frame,
                                 kPageId))
            return kExitNoPage;
        page->Layout();
        PumpPendingMessages();

        std::function<bool()> ready;
        CDriverPackageCtrl* downloading = RowOf(*page, DriverScreen::kDownloadingId);
        if (view == L"list")
        {
            CDriverPackageCtrl* ignored = RowOf(*page, DriverScreen::kIgnoredId);
            if (downloading == nullptr || ignored == nullptr)
                return kExitNoPage;
            ignored->IgnoreBox().SetCheckAndNotify(true);
            const CString device = downloading->DevicesLabel().GetText();
            Click(*downloading, CDriverPackageCtrl::kUpdateId);
            // The device line tells the megabytes from the first tick of the download's timer on.
            ready = [downloading, device] {
                return downloading->IsDownloading() && Visible(downloading->ProgressBar()) &&
                       downloading->DevicesLabel().GetText() != device;
            };
        }
        const std::wstring screen = L"driver-" + view;
        const bool asked = TestSupport::SignalWhenDrawn(screen, ready);
        std::printf("%ls: view %d, %zu rows\n", screen.c_str(), static_cast<int>(page->View()), page->GetRowCount());
        std::fflush(stdout);
        if (asked && !TestSupport::PumpUntil([&] { return TestSupport::ScreenPhotographed(screen); }, patience))
            exitCode = kExitNotShown;
        else if (!asked)
            TestSupport::PumpFor(static_cast<int>(std::chrono::milliseconds(patience).count()));
        if (downloading != nullptr && downloading->IsDownloading())
            Click(*downloading, CDriverPackageCtrl::kCancelId);
        page.reset();
    }
    ShutdownSharedLibrary();
    return exitCode;
}
