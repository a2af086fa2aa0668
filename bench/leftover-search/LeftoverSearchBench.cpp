// A leftover search's guard on a machine whose Windows Installer keeps
// 40,000 components (400 products) and whose SharedDLLs counts 40,000 files,
// sandbox keys standing for both, beside the same machine with none of
// either: the guard built once (what the machine uses read and indexed, the
// machine's other records as the prefix has them) and 20 leftover folders
// vetted. Against a raw walk of every key and value of the two sandboxes,
// all timed in this run.
#include "bench/common/RegistryBench.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace appremover;
using TestSupport::RegistrySandbox;
using TestSupport::SandboxFolder;

namespace
{
// Spread over kProducts this gives 40,000 / 400 = 100 components for each product. The numbers
// also fix what the raw walk has to cover: one key and one value per component, one value per
// shared file.
constexpr int kComponents = 40000;
constexpr int kProducts = 400;
constexpr int kSharedFiles = 40000;
constexpr int kLeftovers = 20;
constexpr int kRounds = 3;
constexpr double kGoal = 3.0;

// Builds 32 hex digits, the length of the Installer's packed codes. The last two groups are
// computed from the first two, so a and b alone decide the result: Packed(5, 1) gives 00000005
// 00000001 00000024 00000010. Component keys pass b = 1 and product value names b = 2, so the two
// sets never share a code.
std::wstring Packed(unsigned a, unsigned b)
{
    // Room for 32 digits and the terminator.
    wchar_t text[33] = {};
    swprintf(text, 33, L"%08X%08X%08X%08X", a, b, a * 7u + 1u, b * 13u + 3u);
    return text;
}

// The size is in bytes and counts the terminator, as REG_SZ data requires: "abc" is stored as 8
// bytes.
bool SetText(HKEY key, const std::wstring& name, const std::wstring& text)
{
    return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Components of files below the products' folders, as the Installer registers them.
bool PlantComponents(const RegistrySandbox& sandbox, const std::wstring& files)
{
    UniqueKey components;
    // RegCreateKeyExW also makes the missing parents, so UserData and S-1-5-18 need no calls of
    // their own.
    if (RegCreateKeyExW(sandbox.Root(), sandbox.Below(L"UserData\\S-1-5-18\\Components").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, components.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    for (int index = 0; index < kComponents; ++index)
    {
        // Products take turns: product 5 owns components 5, 405, 805 and so on up to 39605.
        const int product = index % kProducts;
        UniqueKey component;
        // One key per component, holding one value: its name is the product's code, its data the
        // file's path. The path is only text here, no such file is created. The names are appended
        // directly to files, which must therefore end in a backslash.
        if (RegCreateKeyExW(components.Get(), Packed(static_cast<unsigned>(index), 1).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, component.Receive(), nullptr) != ERROR_SUCCESS ||
            !SetText(component.Get(), Packed(static_cast<unsigned>(product), 2),
                     files + L"Products\\Product " + std::to_wstring(product) + L"\\bin\\file" +
                         std::to_wstring(index) + L".dll"))
            return false;
    }
    return true;
}

// Unlike the components, all entries are values of a single key, with the file's path as the value
// name and the use count as its data.
bool PlantSharedFiles(const RegistrySandbox& sandbox, const std::wstring& files)
{
    UniqueKey shared;
    if (RegCreateKeyExW(sandbox.Root(), sandbox.Below(L"SharedDLLs").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, shared.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    for (int index = 0; index < kSharedFiles; ++index)
    {
        // Counts run 1, 2, 3, 1 and so on, never zero, so each entry stands for a file still in
        // use.
        const DWORD count = 1 + index % 3;
        const std::wstring name =
            files + L"Shared\\Group " + std::to_wstring(index % 500) + L"\\lib" + std::to_wstring(index) + L".dll";
        if (RegSetValueExW(shared.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                           sizeof(count)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// Redirects three records into the sandbox and leaves the other members as MachineKeys initialises
// them. Neither planting function writes below Folders.
MachineKeys KeysOf(const RegistrySandbox& sandbox)
{
    MachineKeys keys;
    keys.installerUserData = {sandbox.Root(), sandbox.Below(L"UserData")};
    keys.installerFolders = {sandbox.Root(), sandbox.Below(L"Folders")};
    keys.sharedDlls = {sandbox.Root(), sandbox.Below(L"SharedDLLs")};
    return keys;
}
} // namespace

int wmain()
{
    const RegistrySandbox full(HKEY_LOCAL_MACHINE);
    const RegistrySandbox none(HKEY_LOCAL_MACHINE);
    const SandboxFolder files;
    const SandboxFolder store;
    if (!PlantComponents(full, files.Path()) || !PlantSharedFiles(full, files.Path()))
    {
        std::fprintf(stderr, "leftover-search: the keys could not be planted\n");
        return 1;
    }
    // Leftovers beside the products' folders, and some inside them.
    std::vector<std::wstring> leftovers;
    for (int index = 0; index < kLeftovers; ++index)
    {
        // Indexes 0, 4, 8, 12 and 16 land in the bin folder of a planted product, where component
        // files are registered; the other 15 lie under Leftovers, which no planted path mentions.
        const std::wstring relative = index % 4 == 0 ? L"Products\\Product " + std::to_wstring(index) + L"\\bin"
                                                     : L"Leftovers\\Program " + std::to_wstring(index);
        leftovers.push_back(files.CreateFolder(relative));
    }
    // Constructed once, outside the timed work, and shared by every search.
    software::CSoftwareProducts products(store.Path().c_str());
    int offeredFull = 0;
    int offeredNone = 0;
    const auto search = [&](const MachineKeys& keys, int& offered) {
        // Built anew on each call, so every timed round pays for reading and indexing the records.
        const LeftoverGuard guard = LeftoverGuard::ForMachine(products, keys);
        // Reset per call, so the number left after the rounds is that of one search, not a sum.
        offered = 0;
        for (const std::wstring& folder : leftovers)
            offered += guard.Vet(folder).refusal == LeftoverRefusal::None ? 1 : 0;
    };
    bench::Comparison comparison{"leftover-search", {}, {}, kGoal, bench::Pick::kBest};
    size_t walked = 0;
    // The raw side walks the planted sandbox alone.
    bench::RunRounds(
        comparison, kRounds, [&] { search(KeysOf(full), offeredFull); },
        [&] { walked = bench::RawWalk(full.Root(), full.Path().c_str()); });
    // Kept out of the comparison, so these times do not enter its ratio.
    std::vector<double> empty;
    for (int round = 0; round < kRounds; ++round)
        empty.push_back(bench::Timed([&] { search(KeysOf(none), offeredNone); }));
    // What the index holds on each machine, by kind.
    const auto counts = [&](const MachineKeys& keys) {
        // Indexed by the kind's numeric value, so the kinds must stay within 0 to 2 and in the
        // order of the text below; a further kind would write past the array.
        size_t byKind[3] = {};
        for (const UsedPath& used : ReadMachineUse(products.GetUninstallKeyMap(), keys).paths)
            ++byKind[static_cast<size_t>(used.kind)];
        return std::to_string(byKind[0]) + " of programs, " + std::to_string(byKind[1]) + " counted, " +
               std::to_string(byKind[2]) + " of Windows' own folders";
    };
    std::printf("leftover-search: %d Installer components of %d products and %d SharedDLLs entries (%zu keys and "
                "values walked raw); %d of %d leftovers offered; paths read: %s (with none: %s)\n",
                kComponents, kProducts, kSharedFiles, walked, offeredFull, kLeftovers, counts(KeysOf(full)).c_str(),
                counts(KeysOf(none)).c_str());
    bench::Report(comparison);
    std::printf("leftover-search: the same search with no components and no SharedDLLs entries: %.3f ms (best of %d; "
                "median %.3f ms); with them %.3f ms\n",
                bench::Picked(empty, bench::Pick::kBest), kRounds, bench::Picked(empty, bench::Pick::kMedian),
                bench::Picked(comparison.ours, bench::Pick::kBest));
    // Every fourth index starting at 0 is inside a product, hence the division rounded up: (20 +
    // 3) / 4 = 5 refused, 15 offered.
    const int expected = kLeftovers - (kLeftovers + 3) / 4;
    // The exit code judges the answers, not the speed. With nothing planted all 20 must be
    // offered, which shows that the five refusals come from the planted records and not from the
    // folders themselves.
    return offeredFull == expected && offeredNone == kLeftovers ? 0 : 1;
}
