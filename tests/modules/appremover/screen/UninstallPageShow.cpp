// Shows the uninstall page over a planted database of six programs in four
// groups, the two bad ones ticked, in a window of its own for the given seconds:
// the program that appremover_screen runs in its fixture installation for
// scripts/screenshots.sh.
//
//   appremover_page_show <seconds> <folder of the icon pictures>
#include "modules/appremover/module/AppremoverGuiModule.h"
#include "modules/appremover/page/UninstallManagerCtrl.h"

#include "tests/modules/appremover/UninstallFixture.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/ScreenDrawn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// The window measures 800 by 720 pixels: 840 - 40 wide and 740 - 20 high. The page below takes the
// same differences for its own rectangle, so changing these corners resizes both together.
constexpr RECT kWindow{40, 20, 840, 740};
constexpr int kExitNoPage = 3;

class Frame : public CZoCtrl
{
  public:
    bool Make() { return CreateControl(WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0); }
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 10;
    // The folder comes without a closing backslash, which is added here. With no second argument
    // the pictures are bare file names.
    const std::wstring icons = argc > 2 ? std::wstring(argv[2]) + L"\\" : L"";
    using uninstall_test::FixtureProgram;
    // Sizes are bytes written as shifts: 940LL << 10 is 940 KiB and 1280LL << 20 is 1.25 GiB.
    const std::vector<FixtureProgram> programs = {
        {L"CouponBar", L"Coupon Bar Toolbar", L"Adverto Media", 3, 70, 3LL << 20, false, icons + L"triangle.png"},
        {L"SearchHelper", L"Search Helper", L"Findit Inc.", 3, 90, 940LL << 10, false, icons + L"triangle.png"},
        {L"PhotoView", L"Photo Viewer 5", L"Pixelhouse", 2, 10, 48LL << 20, false, icons + L"square.png"},
        {L"MusicBox", L"Music Box Player", L"Soundhouse", 2, 20, 1280LL << 20, false, icons + L"disc.png"},
        {L"Driver", L"Display Driver Package", L"Chipmakers", 1, 0, 210LL << 20, false, icons + L"square.png"},
        {L"Framework", L"Base Framework 4.8", L"Platform Systems", 0, 0, 82LL << 20, false, icons + L"note.png"},
    };
    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder store;
    auto products = std::make_unique<software::CSoftwareProducts>(store.Path().c_str());
    products->SetUninstallKeyMap(keys.Map());
    uninstall_test::AddFixturePrograms(*products, keys, programs);

    auto module = std::make_unique<appremover::CAppremoverGuiModule>();
    // The module gets a plain pointer and ownership stays here, so products has to outlive the
    // module.
    module->LendDatabase(products.get());
    Frame frame;
    auto page = std::make_unique<appremover::CUninstallManagerCtrl>(module.get());
    if (!frame.Make() ||
        !page->CreateControl(WS_CHILD | WS_VISIBLE,
                             RECT{0, 0, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top}, &frame, 1))
        return kExitNoPage;
    // Output to a pipe is buffered, so without the flush a reading script would see this line only
    // when the program ends.
    std::printf("shown\n");
    std::fflush(stdout);
    TestSupport::HoldUntilPhotographed(L"uninstall-manager", std::chrono::seconds(seconds));
    // Taken down from user to used: the page was built on the module, and the module works on the
    // lent database.
    page.reset();
    module.reset();
    products.reset();
    return 0;
}
