// Shows the registry cleaner's details page after a check, in a window of
// its own, for the given seconds: the program that regscrub_screen runs in
// its fixture installation for scripts/screenshots.sh.
//
//   regscrub_details <seconds>
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"
#include "toolkit/controls/ZoCtrl.h"

#include "platform/MessagePump.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr RECT kWindow{40, 40, 840, 560};
constexpr UINT kPageId = 5;
constexpr int kExitNoModule = 3;

class Frame : public CZoCtrl
{
  public:
    bool Make() { return CreateControl(WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0); }
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 10;
    (void)InitSharedLibrary();
    HMODULE library = LoadLibraryW(L"modules\\Regscrub\\Regscrub.dll");
    const ModuleEntryPoints entries(library);
    const auto destroy = entries.destroy;
    const auto check = entries.check;
    const auto page = entries.page;
    IModule* module = entries.create && destroy && check && page ? entries.create() : nullptr;
    if (module == nullptr)
        return kExitNoModule;
    check(module, nullptr, 0, kDefaultRunFlags);

    Frame frame;
    auto* gui = dynamic_cast<IGuiModule*>(module);
    auto* details = gui != nullptr ? reinterpret_cast<CZoCtrl*>(page(gui)) : nullptr;
    if (!frame.Make() || details == nullptr ||
        !details->CreateControl(WS_CHILD | WS_VISIBLE,
                                RECT{0, 0, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top}, &frame,
                                kPageId))
    {
        destroy(module);
        return kExitNoModule;
    }
    std::printf("shown\n");
    std::fflush(stdout);
    TestSupport::HoldUntilPhotographed(L"regscrub-details", std::chrono::seconds(seconds));
    // The page goes with the module's GUI release, before the frame it sits in.
    gui->ReleaseGUICtrl();
    destroy(module);
    ShutdownSharedLibrary();
    return 0;
}
