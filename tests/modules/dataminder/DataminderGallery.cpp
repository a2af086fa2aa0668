// Shows the data manager's page on a plain backdrop for scripts/screenshots.sh:
// a fixture partition in C:\dataminder-gallery (sparse files, so it costs no
// disk) scanned by the module object of this process, the video list filled,
// and with "dialog" the folder-form delete dialog over it. Nothing is deleted:
// the recycling seam refuses. It ends by itself after the seconds given.
//   dataminder_gallery.exe page|dialog [seconds]
#include "modules/dataminder/module/DataminderGuiModule.h"
#include "modules/dataminder/page/DataminderCtrl.h"

#include "framework/include/ModuleTypes.h"
#include "platform/Handles.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/main/window/gallery/GalleryBackdrop.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

using namespace dataminder;

namespace
{
// Builds a folder of large but unwritten files, puts a real page and module over it with a
// scripted machine, and keeps the window up for a screenshot. wWinMain plays the host: it runs the
// check on its own thread, reports the end to the page and posts the choice of the video category.
// The rest happens in the message loop, where a timer opens the dialog through g_page once the
// content is built and another timer ends the program.
constexpr wchar_t kRoot[] = L"C:\\dataminder-gallery\\";
// The 64-bit type matters: 4200 * kMiB is 4,404,019,200, more than 32 bits hold.
constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kSubModule = 5;
// A timer callback gets no user data, so OpenDialog finds the page here.
CDataminderCtrl* g_page = nullptr;

void SizedFile(const std::wstring& relative, uint64_t bytes)
{
    const std::wstring path = kRoot + relative;
    // The search starts behind "C:\". For Music\Albums\Mix.mp3 it makes the gallery folder, then
    // Music, then Albums; a folder that exists just makes its call fail, which does no harm.
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(bytes);
    if (file)
    {
        // Moving the pointer past the end and setting the end there gives the file its length
        // without writing any content.
        SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN);
        SetEndOfFile(file.Get());
    }
}

void MakePartition()
{
    SizedFile(L"Videos\\Holidays\\Beach 2023.mkv", 4200 * kMiB);
    SizedFile(L"Videos\\Holidays\\Mountains.mp4", 2600 * kMiB);
    SizedFile(L"Videos\\Holidays\\Harbour at night.mov", 900 * kMiB);
    SizedFile(L"Videos\\Recordings\\Concert.avi", 1800 * kMiB);
    SizedFile(L"Videos\\Recordings\\Rehearsal.avi", 700 * kMiB);
    SizedFile(L"Downloads\\Lecture series.mp4", 1500 * kMiB);
    SizedFile(L"Downloads\\Trailer.mkv", 620 * kMiB);
    SizedFile(L"Downloads\\Clip.wmv", 540 * kMiB);
    SizedFile(L"Pictures\\Camera\\IMG_0001.jpg", 12 * kMiB);
    SizedFile(L"Pictures\\Camera\\IMG_0002.jpg", 11 * kMiB);
    SizedFile(L"Music\\Albums\\Live set.flac", 800 * kMiB);
    SizedFile(L"Music\\Albums\\Mix.mp3", 300 * kMiB);
    SizedFile(L"Backups\\system.iso", 3500 * kMiB);
}

void CALLBACK OpenDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A window timer repeats until killed, and would fire again while the dialog is open.
    KillTimer(nullptr, timer);
    if (g_page == nullptr || !g_page->IsContentBuilt())
    {
        // Not ready yet, so a new timer tries again in 200 ms.
        SetTimer(nullptr, 0, 200, OpenDialog);
        return;
    }
    (void)TestSupport::SignalWhenDrawn(L"dataminder-dialog", [] { return TestSupport::ShownTopLevelWindows() >= 2; });
    // Comes after the signal is set up, because the call does not return before the dialog closes.
    // The -1 stands for no single file, which gives the folder form.
    g_page->DeleteRow(0, -1);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring screen = count > 1 ? arguments[1] : L"page";
    const int seconds = count > 2 ? _wtoi(arguments[2]) : 60;
    // Can be freed here, as the screen name is a copy and the seconds are a number.
    LocalFree(arguments);
    // Set before the slow setup, so the time counts from the start, but it is delivered only once
    // messages are dispatched.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndGallery);
    InitSharedLibrary();

    MakePartition();
    ModuleSeams seams;
    // Fixed figures, so the partition shown does not depend on the real disk.
    seams.scanner.partitions = [] { return std::vector<PartitionSpace>{{kRoot, 256'000'000'000, 61'000'000'000}}; };
    seams.scanner.excludedFolders = [] { return std::vector<std::wstring>{}; };
    seams.scanner.recycle = [](const std::wstring&) { return false; };
    seams.scanner.track = [](const std::wstring&, const std::wstring&) {};
    auto* module = new CDataminderGuiModule(seams);
    module->AddRef();

    HWND backdrop = MakeGalleryBackdrop(L"DataminderGalleryBackdrop");
    ScriptedMachine machine;
    machine.subModuleState = ModuleState::kChecked;
    auto* page = new CDataminderCtrl(module, &module->GetScanner());
    g_page = page;
    // The machine and both indexes are in place before OnHostAssigned, and the window is created
    // after it.
    page->m_productMachine = &machine;
    page->m_productIndex = 0;
    page->m_subModuleIndex = kSubModule;
    page->OnHostAssigned();
    page->CreateControl(WS_CHILD, RECT{0, 0, 1000, 700}, CWnd::FromHandle(backdrop), 5);
    page->ShowWindow(SW_SHOW);
    // What the product machine does for the page's check.
    module->ExecuteCheck(nullptr, 0, 0);
    // Walks a copy of the list, so a host that leaves during its callback cannot upset the loop.
    for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
        host->OnCheckEnd(nullptr, kSubModule);
    // Posted, not sent, so it is handled after the messages already posted to this thread.
    PostMessageW(page->GetSafeHwnd(), WM_COMMAND, CDataminderCtrl::kFirstCategoryId + kGroupVideo, 0);

    if (screen == L"dialog")
        SetTimer(nullptr, 0, 200, OpenDialog);
    else
        (void)TestSupport::SignalWhenDrawn(L"dataminder-page",
                                           [page] { return page->IsContentBuilt() && page->VisibleRowCount() > 0; });
    MSG message;
    // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
