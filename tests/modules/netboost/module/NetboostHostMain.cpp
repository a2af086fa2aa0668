// The host of the internet tuning module's test copy in a fixture installation
// (its install.cfg, texts, data files and logger beside it): drives the module
// through its entry points, one command after the other, and prints what it sees.
//
//   netboost_host check resolve
//
//   check          export 12   -> "state:", "level:", "text:", "description:"
//   resolve        export 14   -> the same, then "report:" and "statistics:" of its report
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "foundation/identity/LoggerBinding.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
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
