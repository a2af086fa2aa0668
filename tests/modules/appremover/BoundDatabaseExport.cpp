// The test copy's look at its object's database: binds it as a check would,
// and points it at the local test server when the host's test names one; and
// the leftover guard as the installation the test copy runs in sees the machine.
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/module/AppremoverGuiModule.h"

#include "outside/crashhandler/include/ExportGuard.h"
#include "tests/support/TestEnvironment.h"

namespace
{
// The uninstall information URL of the local server, and its port apart from it.
void UseTestService(software::CSoftwareProducts& database)
{
    const std::wstring url = EnvironmentText(L"ALTIVO_APPREMOVER_UNINSTALLINFO");
    if (url.empty())
        return;
    software::ServiceEndpoints endpoints;
    endpoints.uninstallInfoUrl = url;
    endpoints.port = static_cast<INTERNET_PORT>(_wtoi(EnvironmentText(L"ALTIVO_APPREMOVER_PORT").c_str()));
    database.SetServiceEndpoints(endpoints);
}
} // namespace

extern "C" void* __stdcall BoundDatabaseOfModule(IModule* module)
{
    return GuardedExport(__func__, static_cast<void*>(nullptr), [module]() -> void* {
        auto* appremover = dynamic_cast<appremover::CAppremoverGuiModule*>(module);
        if (appremover == nullptr)
            return nullptr;
        appremover->BindSoftwareDatabase();
        if (appremover->Database() != nullptr)
            UseTestService(*appremover->Database());
        return appremover->Database();
    });
}

extern "C" void __stdcall VetLeftoverOfModule(IModule* module, const wchar_t* folder, wchar_t* refusal, int size)
{
    GuardedExportVoid(__func__, [&] {
        auto* appremover = dynamic_cast<appremover::CAppremoverGuiModule*>(module);
        if (appremover == nullptr || folder == nullptr || refusal == nullptr || size <= 0)
            return;
        appremover->BindSoftwareDatabase();
        const appremover::LeftoverVerdict verdict =
            appremover::LeftoverGuard::ForMachine(*appremover->Database()).Vet(folder);
        wcsncpy_s(refusal, static_cast<size_t>(size), appremover::RefusalName(verdict.refusal), _TRUNCATE);
    });
}
