// The host of the registry cleaner's test copy in a fixture installation
// (its install.cfg, texts and logger beside it): drives the module through its
// entry points, one command after the other, and prints what it sees.
//
//   regscrub_host check untick 1 resolve destroy
//
//   create        one more reference         -> "refs: <n>", "same: 1|0"
//   check         export 12                  -> "state:", "level:", "text:", "description:", "details:"
//   resolve       export 14                  -> the same, then "report:" and "statistics:" of its report
//   untick <n>    unticks entry n in the saved details file, as a page of another process does
//   cut           cuts the saved details file before its last tick, as a write cut off leaves it
//   destroy       DestroyInstanceOfModule on one reference
//   channel       later checks and resolves name install.cfg's channel: the tray program runs them
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"
#include "modules/common/checkdetails/CheckDetails.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        std::printf("report: %ls\nstatistics: %ls\nreport-of: %ls\n",
                    entry->reportFilePath ? entry->reportFilePath : L"", entry->statistics ? entry->statistics : L"",
                    entry->identifier ? entry->identifier : L"");
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE library = LoadLibraryW(L"modules\\Regscrub\\Regscrub.dll");
    if (library == nullptr)
        return kExitNoModule;
    const ModuleEntryPoints entries(library);
    const auto create = entries.create;
    const auto destroy = entries.destroy;
    const auto check = entries.check;
    const auto resolve = entries.resolve;
    const auto level = entries.level;
    const auto text = entries.text;
    if (!create || !destroy || !check || !resolve || !level || !text)
        return kExitNoModule;
    PrintingReportHost reports;
    (void)BindLogger();
    LoggerSetHost(&reports);

    std::wstring channel;
    std::vector<IModule*> references;
    IModule* module = create();
    if (module == nullptr)
        return kExitNoModule;
    references.push_back(module);
    auto printResult = [&] {
        wchar_t shortText[256] = {};
        text(module, shortText, 256);
        std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\ndetails: %ls\n", module->GetState(),
                    level(module), shortText, ModuleResultText(module, &IResultModule::GetResultDescription).c_str(),
                    ModuleResultText(module, &IResultModule::GetResultDetails).c_str());
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"create")
        {
            IModule* another = create();
            references.push_back(another);
            std::printf("refs: %d\nsame: %d\n", module->GetRefCount(), another == module ? 1 : 0);
        }
        else if (command == L"check")
        {
            check(module, channel.empty() ? nullptr : channel.c_str(), static_cast<int>(channel.size()),
                  kDefaultRunFlags);
            printResult();
        }
        else if (command == L"resolve")
        {
            resolve(module, kDefaultRunFlags);
            printResult();
        }
        else if (command == L"channel")
        {
            channel = GetServiceChannelName().GetString();
        }
        else if (command == L"untick" && i + 1 < argc)
        {
            CCheckDetails saved;
            (void)saved.Load(L"Regscrub");
            saved.SetActive(false, std::wcstol(argv[++i], nullptr, 10), -1, false);
            saved.Save(L"Regscrub");
        }
        else if (command == L"cut")
        {
            // Just before the last entry's tick, where a cut-off write leaves that entry looking ticked.
            const std::wstring path =
                ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath")).GetString() +
                std::wstring(L"checkdetails\\Regscrub.result");
            std::string bytes;
            if (FILE* file = _wfopen(path.c_str(), L"rb"))
            {
                char block[4096];
                for (size_t read; (read = std::fread(block, 1, sizeof(block), file)) > 0;)
                    bytes.append(block, read);
                std::fclose(file);
            }
            const size_t tick = bytes.rfind("<act>");
            std::error_code error;
            if (tick != std::string::npos)
                std::filesystem::resize_file(path, tick, error);
            std::printf("cut: %d\n", tick != std::string::npos && !error ? 1 : 0);
        }
        else if (command == L"destroy" && !references.empty())
        {
            destroy(references.back());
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
        destroy(references.back());
        references.pop_back();
    }
    LoggerSetHost(nullptr);
    (void)UnbindLogger();
    std::fflush(stdout);
    return 0;
}
