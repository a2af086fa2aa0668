// The hive analysis engine's scan against a raw walk of the same tree: a
// planted tree of about 100,000 keys below HKEY_CURRENT_USER, named as a hive
// by a hive list of the program's own, with the key count known as after an
// earlier scan. The raw side asks only what the size model needs: key names,
// value names, types and data sizes (RegEnumKeyExW, RegEnumValueW without
// data, RegQueryInfoKeyW). Planted once, removed at the end.
#include "bench/common/Comparison.h"
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"
#include "platform/Handles.h"

#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// 100 branches of 1,000 leaves make 100,100 keys; with the tree's own key the count is 100,101.
constexpr int kBranches = 100;
constexpr int kLeavesPerBranch = 1000;
constexpr REGSAM kRights = KEY_READ | KEY_WOW64_64KEY;

// Returns the SID of the process's user as text, or an empty string when a step fails, which wmain
// takes as not ready.
std::wstring UserSid()
{
    UniqueHandle token;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return {};
    // From here on token closes the handle on every return, and raw is only a second name for it.
    token.Reset(raw);
    DWORD bytes = 0;
    // Without a buffer this call fails by design and just reports the size the second one needs.
    GetTokenInformation(raw, TokenUser, nullptr, 0, &bytes);
    std::vector<BYTE> buffer(bytes);
    wchar_t* text = nullptr;
    if (!GetTokenInformation(raw, TokenUser, buffer.data(), bytes, &bytes) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    // ConvertSidToStringSidW allocates the text, so it is copied before LocalFree gives it back.
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// Plants the tree: branches of leaves, each leaf with a text, a number and, every tenth, a larger value.
bool Plant(const std::wstring& tree, int& keys)
{
    const std::wstring text = L"C:\\Program Files\\Planted\\program.exe";
    const std::vector<BYTE> blob(600, 0x42);
    // Counts the keys as they are created, so after a failure it holds the number reached so far.
    keys = 0;
    for (int branch = 0; branch < kBranches; ++branch)
    {
        UniqueKey branchKey;
        const std::wstring branchPath = tree + L"\\Branch" + std::to_wstring(branch);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, branchPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, branchKey.Receive(), nullptr) != ERROR_SUCCESS)
            return false;
        ++keys;
        for (int leaf = 0; leaf < kLeavesPerBranch; ++leaf)
        {
            UniqueKey leafKey;
            if (RegCreateKeyExW(branchKey.Get(), (L"Leaf" + std::to_wstring(leaf)).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, leafKey.Receive(), nullptr) != ERROR_SUCCESS)
                return false;
            ++keys;
            const DWORD number = static_cast<DWORD>(leaf);
            RegSetValueExW(leafKey.Get(), L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            RegSetValueExW(leafKey.Get(), L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof(number));
            // Leaves 0, 10, 20 and so on: 100 in each branch, 10,000 in all.
            if (leaf % 10 == 0)
                RegSetValueExW(leafKey.Get(), L"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
        }
    }
    return true;
}

// What any size estimate must at least ask: names, types and sizes, no data.
size_t SizeWalk(HKEY parent, const wchar_t* name, uint64_t& bytes)
{
    UniqueKey key;
    if (RegOpenKeyExW(parent, name, 0, kRights, key.Receive()) != ERROR_SUCCESS)
        return 0;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValueName = 0, security = 0;
    // Asks for the number of values and the longest names, so that this key's buffers can be sized
    // once. The lengths are in characters without the terminating null, hence the extra room
    // below.
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxValueName,
                     nullptr, &security, nullptr);
    size_t seen = 1;
    std::vector<wchar_t> valueName(maxValueName + 2);
    for (DWORD index = 0; index < values; ++index)
    {
        DWORD chars = static_cast<DWORD>(valueName.size());
        DWORD type = 0, size = 0;
        // With no data buffer the call still reports the data's size. chars returns the length of
        // the name without its null, so the value Count adds 5 + 4 = 9.
        if (RegEnumValueW(key.Get(), index, valueName.data(), &chars, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
            bytes += chars + size;
    }
    std::vector<wchar_t> child(maxSubkey + 2);
    for (DWORD index = 0;; ++index)
    {
        DWORD chars = static_cast<DWORD>(child.size());
        const LSTATUS status =
            RegEnumKeyExW(key.Get(), index, child.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // The descent takes place in the middle of the enumeration. It can, because child belongs
        // to this call and is not shared with the deeper ones.
        if (status == ERROR_SUCCESS)
            seen += SizeWalk(key.Get(), child.data(), bytes);
    }
    return seen;
}
} // namespace

// Prepares a folder, a hive file, a hive list and the tree, then runs the rounds and removes
// everything again. ready chains the steps, so that each runs only when those before it succeeded,
// while the removal below runs in either case and also clears a half-built setup.
int wmain()
{
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring sandbox = L"Software\\AltivoBench-" + pid;
    const std::wstring tree = sandbox + L"\\Tree";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"altivo-bench-" + pid;
    const std::wstring hiveFile = folder + L"\\TREE";
    wchar_t device[MAX_PATH] = {};
    const std::wstring sid = UserSid();
    int planted = 0;
    bool ready = !sid.empty() && QueryDosDeviceW(L"C:", device, MAX_PATH) != 0 &&
                 CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
    if (ready)
    {
        UniqueFileHandle file(CreateFileW(hiveFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        LARGE_INTEGER size{};
        // 64 MB. Moving the end of the file gives it this size without writing any content.
        size.QuadPart = 64LL << 20;
        ready = file.IsValid() && SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
    }
    // The entry has the form of the system's own hive list: the value's name is the kernel path of
    // the key, its data the device path of the file.
    const std::wstring hiveName = L"\\REGISTRY\\USER\\" + sid + L"\\" + tree;
    // Cuts the two characters of the drive, "C:", and puts the device name in their place. The
    // device was looked up for C:, so the temporary folder has to be on that drive.
    const std::wstring hiveData = std::wstring(device) + hiveFile.substr(2);
    UniqueKey list;
    ready = ready &&
            RegCreateKeyExW(HKEY_CURRENT_USER, (sandbox + L"\\hivelist").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, list.Receive(), nullptr) == ERROR_SUCCESS &&
            RegSetValueExW(list.Get(), hiveName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(hiveData.c_str()),
                           static_cast<DWORD>((hiveData.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
            Plant(tree, planted);
    ++planted; // the tree's own key

    // Stays -1 when the engine never runs, which the check at the end turns into a failure.
    int figure = -1;
    bench::Comparison comparison{"hive-analysis", {}, {}, 1.2, bench::Pick::kBest};
    size_t walked = 0;
    uint64_t bytes = 0;
    if (ready)
    {
        hivetidy::HiveAnalysisEngine engine;
        hivetidy::EngineOptions options;
        options.userContentPath = folder;
        options.lockoutName = L"Local\\AltivoBench Lockout " + pid;
        options.logLevel = 3;
        options.hiveListRoot = HKEY_CURRENT_USER;
        options.hiveListKey = sandbox + L"\\hivelist";
        if (engine.Init(options))
        {
            // Set between Init and the first Run, with the number of keys actually planted, the
            // tree's own included.
            engine.settings.lastKeyCount = planted;
            engine.mode = hivetidy::kModeScan;
            // The three rounds run as raw and ours, ours and raw, raw and ours. figure and walked
            // are overwritten each time and hold the values of the last round.
            bench::RunRounds(
                comparison, bench::kMinRounds, [&] { figure = engine.Run(); },
                [&] { walked = SizeWalk(HKEY_CURRENT_USER, tree.c_str(), bytes); });
            engine.DeInit();
        }
    }

    // Closes the handle to the hive list before its key is deleted.
    list.Reset();
    // Without a subkey name RegDeleteTreeW empties the key but leaves the key itself. root is
    // closed at the end of this statement, and the call after it removes the empty key.
    if (UniqueKey root; RegOpenKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                      root.Receive()) == ERROR_SUCCESS)
        RegDeleteTreeW(root.Get(), nullptr);
    RegDeleteKeyExW(HKEY_CURRENT_USER, sandbox.c_str(), KEY_WOW64_64KEY, 0);
    DeleteFileW(hiveFile.c_str());
    // The inner folder comes first, since the outer one can be removed only once it is empty.
    for (const wchar_t* log : {L"\\VorEvurezDll\\Log", L"\\VorEvurezDll"})
    {
        WIN32_FIND_DATAW found{};
        const std::wstring below = folder + log;
        // Tries to delete every entry found; for a folder, and so for "." and "..", DeleteFileW
        // just fails and the loop goes on.
        if (const UniqueFindHandle search(FindFirstFileW((below + L"\\*").c_str(), &found)); search)
            do
                DeleteFileW((below + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search.Get(), &found));
        RemoveDirectoryW(below.c_str());
    }
    RemoveDirectoryW(folder.c_str());

    // Covers every way the setup can fail: the engine must have given a figure that is not
    // negative, and the raw walk must have met exactly the keys planted. A setup that stopped
    // early leaves figure at -1 and walked at 0.
    if (figure < 0 || walked != static_cast<size_t>(planted))
    {
        std::fprintf(stderr, "the tree could not be planted or the engine did not run (%d keys, %zu walked)\n", planted,
                     walked);
        return 1;
    }
    std::printf("hive-analysis: %d keys, figure %d; the raw side is a RegEnumKeyExW/RegEnumValueW (sizes)/"
                "RegQueryInfoKeyW walk\n",
                planted, figure);
    bench::Report(comparison);
    return 0;
}
