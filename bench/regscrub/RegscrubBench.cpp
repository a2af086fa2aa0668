// The registry cleaner module's check, through its DLL's entry point 12,
// against a raw walk of the same keys: 100,000 planted keys, mostly valid
// entries and a few hundred problems, in one sandbox key. The two alternate
// three times in one process; the medians, their ratio and the problems found
// against those planted are printed (a mismatch fails). Touches nothing but
// the key and the folder it creates, and removes both at the end.
#include "bench/common/RegistryBench.h"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "platform/Handles.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kValidServers = 49700; // two keys each
constexpr int kGoneServers = 100;
constexpr int kGoneUninstalls = 100;
constexpr int kGoneFileTypes = 100;
constexpr int kPlantedProblems = kGoneServers + kGoneUninstalls + kGoneFileTypes;
constexpr int kRounds = 3;
constexpr double kGoal = 1.5; // for a check after the first

std::wstring Clsid(int n)
{
    const std::wstring digits = std::to_wstring(n);
    return L"{00000000-0000-0000-0000-" + std::wstring(12 - digits.size(), L'0') + digits + L"}";
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().wstring();
}

bool Plant(const std::wstring& sandbox, const std::wstring& live, const std::wstring& gone)
{
    const std::wstring hklm = sandbox + L"\\HKEY_LOCAL_MACHINE\\SOFTWARE\\";
    for (int i = 0; i < kValidServers + kGoneServers; ++i)
    {
        const std::wstring target = i < kValidServers ? live : gone + L"\\server" + std::to_wstring(i) + L".dll";
        if (!bench::SetString(hklm + L"Classes\\CLSID\\" + Clsid(i) + L"\\InprocServer32", nullptr, target))
            return false;
    }
    for (int i = 0; i < kGoneUninstalls; ++i)
    {
        if (!bench::SetString(hklm + L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\GoneApp" + std::to_wstring(i),
                              L"UninstallString", L"\"" + gone + L"\\setup" + std::to_wstring(i) + L".exe\" /S"))
            return false;
    }
    for (int i = 0; i < kGoneFileTypes; ++i)
    {
        if (!bench::SetString(sandbox + L"\\HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.zzgone" + std::to_wstring(i),
                              nullptr, L"NoSuchProgId" + std::to_wstring(i)))
            return false;
    }
    return true;
}
} // namespace

int wmain()
{
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring sandbox = L"Software\\AltivoBench-" + pid;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder = std::filesystem::path(temp) / (L"altivo-regscrub-bench-" + pid);
    std::error_code error;
    std::filesystem::create_directories(folder / L"content", error);
    std::filesystem::create_directories(folder / L"live", error);
    std::filesystem::create_directories(folder / L"modules\\Regscrub", error);
    const std::wstring live = (folder / L"live\\server.dll").wstring();
    UniqueFileHandle{CreateFileW(live.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
    // The test copy of the module finds this install.cfg two folders above itself.
    std::filesystem::copy_file(ProgramFolder() + L"\\testdata\\Regscrub\\Regscrub.dll",
                               folder / L"modules\\Regscrub\\Regscrub.dll",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (FILE* cfg = _wfopen((folder / L"install.cfg").c_str(), L"wb"))
    {
        std::fprintf(cfg, "[install]\r\nUserContentPath=%ls\\\r\n[TraceLog]\r\nDebugLevel=3\r\n",
                     (folder / L"content").c_str());
        std::fclose(cfg);
    }
    SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", sandbox.c_str());

    std::printf("planting %d keys...\n", 2 * (kValidServers + kGoneServers) + kGoneUninstalls + kGoneFileTypes);
    std::fflush(stdout);
    int status = 1;
    const bool planted = Plant(sandbox, live, (folder / L"gone").wstring());
    HMODULE library = planted ? LoadLibraryW((folder / L"modules\\Regscrub\\Regscrub.dll").c_str()) : nullptr;
    const ModuleEntryPoints entries(library);
    const auto destroy = entries.destroy;
    const auto check = entries.check;
    const auto text = entries.text;
    IModule* module = entries.create && destroy && check && text ? entries.create() : nullptr;
    if (module != nullptr)
    {
        std::vector<double> raws;
        std::vector<double> checks;
        size_t entries = 0;
        int found = -1;
        const std::filesystem::path result = folder / L"content\\checkdetails\\Regscrub.result";
        for (int round = 0; round < kRounds; ++round)
        {
            raws.push_back(bench::Timed([&] { entries = bench::RawWalk(HKEY_CURRENT_USER, sandbox.c_str()); }));
            // Always a fresh scan: the saved result would be shown instead.
            std::filesystem::remove(result, error);
            checks.push_back(bench::Timed([&] { check(module, nullptr, 0, -1); }));
            wchar_t shown[32] = {};
            text(module, shown, 32);
            found = _wtoi(shown);
            std::printf("regscrub: round %d: raw %.0f ms, check %.0f ms\n", round + 1, raws.back(), checks.back());
            std::fflush(stdout);
        }
        destroy(module);
        std::printf("regscrub: %zu keys and values walked, %d problems found, %d planted\n", entries, found,
                    kPlantedProblems);
        // The first check also counts the keys; the goal holds for the checks after it.
        bench::Report(
            {"regscrub", std::vector<double>(checks.begin() + 1, checks.end()), raws, kGoal, bench::Pick::kMedian});
        bench::Report({"regscrub first check", {checks.front()}, raws, 0.0, bench::Pick::kMedian});
        status = found == kPlantedProblems ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "found %d problems, %d planted\n", found, kPlantedProblems);
    }
    else
    {
        std::fprintf(stderr, "the sandbox could not be planted or the module did not load\n");
    }
    if (library)
        FreeLibrary(library);

    if (UniqueKey root; RegOpenKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                      root.Receive()) == ERROR_SUCCESS)
        RegDeleteTreeW(root.Get(), nullptr);
    RegDeleteKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), KEY_WOW64_64KEY, 0);
    // Only the folder this program made; nothing in it is a link.
    std::filesystem::remove_all(folder, error);
    return status;
}
