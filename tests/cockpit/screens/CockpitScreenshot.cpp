// Takes a picture of one cockpit page inside Wine's virtual desktop with its
// taskbar: the shipped Panelview.dll shows it beside the notification area,
// and once it has faded in completely the screen is saved as a PNG.
//   CockpitScreenshot.exe message|picture|info|hosted|link|news|page|options|vidararid <png path>
// The options page reads the vidararid options file below the installation's
// data folder; the script points that folder at the copy it runs from.
// "vidararid" is the shipped vidararid host started as the tray starts it, over
// the test module HostWatch the script puts beside the modules: its report of
// a nearly full drive, as the user meets it. "page"
// is a news item that is only a page of the news service: where no browser
// engine exists (Wine here has none) its link message shows in its place.
#include "cockpit/rules/LinkRules.h"
#include "framework/include/Cockpit.h"
#include "framework/include/OutsideModule.h"
#include "framework/module/CheckModule.h"
#include "framework/services/NewsfeedStore.h"
#include "tests/support/CockpitPopup.h"
#include "tests/support/PumpWait.h"
#include "tests/support/ScreenCapture.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace cockpit;

using namespace std::chrono_literals;

namespace
{
constexpr DWORD kPaintSettleMs = 800;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A control another module hands over, sized by itself.
class ShownControl : public CZoCtrl_Label, public ICockpitCtrl
{
  public:
    bool MayCloseCockpitPage() override { return true; }
    bool IsCockpitPageBusy() override { return false; }
    int GetCockpitPreferredWidth() override { return 360; }
    int GetCockpitPreferredHeight() override { return 120; }
    bool CreateInCockpit(CWnd* popup) override
    {
        if (!Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 360, 120}, popup, 4000))
            return false;
        SetFontSize(16);
        SetTextColor(0xFFFFFF);
        SetBackgroundColor(0x5A3A1E);
        SetTransparent(false);
        SetText(L"A module's own control, hosted below the cockpit's header.");
        return true;
    }
};

void __stdcall Ignore(int, int, const CockpitCheckBox*, int, void*) {}

std::string Module(const char* name, const char* title, const char* description, const char* values)
{
    return std::string("    <") + name + ">\n      <CheckModuleName>" + name + "</CheckModuleName>\n      <ids_name>" +
           title + "</ids_name>\n      <ids_description>" + description + "</ids_description>\n" + values + "    </" +
           name + ">\n";
}

// Seven modules the outside host watches, as it writes them, with every choice among them.
bool WriteOptionsFile(const std::wstring& dataFolder)
{
    const std::wstring folder = dataFolder + L"VidaZuzevUdiruvCheckModule\\";
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const char* automatic = "      <automodepossible>1</automodepossible>\n";
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VidaZuzevUdiruv>\n  <settings>\n" +
        Module("Regscrub", "IDS_TITLE", "IDS_DESCRIPTION",
               (std::string(automatic) + "      <autosolve>1</autosolve>\n").c_str()) +
        Module("Junksweep", "IDS_STRING_TITLE", "IDS_STRING_DESCRIPTION", "      <disable>0</disable>\n") +
        Module("Webscrub", "IDS_STRING_TITLE", "IDS_STRING_DESCRIPTION", "      <disable>1</disable>\n") +
        Module("Softrefresh", "IDS_TITLE", "IDS_DESCRIPTION", automatic) +
        Module("Netwatch", "IDS_VIDARARID_SETTINGS_NAME", "IDS_VIDARARID_SETTINGS_DESCRIPTION", "") +
        Module("Drivefresh", "IDS_TITLE", "IDS_DESCRIPTION", "") +
        "    <x#xax#asd#></x#xax#asd#>\n  </settings>\n</VidaZuzevUdiruv>\n";
    FILE* file = _wfopen((folder + L"settings.xml").c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    return written;
}
// Only the drive report of the test module: its other tasks stay off.
bool WriteHostSettings(const std::wstring& dataFolder)
{
    const std::wstring folder = dataFolder + L"VidaZuzevUdiruvCheckModule\\";
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<settings>\n"
                             "\t\t<ManualVidaRarid>\n\t\t\t<disable>1</disable>\n\t\t</ManualVidaRarid>\n"
                             "\t\t<StubbornVidaRarid>\n\t\t\t<disable>1</disable>\n\t\t</StubbornVidaRarid>\n"
                             "\t</settings>\n</SimpleXMLElement>\n";
    FILE* file = _wfopen((folder + L"settings.xml").c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    return written;
}

// The vidararid host's DLL and its module object, driven as the tray drives them.
class VidaRaridHostModule
{
  public:
    bool Start(ICockpit* cockpit)
    {
        m_library = LoadLibraryW((ProgramFolder() + L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll").c_str());
        const auto create = reinterpret_cast<IModule*(__stdcall*)()>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "CreateInstanceOfModule")));
        m_module = create != nullptr ? create() : nullptr;
        auto* outside = dynamic_cast<IOutsideModule*>(m_module);
        if (outside == nullptr)
            return false;
        outside->CreateGUICtrl(0, 0);
        static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(m_module))->SetCockpit(cockpit);
        return true;
    }
    ~VidaRaridHostModule() { Stop(); }
    // Before the cockpit goes, as the tray stops its host first.
    void Stop()
    {
        if (auto* outside = dynamic_cast<IOutsideModule*>(m_module))
            outside->DestroyGUICtrl();
        const auto destroy = reinterpret_cast<void(__stdcall*)(IModule*)>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "DestroyInstanceOfModule")));
        if (m_module != nullptr && destroy != nullptr)
            destroy(m_module);
        m_module = nullptr;
        if (m_library != nullptr)
            FreeLibrary(m_library);
        m_library = nullptr;
    }

  private:
    HMODULE m_library = nullptr;
    IModule* m_module = nullptr;
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    const std::wstring screen = argv[1];
    const HMODULE library = LoadLibraryW((ProgramFolder() + L"modules\\panelview\\Panelview.dll").c_str());
    if (library == nullptr)
        return 3;
    const auto create =
        reinterpret_cast<CreateCockpitFunction>(reinterpret_cast<void*>(GetProcAddress(library, "CreateCockpit")));
    const auto destroy =
        reinterpret_cast<DestroyCockpitFunction>(reinterpret_cast<void*>(GetProcAddress(library, "DestroyCockpit")));
    if (create == nullptr || destroy == nullptr)
        return 3;
    (void)InitSharedLibrary();
    ICockpit* cockpit = create();
    ShownControl control;
    VidaRaridHostModule vidaRarid;

    const std::wstring picture = ProgramFolder() + L"grafix\\welcome.png";
    const CockpitButton buttons[] = {{L"Clean now", 1}, {L"Later", 2}};
    const CockpitCheckBox boxes[] = {{L"Clean junk files automatically", 3, true}, {L"Do not ask again", 4, false}};
    CockpitMessage message;
    message.header = L"Low disk space";
    message.text = L"Only 4 % is free on drive C:. Junk files there take up 2.1 GB.";
    message.icon = 1;
    message.answerCallback = &Ignore;
    if (screen == L"message")
    {
        message.buttons = buttons;
        message.buttonCount = 2;
        message.checkBoxes = boxes;
        message.checkBoxCount = 2;
        cockpit->ShowMessageExt(message);
    }
    else if (screen == L"picture")
    {
        message.imagePath = picture.c_str();
        cockpit->ShowMessageExt(message);
    }
    else if (screen == L"info")
        cockpit->ShowInfo();
    else if (screen == L"hosted")
        (void)cockpit->ShowCtrl(&control, 0, 0, false);
    else if (screen == L"options")
    {
        if (!WriteOptionsFile(ProgramFolder() + L"data\\"))
            return 4;
        cockpit->ShowOptions();
    }
    else if (screen == L"vidararid")
    {
        if (!WriteHostSettings(ProgramFolder() + L"data\\") || !vidaRarid.Start(cockpit))
            return 4;
    }
    else if (screen == L"link")
        cockpit->ShowUrlMessageW(L"Version 1.1 checks your drivers too.", L"What is new",
                                 L"https://altivo.example/news", L"");
    else if (screen == L"news")
    {
        CockpitNewsItem item;
        item.id = L"spring";
        item.nid = L"n1";
        item.title = L"Spring cleaning";
        item.text = L"Free up space before the holidays: one check finds what can go.";
        item.url = L"https://altivo.example/spring";
        item.buttonText = L"Learn more";
        item.hasBackgroundColor = true;
        item.backgroundColor = RGB(0x2E, 0x7D, 0x32);
        item.hasTextColor = true;
        item.textColor = RGB(0xFF, 0xF5, 0xD6);
        (void)cockpit->ShowNewsfeedMessage(&item);
    }
    else if (screen == L"page")
    {
        const std::wstring page = L"https://" + HttpsHostOf(NewsfeedServiceUrl().GetString()) + L"/news/spring";
        CockpitNewsItem item;
        item.id = L"spring";
        item.nid = L"n2";
        item.title = L"Spring cleaning";
        item.text = L"Free up space before the holidays: one check finds what can go.";
        item.url = page.c_str();
        item.buttonText = L"Open the page";
        item.displayMode = 2;
        (void)cockpit->ShowNewsfeedMessage(&item);
    }
    else
        return 2;

    const bool shown = TestSupport::PumpUntil([] { return TestSupport::CockpitFullyShown(); });
    if (shown)
    {
        TestSupport::PumpUntil([] { return false; }, std::chrono::milliseconds(kPaintSettleMs));
        RedrawWindow(TestSupport::CockpitPopup(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    const bool saved = shown && TestSupport::SaveScreen(argv[2]);
    if (!shown)
        std::fprintf(stderr, "the cockpit did not show the page\n");
    vidaRarid.Stop();
    destroy();
    (void)ShutdownSharedLibrary();
    FreeLibrary(library);
    return saved ? 0 : 5;
}
