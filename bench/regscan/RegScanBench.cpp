// The registry cleaner's scan against a raw walk of the same keys: both over
// one planted sandbox key, measured in the same run. Prints our time, the
// raw baseline's and their ratio. Touches nothing but the key and the folder
// it creates, and removes both at the end.
#include "bench/common/RegistryBench.h"
#include "modules/regscrub/engine/RegCleanerEngine.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

constexpr int kEntries = 400; // per planted kind: half valid, half gone

// Removes a folder this program made; links inside are removed, never entered.
void RemoveFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    // The search ends with the if, before the folder it holds open is removed.
    if (const UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found)); search)
    {
        do
        {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
            {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            {
                RemoveFolder(path);
            }
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                RemoveDirectoryW(path.c_str());
            }
            else
            {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search.Get(), &found));
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

int wmain()
{
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring sandbox = L"Software\\AltivoBench-" + pid;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"altivo-bench-" + pid;
    if (!CreateDirectoryW(folder.c_str(), nullptr) || !CreateDirectoryW((folder + L"\\live").c_str(), nullptr) ||
        !CreateDirectoryW((folder + L"\\content").c_str(), nullptr))
    {
        std::fprintf(stderr, "bench folder cannot be made\n");
        return 1;
    }
    const std::wstring live = folder + L"\\live\\app.exe";
    // The live target only has to exist: its handle is closed at once.
    UniqueFileHandle{CreateFileW(live.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};

    const std::wstring hklm = sandbox + L"\\HKEY_LOCAL_MACHINE\\SOFTWARE\\";
    bool planted = true;
    for (int i = 0; i < kEntries && planted; ++i)
    {
        const std::wstring n = std::to_wstring(i);
        const std::wstring target = i % 2 ? live : folder + L"\\gone\\app" + n + L".exe";
        planted = bench::SetString(hklm + L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\App" + n, L"UninstallString",
                                   L"\"" + target + L"\" /S") &&
                  bench::SetString(hklm + L"Microsoft\\Windows\\CurrentVersion\\SharedDlls", target.c_str(), L"") &&
                  bench::SetString(hklm + L"Classes\\CLSID\\{00000000-0000-0000-0000-" +
                                       std::wstring(12 - n.size(), L'0') + n + L"}\\InprocServer32",
                                   nullptr, target) &&
                  bench::SetString(
                      hklm + L"Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\C" + n,
                      L"PRODUCT", target) &&
                  bench::SetString(sandbox + L"\\HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.zz" + n, nullptr,
                                   i % 2 ? L"txtfile" : L"NoSuchProgId");
    }

    int problems = -1;
    bench::Comparison comparison{"regscan", {}, {}, 0.0, bench::Pick::kBest};
    size_t entries = 0;
    if (planted)
    {
        regscrub::RegCleanerEngine engine;
        regscrub::EngineOptions options;
        options.userContentPath = folder + L"\\content";
        options.lockoutName = L"Local\\AltivoBench Lockout " + pid;
        options.logLevel = 3;
        options.registrySandbox = sandbox;
        if (engine.Init(options))
        {
            engine.mode = regscrub::ModeKeyCount;
            (void)engine.RunRegCleaner();
            engine.mode = regscrub::ModeScan;
            bench::RunRounds(
                comparison, bench::kMinRounds, [&] { problems = engine.RunRegCleaner(); },
                [&] { entries = bench::RawWalk(HKEY_CURRENT_USER, sandbox.c_str()); });
            engine.DeInit();
        }
    }

    if (UniqueKey root; RegOpenKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                      root.Receive()) == ERROR_SUCCESS)
    {
        RegDeleteTreeW(root.Get(), nullptr);
    }
    RegDeleteKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), KEY_WOW64_64KEY, 0);
    RemoveFolder(folder);

    if (problems < 0)
    {
        std::fprintf(stderr, "the sandbox could not be planted or the engine did not start\n");
        return 1;
    }
    std::printf("regscan: %zu keys and values, %d problems; the raw side is a RegEnumKeyExW/RegEnumValueW walk\n",
                entries, problems);
    bench::Report(comparison);
    return 0;
}
