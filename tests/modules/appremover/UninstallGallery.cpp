// Shows the uninstall dialog for scripts/screenshots.sh over a plain backdrop,
// with the engine running copies of the installer probe as the uninstallers of
// programs planted in sandbox Uninstall keys (their folders in the prefix's
// Program Files, their data in AppData). Nothing of the machine is touched
// beyond this build's prefix. It ends by itself after the seconds given.
//   uninstall_gallery.exe welcome|batch|leftovers [seconds]
#include "modules/appremover/dialog/UninstallerDlg.h"
#include "modules/common/software/SoftwareProducts.h"

#include "platform/Handles.h"
#include "tests/main/window/gallery/GalleryBackdrop.h"
#include "tests/modules/appremover/ShippedTexts.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace appremover;

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;

struct GalleryProgram
{
    const wchar_t* key;
    const wchar_t* displayName;
    const wchar_t* publisher;
    bool quiet;
    uint64_t dataBytes;
};

constexpr GalleryProgram kPrograms[] = {
    {L"PixelForge", L"PixelForge Photo Editor 7.2", L"Brightline Software", true, 184 * kMiB},
    {L"TuneBox", L"TuneBox Music Player", L"Harbor Audio", true, 37 * kMiB},
    {L"QuickZip", L"QuickZip Archiver 4", L"Northwind Tools", false, 3 * kMiB},
    {L"MapQuest Atlas", L"MapQuest Atlas 2024", L"Cartograph Ltd", true, 612 * kMiB},
};

std::wstring KnownFolder(int csidl)
{
    wchar_t path[MAX_PATH]{};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    std::wstring folder(path);
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

void SizedFile(const std::wstring& path, uint64_t bytes)
{
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(bytes);
    if (file)
    {
        SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN);
        SetEndOfFile(file.Get());
    }
}

// A program whose uninstaller (a probe copy) removes its folder and leaves its data.
void Plant(const ScanTest::PlantedUninstallKeys& keys, const GalleryProgram& program, const std::wstring& extra)
{
    const std::wstring folder = KnownFolder(CSIDL_PROGRAM_FILES) + program.key;
    SizedFile(folder + L"\\" + program.key + L".exe", 2 * kMiB);
    const std::wstring uninstaller = folder + L"\\uninst.exe";
    CopyFileW((TestSupport::ProgramFolder() + L"installer_probe.exe").c_str(), uninstaller.c_str(), FALSE);
    SizedFile(KnownFolder(CSIDL_APPDATA) + program.key + L"\\library.db", program.dataBytes);
    const std::wstring command =
        L"\"" + uninstaller + L"\" mode=relaunch \"folder=" + folder + L"\" " + extra + L" name=" + program.key;
    std::map<std::wstring, std::wstring> values = {
        {L"UninstallString", command}, {L"InstallLocation", folder + L"\\"}, {L"Publisher", program.publisher}};
    if (program.quiet)
        values[L"QuietUninstallString"] = command + L" /quiet";
    keys.Program(ScanTest::Place::Machine64, program.key, program.displayName, values);
}

std::wstring Shown(CZoCtrl& control)
{
    return (control.GetStyle() & WS_VISIBLE) != 0 ? std::wstring(control.GetText().GetString()) : std::wstring();
}

// The batch picture holds this program's uninstaller open: the picture shows the batch at it.
constexpr size_t kHeld = 1;

std::atomic<uint64_t> g_measures{0};
CUninstallerDlg* g_dialog = nullptr;

void CALLBACK PressStart(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (g_dialog != nullptr && g_dialog->GetSafeHwnd() != nullptr)
        SendMessageW(g_dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CUninstallerDlg::kStartId, 0), 0);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring screen = count > 1 ? arguments[1] : L"welcome";
    const int seconds = count > 2 ? _wtoi(arguments[2]) : 60;
    LocalFree(arguments);
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndGallery);
    InitSharedLibrary();

    // What an earlier showing left in this prefix goes first.
    for (const GalleryProgram& program : kPrograms)
    {
        std::error_code error;
        std::filesystem::remove_all(KnownFolder(CSIDL_PROGRAM_FILES) + program.key, error);
        std::filesystem::remove_all(KnownFolder(CSIDL_APPDATA) + program.key, error);
    }
    const ScanTest::PlantedUninstallKeys keys;
    const TestSupport::SandboxFolder store;
    for (size_t index = 0; index < std::size(kPrograms); ++index)
    {
        const bool held = screen == L"batch" && index == kHeld;
        if (screen != L"leftovers" || kPrograms[index].quiet)
            Plant(keys, kPrograms[index], held ? L"wait_ms=600000" : L"");
    }
    software::CSoftwareProducts products(store.Path().c_str());
    products.SetUninstallKeyMap(keys.Map());
    (void)products.RefreshSoftwareProductsSync();
    products.BuildUninstallList();

    UninstallerSystem system;
    system.elevated = [] { return false; };
    system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\"}; };
    // 412 MiB more free space at each measure: a run that frees what its programs took.
    system.freeBytes = [](const std::wstring&) { return 61'000'000'000ull + 412 * kMiB * g_measures++; };
    CUninstaller engine(&products, system);
    for (const software::UninstallEntry& entry : products.CopyUninstallList())
        (void)engine.Enqueue(entry);

    HWND backdrop = MakeGalleryBackdrop(L"UninstallGalleryBackdrop");
    CUninstallerDlg dialog(&engine, backdrop);
    dialog.SetTextSource(UninstallTest::ShippedText);
    g_dialog = &dialog;
    if (screen == L"welcome")
        (void)TestSupport::SignalWhenDrawn(L"uninstall-welcome",
                                           [] { return TestSupport::ShownTopLevelWindows() >= 2; });
    else if (screen == L"batch")
    {
        SetTimer(nullptr, 0, 500, PressStart);
        // The batch runs the programs in the list's order: the picture waits for the held one.
        (void)TestSupport::SignalWhenDrawn(L"uninstall-batch", [] {
            return Shown(g_dialog->MainText()).find(kPrograms[kHeld].displayName) != std::wstring::npos &&
                   !Shown(g_dialog->FreedText()).empty();
        });
    }
    else
    {
        SetTimer(nullptr, 0, 500, PressStart);
        (void)TestSupport::SignalWhenDrawn(L"uninstall-leftovers", [] {
            return g_dialog->CurrentStage() == Stage::kFinished && !g_dialog->Rows().empty();
        });
    }
    (void)dialog.DoModal();
    g_dialog = nullptr;
    return 0;
}
