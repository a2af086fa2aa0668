// The host of the registry compaction module's test copy in a fixture
// installation (its install.cfg, texts and logger beside it): drives the
// module through its entry points, one command after the other, and prints
// what it sees.
//
//   hivetidy_host check check resolve
//
//   create    one more reference   -> "refs: <n>", "same: 1|0"
//   check     export 12            -> "state:", "level:", "text:", "description:", "details:",
//                                     "progress:" (the last value the progress callback was given)
//   resolve   export 14            -> the same, then "report:" of its report
//   destroy   DestroyInstanceOfModule on one reference
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "foundation/identity/LoggerBinding.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoModule = 3;

class PrintingReportHost : public IRuVizuvaHost
{
  public:
    void OnLoggerEntry(const RuVizuvaEntry* entry) override
    {
        std::printf("report: %ls\n", entry->reportFilePath ? entry->reportFilePath : L"");
    }
};

// The smoothing worker calls from its own thread.
std::atomic<double> g_lastProgress{-1.0};

bool __stdcall RecordProgress(void*, double* percent, const wchar_t*, int)
{
    g_lastProgress = *percent;
    return true;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE library = LoadLibraryW(L"modules\\Hivetidy\\Hivetidy.dll");
    const ModuleEntryPoints entries(library);
    if (!entries.create || !entries.destroy || !entries.check || !entries.resolve || !entries.level || !entries.text)
        return kExitNoModule;
    PrintingReportHost reports;
    (void)BindLogger();
    LoggerSetHost(&reports);

    std::vector<IModule*> references;
    IModule* module = entries.create();
    if (module == nullptr)
        return kExitNoModule;
    references.push_back(module);
    const auto setProgressCallback =
        ModuleEntryPoint<ModuleEntry::SetProgressCallback>(library, "SetProgressCallbackOfModule");
    if (setProgressCallback == nullptr)
        return kExitNoModule;
    setProgressCallback(module, &RecordProgress, nullptr);
    const auto printResult = [&] {
        wchar_t shortText[256] = {};
        entries.text(module, shortText, 256);
        std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\ndetails: %ls\n", module->GetState(),
                    entries.level(module), shortText,
                    ModuleResultText(module, &IResultModule::GetResultDescription).c_str(),
                    ModuleResultText(module, &IResultModule::GetResultDetails).c_str());
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"create")
        {
            IModule* another = entries.create();
            references.push_back(another);
            std::printf("refs: %d\nsame: %d\n", module->GetRefCount(), another == module ? 1 : 0);
        }
        else if (command == L"check")
        {
            g_lastProgress = -1.0;
            entries.check(module, nullptr, 0, kDefaultRunFlags);
            printResult();
            std::printf("progress: %.2f\n", g_lastProgress.load());
        }
        else if (command == L"resolve")
        {
            entries.resolve(module, kDefaultRunFlags);
            printResult();
        }
        else if (command == L"destroy" && !references.empty())
        {
            entries.destroy(references.back());
            references.pop_back();
            std::printf("destroyed: %zu left\n", references.size());
        }
        else
        {
            return kExitUsage;
        }
        std::fflush(stdout);
    }
    while (!references.empty())
    {
        entries.destroy(references.back());
        references.pop_back();
    }
    LoggerSetHost(nullptr);
    (void)UnbindLogger();
    std::fflush(stdout);
    return 0;
}
