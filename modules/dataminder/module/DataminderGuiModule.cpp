#include "modules/dataminder/module/DataminderGuiModule.h"
#include "modules/dataminder/page/DataminderCtrl.h"

#include "modules/dataminder/vidararid/DataManagerVidaRarid.h"

#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/SharedLibrary.h"

namespace dataminder
{
namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr double kLevel = 100.0;
constexpr unsigned int kExpectedScanMilliseconds = 11000;
constexpr DWORD kPollMilliseconds = 50;

std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}
} // namespace

CDataminderGuiModule::CDataminderGuiModule(ModuleSeams seams)
{
    // Before any page exists: a control made while this DLL's fonts are not
    // yet loaded keeps a font it cannot measure, and its head drew no title.
    InitSharedLibrary();
    m_title = Text(L"IDS_TITLE");
    m_identifier = kIdentifier;
    m_description = Text(L"IDS_DESC");
    m_descriptionHeader = Text(L"IDS_DESC_HEADER");
    m_resolveBtnTitle = Text(L"IDS_RESOLVE_BTN_TITLE");
    // The page reads the scanner's records in this process: a check handed to the tray would scan for nobody.
    SetRunsStayLocal(true);
    // The scanner reports its own percent every folder.
    SetProgressSmoothing(false);
    m_scanner = std::make_unique<CFileManager>(std::move(seams.scanner));
    // The base holds the task and releases it with the module.
    AddVidaRarid(new CDataManagerVidaRarid(std::move(seams.vidaRarid)));
}

CDataminderGuiModule::~CDataminderGuiModule()
{
    // The task and the page go before the members they use; then the scanner stops its run.
    ReleaseVidaRarids();
    DestroyGUICtrl();
    m_scanner.reset();
    ShutdownSharedLibrary();
}

void CDataminderGuiModule::ExecuteCheckInternal(int index)
{
    if (m_pageReady)
    {
        SetExpectedDuration(kExpectedScanMilliseconds, false);
        SetProgress(kStart, L"");
        m_scanner->StartScan(index);
        while (!m_scanner->IsScanned(index))
        {
            Sleep(kPollMilliseconds);
            if (!SetProgress(static_cast<double>(m_scanner->GetProgressPercent()), L""))
            {
                m_scanner->Cancel();
                break;
            }
        }
        SetProgress(kDone, L"");
    }
    SetResult({kLevel, L"", L"", L""});
}

CZoCtrl* CDataminderGuiModule::CreateGUICtrl()
{
    return new CDataminderCtrl(this, m_scanner.get());
}
} // namespace dataminder
