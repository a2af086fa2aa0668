// The host of the uninstall manager's test copy in a fixture installation,
// beside Softrefresh.dll when the test placed one: drives both through their
// entry points, one command after the other, and prints what it sees.
//
//   appremover_host sr-create ar-create bind sr-destroy sp check ar-destroy sp
//
//   sr-create    Softrefresh's export 1 (the host's reference)   -> "sr: set|null"
//   sr-destroy   the host's reference released                   -> "sr-destroyed"
//   sp           GetSPInstance                                   -> "sp: null|set"
//   ar-create    Appremover's export 1                           -> "ar-same: 1|0" (as the first), "id: <id>"
//   bind         the database the last object binds              -> "bound: set|null", "shared: 1|0"
//   check        export 12 on the last object, flags 2           -> "state:", "level:", "text:", "description:",
//                "progress-last:" (the last value its progress callback was given, %.3f)
//   resolve      export 14 on the last object                    -> "resolved: <level>"
//   vet:<folder> the leftover guard of the last object's machine -> "vet: <refusal>"
//   ar-destroy   DestroyInstanceOfModule on the last object      -> "ar-destroyed"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kExitNoModule = 3;
constexpr int kWarningFlags = 2;
using GetSPInstance = void*(__stdcall*)();
using BoundDatabase = void*(__stdcall*)(IModule*);
using VetLeftover = void(__stdcall*)(IModule*, const wchar_t*, wchar_t*, int);
constexpr int kRefusalChars = 128;

// The last value a check's progress callback was given.
double g_lastProgress = -1.0;
bool __stdcall RecordProgress(void*, double* percent, const wchar_t*, int)
{
    if (percent != nullptr)
        g_lastProgress = *percent;
    return true;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE appremover = LoadLibraryW(L"modules\\Appremover\\Appremover.dll");
    const ModuleEntryPoints ar(appremover);
    const auto bound = ModuleEntryPoint<BoundDatabase>(appremover, "BoundDatabaseOfModule");
    const auto identifier = ModuleEntryPoint<ModuleEntry::GetText>(appremover, "GetIdentifierOfModule");
    const auto vet = ModuleEntryPoint<VetLeftover>(appremover, "VetLeftoverOfModule");
    const auto progress = ModuleEntryPoint<ModuleEntry::SetProgressCallback>(appremover, "SetProgressCallbackOfModule");
    if (!ar.create || !ar.destroy || !ar.check || !ar.resolve || !ar.level || !ar.text || !bound || !identifier ||
        !vet || !progress)
        return kExitNoModule;
    // Absent in some installations: then the commands on it answer null.
    HMODULE softrefresh = LoadLibraryW(L"modules\\Softrefresh\\Softrefresh.dll");
    const ModuleEntryPoints sr(softrefresh);
    const auto sp = ModuleEntryPoint<GetSPInstance>(softrefresh, "GetSPInstance");

    std::vector<IModule*> objects;
    IModule* softrefreshObject = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"sr-create")
        {
            softrefreshObject = sr.create ? sr.create() : nullptr;
            std::printf("sr: %s\n", softrefreshObject ? "set" : "null");
        }
        else if (command == L"sr-destroy" && softrefreshObject != nullptr)
        {
            sr.destroy(softrefreshObject);
            softrefreshObject = nullptr;
            std::printf("sr-destroyed\n");
        }
        else if (command == L"sp")
        {
            std::printf("sp: %s\n", sp && sp() ? "set" : "null");
        }
        else if (command == L"ar-create")
        {
            IModule* module = ar.create();
            if (module == nullptr)
                return kExitNoModule;
            wchar_t text[64] = {};
            identifier(module, text, 64);
            std::printf("ar-same: %d\nid: %ls\n", !objects.empty() && objects.front() == module ? 1 : 0, text);
            objects.push_back(module);
        }
        else if (command == L"bind" && !objects.empty())
        {
            void* database = bound(objects.back());
            std::printf("bound: %s\nshared: %d\n", database ? "set" : "null",
                        database != nullptr && sp != nullptr && database == sp() ? 1 : 0);
        }
        else if (command == L"check" && !objects.empty())
        {
            IModule* module = objects.back();
            g_lastProgress = -1.0;
            progress(module, RecordProgress, nullptr);
            ar.check(module, nullptr, 0, kWarningFlags);
            progress(module, nullptr, nullptr);
            wchar_t shortText[256] = {};
            ar.text(module, shortText, 256);
            std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\nprogress-last: %.3f\n",
                        module->GetState(), ar.level(module), shortText,
                        ModuleResultText(module, &IResultModule::GetResultDescription).c_str(), g_lastProgress);
        }
        else if (command == L"resolve" && !objects.empty())
        {
            ar.resolve(objects.back(), kDefaultRunFlags);
            std::printf("resolved: %.6f\n", ar.level(objects.back()));
        }
        else if (command.rfind(L"vet:", 0) == 0 && !objects.empty())
        {
            wchar_t refusal[kRefusalChars] = {};
            vet(objects.back(), command.c_str() + 4, refusal, kRefusalChars);
            std::printf("vet: %ls\n", refusal);
        }
        else if (command == L"ar-destroy" && !objects.empty())
        {
            ar.destroy(objects.back());
            objects.pop_back();
            std::printf("ar-destroyed\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
