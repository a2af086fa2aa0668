// Shows the undelete page on a plain backdrop for scripts/screenshots.sh, with
// the module object of this process on the recovery engine's stand-in
// (testdata\common\undelete.dll, fixture "gallery"): photos, videos and
// documents found on two partitions D: and E:.
//   filerescue_gallery.exe loading   the loading face (no check is run)
//   filerescue_gallery.exe page      the photos of D:, two of them checked
//   filerescue_gallery.exe dialog    the restore dialog at its end, the files
//                                    restored into C:\filerescue-gallery
// It ends by itself after the seconds given (default 60).
#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/page/FilerescueCtrl.h"

#include "framework/include/ModuleTypes.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/main/window/gallery/GalleryBackdrop.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/TextBytes.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace filerescue;

namespace
{
// Ends in a backslash because the name of each run's folder is appended directly.
constexpr wchar_t kTarget[] = L"C:\\filerescue-gallery\\";
// The page and the reported check end must carry the same number, or the page would not take the
// end as its own.
constexpr int kSubModule = 4;
// Global because the timer callback and the lambda without captures have no other way to the page.
CFilerescueCtrl* g_page = nullptr;

std::string Found(const std::string& path, size_t size)
{
    return "file | " + path + " | 1 | 0 | 0 | :" + std::to_string(size) + ":\n";
}

std::string Fixture()
{
    std::string text = "volume | D:\\ | NTFS | 4096\n";
    for (const char* photo :
         {"Users\\Ann\\Pictures\\Holiday 2023\\Beach.jpg", "Users\\Ann\\Pictures\\Holiday 2023\\Harbour at night.jpg",
          "Users\\Ann\\Pictures\\Holiday 2023\\Lighthouse.jpg", "Users\\Ann\\Pictures\\Family\\Birthday cake.png",
          "Users\\Ann\\Pictures\\Family\\Garden.jpg", "Users\\Ann\\Pictures\\Scans\\Passport.tif",
          "Users\\Ann\\Desktop\\Screenshot 14.png", "Users\\Ann\\Pictures\\Camera\\IMG_2041.jpg",
          "Users\\Ann\\Pictures\\Camera\\IMG_2042.jpg", "Users\\Ann\\Pictures\\Camera\\IMG_2043.jpg",
          "Users\\Ann\\Pictures\\Camera\\IMG_2044.jpg"})
        text += Found(photo, 2'400'000 + std::strlen(photo) * 13'000);
    text += Found("Users\\Ann\\Videos\\Concert.mp4", 48'000'000);
    text += Found("Users\\Ann\\Videos\\First steps.mov", 12'500'000);
    text += Found("Users\\Ann\\Documents\\Tax return 2023.pdf", 380'000);
    text += Found("Users\\Ann\\Documents\\Letter to the landlord.docx", 24'000);
    text += Found("Users\\Ann\\Documents\\Budget.xlsx", 61'000);
    text += "volume | E:\\ | NTFS | 4096\n";
    text += Found("Archive\\Photos 2019\\Wedding.jpg", 5'100'000);
    text += Found("Archive\\Videos\\Wedding speech.avi", 220'000'000);
    text += Found("Archive\\Music\\Demo tape.mp3", 7'300'000);
    text += Found("Archive\\Notes.txt", 3'000);
    return text;
}

// D: and E: get made-up identities, so the machine needs neither. Other paths, such as the target
// on C:, are looked up for real and thus differ from both sources. An empty path goes the same
// way.
std::wstring IdentityOf(const std::wstring& path)
{
    const wchar_t drive = path.empty() ? L'\0' : static_cast<wchar_t>(towupper(path[0]));
    if (drive == L'D' || drive == L'E')
        return std::wstring(L"vol-") + drive;
    return VolumeIdentityOf(path);
}

// The product machine of the gallery: a resolve runs the module's restore on a thread.
class GalleryMachine : public ScriptedMachine
{
  public:
    int Resolve(int product, int subModule) override
    {
        ScriptedMachine::Resolve(product, subModule);
        // Assigning to a thread object that is still joinable would end the process, so an earlier
        // restore is waited for first.
        if (worker.joinable())
            worker.join();
        // The restore runs beside the message loop, which keeps the dialog painting and taking
        // progress meanwhile.
        worker = std::thread([this] { module->ExecuteResolve(kDefaultRunFlags); });
        return 1;
    }
    CFilerescueCheckModule* module = nullptr;
    std::thread worker;
};

void CheckPhotos()
{
    // Sent, not posted: the photo list is in place before the loop below touches the rows.
    SendMessageW(g_page->GetSafeHwnd(), WM_COMMAND, CFilerescueCtrl::kFirstCategoryId + 2, 0);
    // The second and fourth visible rows; a row that does not exist is passed over.
    for (size_t row : {1, 3})
        if (CFilerescueListItemCtrl* item = g_page->Row(row))
            item->CheckBox().SetCheckAndNotify(true);
}

void CALLBACK Restore(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A window timer repeats, so without this it would start the restore flow again while the
    // dialog is open.
    KillTimer(nullptr, timer);
    (void)TestSupport::SignalWhenDrawn(L"filerescue-dialog", [] {
        // Waits for the finished restore as well as for a second top-level window, so the picture
        // shows the dialog at its end and not the progress before it.
        return g_page->Dialog() != nullptr && g_page->Dialog()->HasEnded() && TestSupport::ShownTopLevelWindows() >= 2;
    });
    // Comes last because it returns only once the dialog is closed; the signal has to be arranged
    // before.
    g_page->OnOwnSolveButton();
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Any word other than "loading" or "dialog", or none at all, leads to the page.
    const std::wstring screen = count > 1 ? arguments[1] : L"page";
    const int seconds = count > 2 ? _wtoi(arguments[2]) : 60;
    // Only after the screen name was copied and the seconds were read, since both lie in this
    // block.
    LocalFree(arguments);
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndGallery);
    InitSharedLibrary();

    const std::wstring engine = TestSupport::ProgramFolder() + L"..\\..\\testdata\\common\\undelete.dll";
    // The name has to match the file written next, undelete-gallery.txt.
    SetEnvironmentVariableW(L"ALTIVO_UNDELETE_FIXTURE", L"gallery");
    TestSupport::WriteWholeFile(TestSupport::ProgramFolder() + L"..\\..\\testdata\\common\\undelete-gallery.txt",
                                Fixture());
    // CreateDirectoryW makes only the last level of a path, so the parent of the run folders must
    // exist first. On later runs it is already there and the ignored failure does no harm.
    CreateDirectoryW(kTarget, nullptr);

    ModuleSeams seams;
    seams.enginePath = engine;
    // Without administrator rights only the bins would be searched, and the fixture's volumes
    // would stay out of the list.
    seams.isElevated = [] { return true; };
    // Without drive roots no real recycle bin is read, so nothing the user deleted gets into the
    // picture.
    seams.binPlaces = [] {
        BinPlaces places = BinPlaces::OfThisProcess();
        places.driveRoots.clear();
        return places;
    };
    // Module and page compare volumes separately, so both need the same answers.
    seams.volumeIdentity = IdentityOf;
    seams.page.volumeIdentity = IdentityOf;
    seams.page.chooseFolder = [](HWND, const std::wstring&) {
        // A fresh folder each run: the restore never writes over a file.
        const std::wstring folder = kTarget + std::to_wstring(GetTickCount64()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    };
    seams.page.openFolder = [](const std::wstring&) {};
    auto* module = new CFilerescueCheckModule(seams);
    module->AddRef();

    HWND backdrop = MakeGalleryBackdrop(L"FilerescueGalleryBackdrop");
    GalleryMachine machine;
    machine.module = module;
    machine.subModuleState = ModuleState::kChecked;
    auto* page = static_cast<CFilerescueCtrl*>(module->GetGUICtrl());
    g_page = page;
    // Machine and indices are set before OnHostAssigned, the order the page test uses too.
    page->m_productMachine = &machine;
    page->m_productIndex = 0;
    page->m_subModuleIndex = kSubModule;
    page->OnHostAssigned();
    page->CreateControl(WS_CHILD, RECT{0, 0, 1000, 700}, CWnd::FromHandle(backdrop), 5);
    page->ShowWindow(SW_SHOW);

    if (screen == L"loading")
        (void)TestSupport::SignalWhenDrawn(L"filerescue-loading");
    else
    {
        // What the product machine does for the page's check.
        module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        // Goes over a copy, so a host that leaves the machine's list during the call does not
        // upset the loop.
        for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
            host->OnCheckEnd(nullptr, kSubModule);
        MSG message;
        // The page takes up the result through messages, so they are pumped until the list stands;
        // only then are there rows to check.
        while (!page->ResultsShown() && GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        CheckPhotos();
        // The short timer starts the restore from the main loop below, after the page has had time
        // to paint.
        if (screen == L"dialog")
            SetTimer(nullptr, 0, 200, Restore);
        else
            (void)TestSupport::SignalWhenDrawn(L"filerescue-page",
                                               [page] { return page->ResultsShown() && page->VisibleRowCount() > 0; });
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
