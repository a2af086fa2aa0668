// One process's part in the concurrent-save test: loads the store of a
// folder, sets one mark, says it is ready, and saves when told to go.
//
//   softrefresh_store_probe <folder> user|uninstall <product key> <ready event> <go event>
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/support/SlowWaits.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoEvents = 3;
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6)
        return kExitUsage;
    const std::wstring kind = argv[2];
    const std::wstring key = argv[3];
    UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]));
    UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, argv[5]));
    if (!ready || !go)
        return kExitNoEvents;

    software::CSoftwareProducts products(argv[1]);
    products.LoadStoreFile();
    if (kind == L"user")
        products.SetUserIgnore(key);
    else
        products.AddUserUninstallIgnore(key);
    SetEvent(ready.Get());
    WaitForSingleObject(go.Get(), TestSupport::kHangGuardMs);
    products.SaveStoreFile();
    std::printf("saved\n");
    return 0;
}
