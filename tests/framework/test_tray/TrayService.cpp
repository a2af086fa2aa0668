#include "tests/framework/test_tray/TrayService.h"

#include "foundation/system/TrustedLibrary.h"
#include "foundation/text/KvString.h"
#include "framework/include/ModuleExports.h"
#include "framework/loading/ModuleIdentifier.h"
#include "framework/module/CheckModule.h"
#include "framework/tray/ModuleRecords.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace
{
constexpr int kTypeRunsInTray = 0x4;
constexpr int kTypeNoRemoteResolve = 0x10;
constexpr double kEnded = 100.0;

// One module DLL and its object, made on the first request that names it.
struct LoadedModule
{
    UniqueLibrary library;
    ModuleEntry::DestroyInstance destroy = nullptr;
    IModule* module = nullptr;
    CCheckModule* checkModule = nullptr;
    std::atomic<bool> running{false};
    std::atomic<double> progress{0.0};
};

std::mutex g_modulesLock;
std::map<std::wstring, std::unique_ptr<LoadedModule>> g_modules;
std::atomic<int> g_runFlags{kDefaultRunFlags};
std::atomic<size_t> g_longDetails{0};

bool __stdcall RecordProgress(void* userData, double* percent, const wchar_t*, int)
{
    static_cast<LoadedModule*>(userData)->progress = *percent;
    return true;
}

LoadedModule* FindOrLoad(const std::wstring& identifier)
{
    const std::wstring relative = ModuleDllRelativePath(identifier);
    if (relative.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TRAY: request for an invalid module identifier refused");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_modulesLock);
    auto found = g_modules.find(identifier);
    if (found != g_modules.end())
        return found->second.get();
    const HMODULE library = LoadTrustedProgramLibrary(KvString(relative.c_str()));
    if (library == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TRAY: module %ls not loaded", identifier.c_str());
        return nullptr;
    }
    auto loaded = std::make_unique<LoadedModule>();
    loaded->library.Reset(library);
    auto create = reinterpret_cast<ModuleEntry::CreateInstance>(
        reinterpret_cast<void*>(GetProcAddress(library, ModuleEntry::kCreateInstanceName)));
    loaded->destroy = reinterpret_cast<ModuleEntry::DestroyInstance>(
        reinterpret_cast<void*>(GetProcAddress(library, ModuleEntry::kDestroyInstanceName)));
    loaded->module = create != nullptr && loaded->destroy != nullptr ? create() : nullptr;
    if (loaded->module == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TRAY: module %ls made no object", identifier.c_str());
        return nullptr;
    }
    // Every module object of the system is a CCheckModule behind its first interface.
    loaded->checkModule = static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(loaded->module));
    loaded->module->AddRef();
    return g_modules.emplace(identifier, std::move(loaded)).first->second.get();
}

std::wstring Text(int (CCheckModule::*getter)(wchar_t*, int, int), CCheckModule* module)
{
    const int length = (module->*getter)(nullptr, 0, kModuleItself);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    (module->*getter)(text.data(), static_cast<int>(text.size()), kModuleItself);
    return text.c_str();
}

ModuleResult RunOperation(LoadedModule& loaded, int requestType)
{
    ModuleResult result;
    CCheckModule* module = loaded.checkModule;
    loaded.progress = 0.0;
    loaded.running = true;
    module->SetProgressCallback(&RecordProgress, &loaded);
    if (requestType == ModuleRequest::kCheck)
        module->ExecuteCheck(nullptr, 0, g_runFlags);
    else
        module->ExecuteResolve(g_runFlags);
    loaded.running = false;
    result.level = module->GetResultLevel(kModuleItself);
    result.resultText = Text(&CCheckModule::GetResultText, module);
    result.resultDescription = Text(&CCheckModule::GetResultDescription, module);
    result.resultDetails = Text(&CCheckModule::GetResultDetails, module);
    for (size_t i = 0; i < g_longDetails; ++i)
        result.resultDetails += static_cast<wchar_t>(L'a' + i % 26);
    result.subResults = Text(&CCheckModule::GetSubResultsAsJSON, module);
    return result;
}

// False: the request is refused (no answer).
bool Serve(const ModuleMessage& message, ModuleResult& result)
{
    LoadedModule* loaded = FindOrLoad(message.identifier);
    if (loaded == nullptr)
        return false;
    const int type = loaded->module->GetModuleType();
    switch (message.requestType)
    {
    case ModuleRequest::kCheck:
        if ((type & kTypeRunsInTray) == 0)
            return false;
        result = RunOperation(*loaded, message.requestType);
        return true;
    case ModuleRequest::kResolve:
        if ((type & kTypeRunsInTray) == 0 || (type & kTypeNoRemoteResolve) != 0)
            return false;
        result = RunOperation(*loaded, message.requestType);
        return true;
    case ModuleRequest::kProgress:
        result.level = loaded->running ? loaded->progress.load() : kEnded;
        return true;
    case ModuleRequest::kCancel:
        if ((type & kTypeRunsInTray) == 0)
            return false;
        loaded->checkModule->Cancel(true);
        result.level = kEnded;
        return true;
    default:
        return false;
    }
}

std::wstring FromUtf8(const void* bytes, uint32_t size)
{
    if (size == 0)
        return {};
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(bytes),
                                          static_cast<int>(size), nullptr, 0);
    if (chars <= 0)
        return {};
    std::wstring text(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(bytes), static_cast<int>(size),
                        text.data(), chars);
    return text;
}

void Answer(const void* bytes, size_t size, void* reply, uint32_t* replyBytes)
{
    if (size > *replyBytes)
    {
        *replyBytes = 0;
        return;
    }
    memcpy(reply, bytes, size);
    *replyBytes = static_cast<uint32_t>(size);
}
} // namespace

namespace TrayService
{
void SetRunFlags(int flags)
{
    g_runFlags = flags;
}

void SetLongDetails(size_t characters)
{
    g_longDetails = characters;
}

void __stdcall HandleModuleRequest(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes, void*)
{
    try
    {
        const std::wstring text = FromUtf8(request, requestBytes);
        const ModuleMessage message = ReadModuleMessage(text);
        ModuleResult result;
        if (text.empty() || !Serve(message, result))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"TRAY: request refused (%u bytes)", requestBytes);
            *replyBytes = 0;
            return;
        }
        result.request = message;
        const std::wstring answer = WriteModuleResult(result);
        Answer(answer.data(), answer.size() * sizeof(wchar_t), reply, replyBytes);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TRAY: request failed");
        *replyBytes = 0;
    }
}

void ReleaseModules()
{
    std::lock_guard<std::mutex> lock(g_modulesLock);
    for (auto& [identifier, loaded] : g_modules)
    {
        loaded->module->Release();
        loaded->destroy(loaded->module);
        loaded->library.Reset();
    }
    g_modules.clear();
}

void __stdcall HandleWireCommand(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes, void*)
{
    const std::string command(static_cast<const char*>(request), requestBytes);
    if (command.rfind("echo:", 0) == 0)
    {
        Answer(command.data() + 5, command.size() - 5, reply, replyBytes);
    }
    else if (command.rfind("sleep:", 0) == 0)
    {
        Sleep(static_cast<DWORD>(std::strtoul(command.c_str() + 6, nullptr, 10)));
        Answer("slept", 5, reply, replyBytes);
    }
    else if (command.rfind("big:", 0) == 0)
    {
        std::string big(std::strtoul(command.c_str() + 4, nullptr, 10), '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>('a' + i % 26);
        Answer(big.data(), big.size(), reply, replyBytes);
    }
    else
    {
        *replyBytes = 0;
    }
}
} // namespace TrayService
