// The host of the internet tuning module's test copy in a fixture installation
// (its install.cfg, texts, data files and logger beside it): drives the module
// through its entry points, one command after the other, and prints what it sees.
//
//   netboost_host check resolve
//
//   check          export 12   -> "state:", "level:", "text:", "description:"
//   resolve        export 14   -> the same, then "report:" and "statistics:" of its report
//   cancel-at <p>  the host cancels later runs once their progress reaches p percent
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "foundation/identity/LoggerBinding.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoModule = 3;

class PrintingReportHost : public IRuVizuvaHost
{
  public:
    void OnLoggerEntry(const RuVizuvaEntry* entry) override
    {
        std::printf("report: %ls\nstatistics: %ls\n", entry->reportFilePath ? entry->reportFilePath : L"",
                    entry->statistics ? entry->statistics : L"");
    }
};

double g_cancelAt = 1000.0;

bool __stdcall OnProgress(void*, double* percent, const wchar_t*, int)
{
    return percent == nullptr || *percent < g_cancelAt;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE library = LoadLibraryW(L"modules\\Netboost\\Netboost.dll");
    const ModuleEntryPoints entries(library);
    if (!entries.create || !entries.destroy || !entries.check || !entries.resolve || !entries.level || !entries.text)
        return kExitNoModule;
    PrintingReportHost reports;
    (void)BindLogger();
    LoggerSetHost(&reports);
    IModule* module = entries.create();
    if (module == nullptr)
        return kExitNoModule;
    // The DLL's object is an IUndoResolveModule: its CreateInstanceOfModule hands out that interface.
    static_cast<IUndoResolveModule*>(module)->SetProgressCallback(OnProgress, nullptr);
    const auto printResult = [&] {
        wchar_t shortText[256] = {};
        entries.text(module, shortText, 256);
        std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\n", module->GetState(), entries.level(module),
                    shortText, ModuleResultText(module, &IResultModule::GetResultDescription).c_str());
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"check")
            entries.check(module, nullptr, 0, kDefaultRunFlags);
        else if (command == L"resolve")
            entries.resolve(module, kDefaultRunFlags);
        else if (command == L"cancel-at" && i + 1 < argc)
        {
            g_cancelAt = std::wcstod(argv[++i], nullptr);
            continue;
        }
        else
            return kExitUsage;
        printResult();
        std::fflush(stdout);
    }
    entries.destroy(module);
    LoggerSetHost(nullptr);
    (void)UnbindLogger();
    std::fflush(stdout);
    return 0;
}
