/*
 * Runs the check of the uninstall page and turns its outcome into the module's result. A check
 * binds a database, starts the information request if no worker is busy, polls until the workers
 * are idle, and hands the list's categories to RuleForUninstallList. Every path that needs the
 * database goes through BindSoftwareDatabase first, which sets m_products once, to either
 * Softrefresh's object or an owned one. The destructor undoes the borrowed binding in strict
 * order, since the object's code lives in the loaded library.
 */
#include "modules/appremover/module/AppremoverGuiModule.h"

#include "modules/appremover/module/AppremoverRules.h"
#include "modules/appremover/page/UninstallManagerCtrl.h"
#include "modules/appremover/vidararid/UninstallerVidaRarid.h"
#include "modules/softrefresh/module/ProductsExport.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/TrustedLibrary.h"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

namespace appremover
{
namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr DWORD kFirstWaitMs = 1000;
constexpr DWORD kPollMs = 500;

// GetProcAddress gives null for a name the library does not export, so callers test the result
// before they call it.
template <typename Function> Function Export(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

CAppremoverGuiModule::CAppremoverGuiModule()
{
    InitSharedLibrary();
    m_title = Text(L"IDS_TITLE");
    m_identifier = kIdentifier;
    m_description = Text(L"IDS_DESC");
    m_descriptionHeader = Text(L"IDS_DESC_HEADER");
    m_resolveBtnTitle = Text(L"IDS_RESOLVE_BTN_TITLE");
    AddVidaRarid(new CUninstallerVidaRarid());
}

CAppremoverGuiModule::~CAppremoverGuiModule()
{
    // A destructor is noexcept by default: an exception that left it would end the process, so it
    // stops here with a trace.
    try
    {
        // The page works on this module and its database, so it is destroyed while both still
        // exist.
        DestroyGUICtrl();
        ReleaseVidaRarids();
        m_products = nullptr;
        // Our reference goes before the library: its object may end with it.
        if (m_softrefreshModule != nullptr)
            if (auto destroy = Export<ModuleEntry::DestroyInstance>(m_library.Get(), ModuleEntry::kDestroyInstanceName))
                destroy(m_softrefreshModule);
        m_softrefreshModule = nullptr;
        m_library.Reset();
        m_ownProducts.reset();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### ERROR the module did not end cleanly");
    }
    ShutdownSharedLibrary();
}

std::wstring CAppremoverGuiModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

bool CAppremoverGuiModule::BorrowSoftrefreshDatabase()
{
    const std::wstring path = std::wstring(GetHostProgramFolder().GetString()) + softrefresh::kModuleDllPath;
    m_library.Reset(LoadTrustedLibrary(KvOSAL::KvPath(KvString(path.c_str()))));
    if (!m_library)
        return false;
    const auto instance = Export<softrefresh::GetProductsInstance>(m_library.Get(), softrefresh::kProductsExportName);
    const auto create = Export<ModuleEntry::CreateInstance>(m_library.Get(), ModuleEntry::kCreateInstanceName);
    const auto destroy = Export<ModuleEntry::DestroyInstance>(m_library.Get(), ModuleEntry::kDestroyInstanceName);
    // Only a database that already lives in this process is borrowed: this
    // module never makes Softrefresh's object on its own.
    if (instance != nullptr && create != nullptr && destroy != nullptr && instance() != nullptr)
    {
        m_softrefreshModule = create();
        // Asked again under our reference: the object may have ended between the two calls.
        m_products = m_softrefreshModule != nullptr ? instance() : nullptr;
        if (m_products != nullptr)
            return true;
        if (m_softrefreshModule != nullptr)
            destroy(m_softrefreshModule);
        m_softrefreshModule = nullptr;
    }
    // Reached when an export is missing, when no database lives here yet, or when it ended before
    // our reference held. Unloading keeps IsDatabaseBorrowed false, because that is read from
    // m_library alone.
    m_library.Reset();
    return false;
}

void CAppremoverGuiModule::BindSoftwareDatabase()
{
    // A database lent through LendDatabase counts as bound too, so it is neither replaced nor
    // deleted here.
    if (m_products != nullptr)
        return;
    if (BorrowSoftrefreshDatabase())
        return;
    software::CSoftwareProducts::CreateUserContentFolder();
    m_ownProducts = std::make_unique<software::CSoftwareProducts>(nullptr);
    m_products = m_ownProducts.get();
}

void CAppremoverGuiModule::ExecuteCheckInternal(int flags)
{
    SetExpectedDuration(kExpectedCheckMs, false);
    (void)SetProgress(kStart, L"");
    SetResult({0.0, L"", L"", L""});
    BindSoftwareDatabase();
    // With a request already under way no second one is started; the loop below waits for the
    // running one.
    if (m_products->AreWorkersIdle())
        (void)m_products->StartUninstallInformation();
    // The first look comes after a full second, so even a check that finds the workers idle lasts
    // that long.
    Sleep(kFirstWaitMs);
    while (!m_products->AreWorkersIdle())
    {
        // A false return ends the wait but stops no worker. UpdateResultFor still runs afterwards
        // and leaves the stored result alone if the state is an aborted one.
        if (!SetProgress(m_products->GetProgress(), L""))
            break;
        Sleep(kPollMs);
    }
    UpdateResultFor(flags);
    (void)SetProgress(kDone, L"");
}

void CAppremoverGuiModule::ExecuteResolveInternal(int) {}

void CAppremoverGuiModule::UpdateResult()
{
    UpdateResultFor(-1);
}

void CAppremoverGuiModule::UpdateResultFor(int flags)
{
    const int state = GetState();
    if (state == ModuleState::kCheckAborted || state == ModuleState::kResolveAborted)
        return;
    BindSoftwareDatabase();
    std::vector<int> categories;
    // The rule needs only the categories, one per program and in list order, with duplicates kept
    // because it counts them.
    for (const software::UninstallEntry& entry : m_products->CopyUninstallList())
        categories.push_back(entry.Category);
    const UninstallResultRule rule = RuleForUninstallList(categories, flags, m_products->GetUninstallInfoState());
    if (rule.keepStored)
        return;
    std::wstring text;
    if (rule.text == ResultText::Count)
        text = std::to_wstring(rule.count);
    else if (rule.text == ResultText::Warning)
        text = Text(L"IDS_ANTIVIRUS_WARN");
    SetResult({rule.level, text, Text(rule.descriptionId), L""});
}

CZoCtrl* CAppremoverGuiModule::CreateGUICtrl()
{
    return new CUninstallManagerCtrl(this);
}
} // namespace appremover
