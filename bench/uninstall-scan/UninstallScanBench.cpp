// The registry scan of 3,000 planted Uninstall keys (sandbox keys standing for
// the machine's two views and the user hive; half with a program folder, a
// quarter with an NSIS uninstaller) against raw walks, all timed in this run:
//   - a rescan on the saved store against RegEnumKeyExW over the four roots with
//     RegOpenKeyExW and RegQueryValueExW of the values the scan reads;
//   - a fresh scan (empty store) against that walk plus GetFileAttributesW of
//     every path the values name, one FindFirstFileExW per program folder and
//     sub-folder, and the reads of the files the scan looks into: every
//     uninstaller read whole for the NSIS marker, every main program's version
//     resource and its icon count.
#include "bench/common/Comparison.h"
#include "modules/common/software/MainFileFacts.h"
#include "modules/common/software/ScanRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/system/FileVersionInfo.h"

#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace software;
using TestSupport::RegistrySandbox;
using TestSupport::SandboxFolder;

namespace
{
constexpr int kKeys = 3000;
constexpr int kRounds = 3;
constexpr int kRescansPerRound = 4;
constexpr double kFreshGoal = 3.0;
constexpr double kStoreGoal = 1.5;
constexpr DWORD kValueRoom = 4096;

// The values the scan reads of each key.
constexpr const wchar_t* kValues[] = {
    L"SystemComponent",      L"DisplayName",   L"Publisher",       L"HelpLink",
    L"URLInfoAbout",         L"URLUpdateInfo", L"InstallDate",     L"UninstallString",
    L"QuietUninstallString", L"DisplayIcon",   L"InstallLocation", L"Inno Setup: App Path",
    L"DisplayVersion",
};

struct Place
{
    HKEY root;
    std::wstring prefix;
    REGSAM view;
};

void SetText(const RegistrySandbox& sandbox, const std::wstring& key, const wchar_t* name, const std::wstring& text,
             REGSAM view)
{
    if (!sandbox.SetString(key, name, text, REG_SZ, view))
        std::fprintf(stderr, "uninstall-scan: a value could not be planted\n");
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// Every key's values read once; the paths they name, for the fresh walk.
size_t RawRegistryWalk(const std::vector<Place>& places, std::vector<std::wstring>* paths)
{
    size_t read = 0;
    std::vector<BYTE> data(kValueRoom);
    // A key seen through one view is not read again through the other, as the scan does.
    std::set<std::wstring> seen;
    for (const Place& place : places)
    {
        for (REGSAM access : {kAccessView32, kAccessView64})
        {
            HKEY uninstall = nullptr;
            const std::wstring path = place.prefix + L"\\" + kUninstallKeyPath;
            if (RegOpenKeyExW(place.root, path.c_str(), 0, access, &uninstall) != ERROR_SUCCESS)
                continue;
            wchar_t name[kKeyNameCapacity + 1];
            for (DWORD index = 0;; ++index)
            {
                DWORD length = kKeyNameCapacity + 1;
                if (RegEnumKeyExW(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                HKEY key = nullptr;
                if (!seen.insert(name).second || RegOpenKeyExW(uninstall, name, 0, access, &key) != ERROR_SUCCESS)
                    continue;
                for (const wchar_t* value : kValues)
                {
                    DWORD bytes = kValueRoom - sizeof(wchar_t);
                    DWORD type = 0;
                    if (RegQueryValueExW(key, value, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
                        continue;
                    ++read;
                    if (paths != nullptr && type == REG_SZ)
                    {
                        data[bytes] = 0;
                        data[bytes + 1] = 0;
                        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()));
                        if (text.size() > 2 && text[0] == L'"')
                            text = text.substr(1, text.find(L'"', 1) - 1);
                        if (text.size() > 2 && text[1] == L':')
                            paths->push_back(text);
                    }
                }
                RegCloseKey(key);
            }
            RegCloseKey(uninstall);
        }
    }
    return read;
}

// A file read whole, as plainly as it can be done.
std::string RawReadWhole(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    LARGE_INTEGER size{};
    std::string bytes;
    DWORD read = 0;
    if (GetFileSizeEx(file, &size))
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            read = 0;
    }
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

bool RawVersionRead(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> version(size);
    return size != 0 && GetFileVersionInfoW(path.c_str(), 0, size, version.data());
}

// The uninstaller read whole for the marker.
bool RawIsNsis(const std::wstring& path)
{
    return RawReadWhole(path).find(kNsisMarker) != std::string::npos;
}

// The main program's version resource and the number of its icons.
size_t RawMainFileReads(const std::wstring& path)
{
    return (RawVersionRead(path) ? 1 : 0) + ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
}

// What the rescan reads and writes beyond the values, done plainly: each main
// program's version resource, and the store file read whole and written back.
// The raw value walk reads neither, so this part of ours is printed apart.
size_t RawVersionReads(const std::vector<std::wstring>& mainFiles)
{
    size_t read = 0;
    for (const std::wstring& path : mainFiles)
        read += RawVersionRead(path) ? 1 : 0;
    return read;
}

// The same version resources through the reader the scan uses: what the rescan
// would cost more if it read every main program again rather than only those
// whose size or last write changed since the store kept their facts.
size_t OurVersionReads(const std::vector<std::wstring>& mainFiles)
{
    size_t read = 0;
    for (const std::wstring& path : mainFiles)
        read += FileVersionResource(path.c_str()).ProductVersion().IsEmpty() ? 0 : 1;
    return read;
}

size_t RawStoreTrip(const std::wstring& store)
{
    const std::string bytes = RawReadWhole(store);
    const std::wstring copy = store + L".copy";
    WriteFileBytes(copy, bytes);
    DeleteFileW(copy.c_str());
    return bytes.size();
}

size_t RawFileWalk(const std::vector<std::wstring>& paths, const std::vector<std::wstring>& programFolders,
                   const std::vector<std::wstring>& uninstallers, const std::vector<std::wstring>& mainFiles)
{
    size_t seen = 0;
    for (const std::wstring& path : paths)
        seen += GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    WIN32_FIND_DATAW data;
    for (const std::wstring& folder : programFolders)
    {
        for (const std::wstring& listed : {folder, folder + L"tools\\"})
        {
            HANDLE find = FindFirstFileExW((listed + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (find == INVALID_HANDLE_VALUE)
                continue;
            do
                ++seen;
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    for (const std::wstring& uninstaller : uninstallers)
        seen += RawIsNsis(uninstaller) ? 1 : 0;
    for (const std::wstring& mainFile : mainFiles)
        seen += RawMainFileReads(mainFile);
    return seen;
}
} // namespace

int wmain()
{
    const RegistrySandbox machine(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    const RegistrySandbox user(HKEY_CURRENT_USER);
    SandboxFolder files;
    ReferenceFolders folders;
    folders.ProgramFiles = files.CreateFolder(L"Program Files");
    folders.ProgramFiles32 = files.CreateFolder(L"Program Files (x86)");
    folders.AppData = files.CreateFolder(L"AppData");
    folders.CommonAppData = files.CreateFolder(L"ProgramData");
    folders.ProgramData = folders.CommonAppData;
    const ReferenceFolders system = ReferenceFolders::OfSystem();
    folders.Windows = system.Windows;
    folders.System = system.System;
    folders.System32 = system.System32;
    folders.Temp = files.CreateFolder(L"Temp");

    const std::string nsis = std::string("MZ uninstaller ") + kNsisMarker;
    std::vector<std::wstring> programFolders;
    std::vector<std::wstring> uninstallers;
    std::vector<std::wstring> mainFiles;
    for (int i = 0; i < kKeys; ++i)
    {
        const int place = i % 3;
        const RegistrySandbox& sandbox = place == 2 ? user : machine;
        const REGSAM view = place == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        const std::wstring number = std::to_wstring(i);
        const std::wstring key = std::wstring(kUninstallKeyPath) + L"\\BenchProgram" + number;
        const std::wstring name = L"Bench Program " + number;
        SetText(sandbox, key, L"DisplayName", name + L" 1.0", view);
        SetText(sandbox, key, L"Publisher", L"Bench Maker", view);
        SetText(sandbox, key, L"DisplayVersion", L"1.0." + number, view);
        std::wstring folder = files.Path(L"Uninstallers\\" + number + L"\\");
        if (i % 2 == 0)
        {
            folder = folders.ProgramFiles + name + L"\\";
            programFolders.push_back(folder);
            CreateDirectoryW(folder.c_str(), nullptr);
            CreateDirectoryW((folder + L"tools").c_str(), nullptr);
            WriteFileBytes(folder + name + L".exe", "MZ");
            mainFiles.push_back(folder + name + L".exe");
            WriteFileBytes(folder + L"tools\\helper.exe", "MZ");
            WriteFileBytes(folder + L"tools\\update.exe", "MZ");
            const std::wstring data = folders.CommonAppData + name + L"\\";
            CreateDirectoryW(data.c_str(), nullptr);
            WriteFileBytes(data + L"settings.dat", "settings");
            SetText(sandbox, key, L"InstallLocation", folder, view);
        }
        else
        {
            files.CreateFolder(L"Uninstallers\\" + number);
        }
        WriteFileBytes(folder + L"uninst.exe", i % 4 == 1 ? nsis : std::string("MZ"));
        uninstallers.push_back(folder + L"uninst.exe");
        SetText(sandbox, key, L"UninstallString", L"\"" + folder + L"uninst.exe\"", view);
    }

    UninstallKeyMap keys;
    keys.Redirect(HKEY_LOCAL_MACHINE, machine.Path());
    keys.Redirect(HKEY_CURRENT_USER, user.Path());
    const std::vector<Place> places = {{HKEY_LOCAL_MACHINE, machine.Path(), KEY_WOW64_64KEY},
                                       {HKEY_CURRENT_USER, user.Path(), KEY_WOW64_64KEY}};
    const auto scan = [&](const std::wstring& store, size_t& found) {
        CSoftwareProducts products(store.c_str());
        products.SetUninstallKeyMap(keys);
        products.SetReferenceFolders(folders);
        products.RefreshSoftwareProductsSync();
        found = static_cast<size_t>(std::max(products.ScannedProductCount(), 0));
    };

    bench::Comparison fresh{"uninstall-scan (fresh)", {}, {}, kFreshGoal, bench::Pick::kMedian};
    bench::Comparison rescan{"uninstall-scan (store)", {}, {}, kStoreGoal, bench::Pick::kMedian};
    size_t freshFound = 0;
    size_t storeFound = 0;
    std::vector<double> versionReads;
    std::vector<double> ourVersionReads;
    std::vector<double> storeTrips;
    std::vector<double> storeLoads;
    size_t storeBytes = 0;
    uint64_t rescanReads = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const std::wstring store = files.CreateFolder(L"store" + std::to_wstring(round));
        fresh.raw.push_back(bench::Timed([&] {
            std::vector<std::wstring> paths;
            RawRegistryWalk(places, &paths);
            RawFileWalk(paths, programFolders, uninstallers, mainFiles);
        }));
        fresh.ours.push_back(bench::Timed([&] { scan(store, freshFound); }));
        // A rescan is short beside the fresh scan: several pairs a round, taking
        // turns at going first, so a moment's disturbance cannot decide the median.
        for (int pair = 0; pair < kRescansPerRound; ++pair)
        {
            const bool rawFirst = pair % 2 == 0;
            if (rawFirst)
                rescan.raw.push_back(bench::Timed([&] { RawRegistryWalk(places, nullptr); }));
            const uint64_t readsBefore = CountMainFileReads();
            rescan.ours.push_back(bench::Timed([&] { scan(store, storeFound); }));
            rescanReads = std::max(rescanReads, CountMainFileReads() - readsBefore);
            if (!rawFirst)
                rescan.raw.push_back(bench::Timed([&] { RawRegistryWalk(places, nullptr); }));
        }
        versionReads.push_back(bench::Timed([&] { RawVersionReads(mainFiles); }));
        ourVersionReads.push_back(bench::Timed([&] { OurVersionReads(mainFiles); }));
        storeTrips.push_back(bench::Timed([&] { storeBytes = RawStoreTrip(store + kStoreFileName); }));
        // The part of the rescan that reads the store whole and builds its elements.
        CSoftwareProducts loaded(store.c_str());
        storeLoads.push_back(bench::Timed([&] { loaded.LoadStoreFile(); }));
    }
    std::printf("uninstall-scan: %d keys planted, the fresh scan found %zu programs, the rescan %zu\n", kKeys,
                freshFound, storeFound);
    bench::Report(fresh);
    bench::Report(rescan);
    // Beyond the value walk the rescan asks each main program's size and last
    // write; its version resource is read again only when either changed.
    std::vector<double> shares;
    for (size_t round = 0; round < ourVersionReads.size(); ++round)
        shares.push_back(100.0 * ourVersionReads[round] /
                         std::max(bench::Picked(rescan.ours, bench::Pick::kMedian), 1e-9));
    const double versions = bench::Picked(ourVersionReads, bench::Pick::kMedian);
    std::printf("uninstall-scan (store): the rescan read %llu of the %zu main programs' version resources again (at "
                "most, over the rounds); reading them all with GetFileVersionInfoSizeW and GetFileVersionInfoW would "
                "add %.3f ms (%.0f%% of ours, %.1f us a file; raw %.3f ms); the store file of %zu bytes (raw read and "
                "write %.3f ms; loaded and built into its elements by ours %.3f ms, %.0f%% of ours), medians\n",
                static_cast<unsigned long long>(rescanReads), mainFiles.size(), versions,
                bench::Picked(shares, bench::Pick::kMedian),
                mainFiles.empty() ? 0.0 : 1000.0 * versions / static_cast<double>(mainFiles.size()),
                bench::Picked(versionReads, bench::Pick::kMedian), storeBytes,
                bench::Picked(storeTrips, bench::Pick::kMedian), bench::Picked(storeLoads, bench::Pick::kMedian),
                100.0 * bench::Picked(storeLoads, bench::Pick::kMedian) /
                    std::max(bench::Picked(rescan.ours, bench::Pick::kMedian), 1e-9));
    return freshFound == static_cast<size_t>(kKeys) && storeFound == freshFound ? 0 : 1;
}
