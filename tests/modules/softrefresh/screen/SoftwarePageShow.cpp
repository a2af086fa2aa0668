// Shows the software update page in a window of its own, in a fixture
// installation with the shipped texts. Its programs are Uninstall keys it
// plants in registry sandboxes; the update list is set as the service would
// give it.
//
//   softrefresh_page_show <seconds> [allok]
//       for scripts/screenshots.sh (through softrefresh_page_screen): one row downloads
//       from a local listener that never answers, one is installed, two programs are
//       ignored; with "allok" nothing has an update
//   softrefresh_page_show install <port> <url> <hash>
//       for the page's tests: Zeta Player's update is downloaded from the local
//       HTTPS server, installed by the installer probe (started unelevated) and
//       confirmed, and the installation's tray is told; prints "state <key>"
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"
#include "modules/softrefresh/page/SoftwareUpdateCtrl.h"

#include "tests/support/PumpWait.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace softrefresh;

namespace
{
constexpr RECT kWindow{40, 40, 1060, 700};
constexpr UINT kPageId = 5;
constexpr int kExitNoPage = 3;
constexpr size_t kUpdates = 5;
constexpr wchar_t kHash[] = L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct Program
{
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* version;
    const wchar_t* latest;
    const wchar_t* maker;
    bool icon;
};

// By name: the first five have updates, the last two are ignored.
constexpr Program kPrograms[] = {
    {L"Aurel", L"Aurel Photo Studio", L"4.2.1", L"4.3.0", L"Aurel Software", true},
    {L"Brisk", L"Brisk Mail", L"11.0", L"12.1", L"Brisk Labs", false},
    {L"Cobalt", L"Cobalt Media Player", L"2.9.14", L"3.0.2", L"Cobalt Media", true},
    {L"Dune", L"Dune Archiver", L"19.00", L"23.01", L"Dune Tools", false},
    {L"Ember", L"Ember Notes", L"1.4", L"1.6", L"Ember & Co", true},
    {L"Fjord", L"Fjord Browser", L"118.0", L"120.0", L"Fjord", true},
    {L"Glade", L"Glade Office", L"7.5", L"7.6", L"Glade Foundation", false},
};

class Frame : public CZoCtrl
{
  public:
    bool Make() { return CreateControl(WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0); }
};

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

// A listener that takes connections and never answers: a download from it stays running.
SOCKET SilentListener(int& port)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return INVALID_SOCKET;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return INVALID_SOCKET;
    port = ntohs(address.sin_port);
    return listener;
}

using TestSupport::PumpUntil;

// The planted programs' keys: the user's in one sandbox, the machine's an empty one.
struct PlantedKeys
{
    PlantedKeys()
    {
        map.Redirect(HKEY_LOCAL_MACHINE, machine.Path());
        map.Redirect(HKEY_CURRENT_USER, user.Path());
    }
    TestSupport::RegistrySandbox user{HKEY_CURRENT_USER};
    TestSupport::RegistrySandbox machine{HKEY_LOCAL_MACHINE};
    software::UninstallKeyMap map;
};

// The module over the planted keys, its database scanned, with a store in this installation.
std::unique_ptr<CSoftrefreshCheckModule> MakeModule(ModuleSeams seams, const PlantedKeys& keys,
                                                    const software::ServiceEndpoints& endpoints)
{
    const std::wstring store = OwnFolder() + L"store";
    CreateDirectoryW(store.c_str(), nullptr);
    seams.products = [store, &keys, endpoints] {
        auto products = std::make_unique<software::CSoftwareProducts>(store.c_str());
        products->SetUninstallKeyMap(keys.map);
        products->SetServiceEndpoints(endpoints);
        return products;
    };
    auto module = std::make_unique<CSoftrefreshCheckModule>(seams);
    (void)module->Products()->RefreshSoftwareProductsSync();
    return module;
}

// The module's page in the frame; null when it cannot be shown.
std::unique_ptr<CSoftwareUpdateCtrl> ShowPage(CSoftrefreshCheckModule& module, Frame& frame)
{
    module.UpdateResult();
    std::unique_ptr<CSoftwareUpdateCtrl> page(static_cast<CSoftwareUpdateCtrl*>(module.CreateGUICtrl()));
    if (!frame.Make() || page == nullptr ||
        !page->CreateControl(WS_CHILD | WS_VISIBLE,
                             RECT{0, 0, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top}, &frame, kPageId))
        return nullptr;
    page->Layout();
    return page;
}

int Install(const std::wstring& port, const std::wstring& url, const std::wstring& hash)
{
    const PlantedKeys keys;
    const std::wstring key = std::wstring(software::kUninstallKeyPath) + L"\\Zeta";
    (void)keys.user.SetString(key, L"DisplayName", L"Zeta Player");
    (void)keys.user.SetString(key, L"DisplayVersion", L"1.0");
    // What the installer probe, a child of this process, does.
    SetEnvironmentVariableW(L"ALTIVO_PROBE_MODE", L"update");
    SetEnvironmentVariableW(L"ALTIVO_PROBE_KEY", (L"HKCU\\" + keys.user.Below(key)).c_str());
    SetEnvironmentVariableW(L"ALTIVO_PROBE_VERSION", L"9.0");
    software::ServiceEndpoints endpoints;
    endpoints.feedbackUrl = L"https://127.0.0.1/status/200";
    endpoints.port = static_cast<INTERNET_PORT>(std::wcstol(port.c_str(), nullptr, 10));
    ModuleSeams seams;
    seams.rows.elevated = [] { return false; };
    auto module = MakeModule(seams, keys, endpoints);
    software::CSoftwareProducts& products = *module->Products();
    std::vector<software::SoftwareUpdateEntry> updates;
    for (const software::SoftwareProductRecord& record : products.CopyProducts())
    {
        software::SoftwareUpdateEntry entry;
        entry.ProductKey = record.ProductKey;
        entry.DisplayName = record.DisplayName;
        entry.InstalledVersion = record.VInstalled;
        entry.LatestVersion = L"9.0";
        entry.DownloadUrl = url;
        entry.Hash = hash;
        updates.push_back(entry);
    }
    products.SetUpdateList(updates);
    Frame frame;
    std::unique_ptr<CSoftwareUpdateCtrl> page = ShowPage(*module, frame);
    if (page == nullptr || page->GetRowCount() != 1)
        return kExitNoPage;
    CSoftwareProductCtrl& row = *page->GetRow(0);
    row.OnUpdate();
    if (PumpUntil([&] { return row.StateKey() == L"IDS_STATE_DOWNLOADED"; }))
    {
        row.OnInstall();
        (void)PumpUntil([&] { return row.IsInstalled(); });
    }
    std::printf("state %ls\n", row.StateKey().c_str());
    std::fflush(stdout);
    page.reset();
    module.reset();
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 4 && std::wstring(argv[1]) == L"install")
    {
        (void)InitSharedLibrary();
        const int result = Install(argv[2], argv[3], argv[4]);
        ShutdownSharedLibrary();
        return result;
    }
    const int seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 10;
    const bool allOk = argc > 2 && std::wstring(argv[2]) == L"allok";
    (void)InitSharedLibrary();
    const PlantedKeys keys;
    const std::wstring icon = OwnFolder() + L"icons\\program.exe";
    for (const Program& program : kPrograms)
    {
        const std::wstring key = std::wstring(software::kUninstallKeyPath) + L"\\" + program.key;
        (void)keys.user.SetString(key, L"DisplayName", program.name);
        (void)keys.user.SetString(key, L"DisplayVersion", program.version);
        (void)keys.user.SetString(key, L"Publisher", program.maker);
        if (program.icon)
            (void)keys.user.SetString(key, L"DisplayIcon", icon + L",0");
    }
    auto module = MakeModule(ModuleSeams{}, keys, software::ServiceEndpoints{});
    software::CSoftwareProducts& products = *module->Products();

    int port = 0;
    const SOCKET listener = allOk ? INVALID_SOCKET : SilentListener(port);
    if (!allOk)
    {
        std::vector<software::SoftwareUpdateEntry> updates;
        for (const software::SoftwareProductRecord& record : products.CopyProducts())
        {
            const auto program = std::find_if(std::begin(kPrograms), std::end(kPrograms),
                                              [&](const Program& each) { return record.RegKey == each.key; });
            if (program == std::end(kPrograms))
                continue;
            const size_t place = static_cast<size_t>(program - std::begin(kPrograms));
            if (place >= kUpdates)
            {
                products.SetUserIgnore(record.ProductKey);
                continue;
            }
            software::SoftwareUpdateEntry entry;
            entry.ProductKey = record.ProductKey;
            entry.Id = 100 + static_cast<int>(place);
            entry.LatestVersionId = 900 + static_cast<int>(place);
            entry.DisplayName = record.DisplayName;
            entry.IconPath = record.IconPath == L"NON" ? L"" : record.IconPath;
            entry.LatestVersion = program->latest;
            entry.InstalledVersion = record.VInstalled;
            entry.Manufacturer = record.Manufacturer;
            entry.DownloadUrl = L"https://127.0.0.1:" + std::to_wstring(port) + L"/" + program->key + L"-setup.exe";
            entry.Hash = kHash;
            entry.Installed = place == 2;
            updates.push_back(entry);
        }
        // The ignored list is built from the marks; the update list is the service's.
        (void)products.GetIgnoredCount();
        products.SetUpdateList(updates);
    }
    Frame frame;
    std::unique_ptr<CSoftwareUpdateCtrl> page = ShowPage(*module, frame);
    if (page == nullptr)
        return kExitNoPage;
    for (size_t index = 0; index < page->GetRowCount(); ++index)
    {
        CSoftwareProductCtrl* row = page->GetRow(index);
        if (row != nullptr && row->Name() == kPrograms[0].name)
            row->OnUpdate();
    }
    std::printf("shown %zu rows\n", page->GetRowCount());
    std::fflush(stdout);
    TestSupport::HoldUntilPhotographed(allOk ? L"software-update-allok" : L"software-update",
                                       std::chrono::seconds(seconds));
    // The waiting download fails at once when its listener goes.
    if (listener != INVALID_SOCKET)
        closesocket(listener);
    page.reset();
    module.reset();
    ShutdownSharedLibrary();
    return 0;
}
