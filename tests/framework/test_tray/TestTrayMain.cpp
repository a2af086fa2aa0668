// The requester and the module host of the remote-road tests, copied into a
// fixture installation under their names; as Vidararid.exe it is the small
// server of the IPC library's wire tests (the client's peer check asks for
// that name).
//
//   wire                              serve the IPC tests' wire commands until ended
//   record                            serve until ended, keeping each request in requests.txt
//   send <timeout ms> <capacity> <request>...   send each request from its own thread
//                                     at once; one line per answer, in the order they come
//   raw <magic> <claimed bytes> <sent bytes>   a hand-made request frame; prints the answer's status
//   host <flags> <cancel at %>        check the sample module through its exports on the
//                                     configured channel and print the outcome
#include "foundation/paths/InstallConfig.h"
#include "foundation/system/TrustedLibrary.h"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/wirecall/include/Wirecall.h"
#include "outside/wirecall/src/PeerPolicy.h"
#include "platform/Handles.h"
#include "tests/framework/test_tray/TrayService.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const wchar_t* kIpcLibrary = L"modules\\common\\Wirecall32.dll";
constexpr const wchar_t* kSampleModule = L"modules\\Sample\\Sample.dll";
// Written in the working folder once the channel is open.
constexpr const wchar_t* kReadyFile = L"tray-ready.txt";
constexpr int kExitUsage = 2;
constexpr int kExitNoLibrary = 3;
constexpr int kExitNoChannel = 4;

struct Library
{
    explicit Library(HMODULE loaded) : module(loaded) {}
    template <typename T> T Get(const char* name) const
    {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module.Get(), name)));
    }
    UniqueLibrary module;
};

int Serve(WirecallHandler handler)
{
    Library ipc{LoadTrustedProgramLibrary(KvString(kIpcLibrary))};
    auto create = ipc.Get<WirecallEntry::CreateServer>("CreateServerInstance");
    auto destroy = ipc.Get<WirecallEntry::DestroyServer>("DestroyServerInstance");
    IWirecallServer* server = create != nullptr ? create() : nullptr;
    if (server == nullptr)
        return kExitNoLibrary;
    if (!server->Listen(GetServiceChannelName().GetString(), handler, nullptr))
    {
        destroy(server);
        return kExitNoChannel;
    }
    // Told through a file of its own, never through an inherited output: a Wine
    // service this process starts would inherit that and keep it open for good.
    if (const UniqueFileHandle ready(
            CreateFileW(kReadyFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
        ready)
    {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "listening %lu\n", GetCurrentProcessId());
        DWORD written = 0;
        WriteFile(ready.Get(), line, static_cast<DWORD>(length), &written, nullptr);
    }
    // Ended by the test (or the last module object of the process that started it).
    Sleep(INFINITE);
    return 0;
}

int Send(int timeoutMs, uint32_t capacity, const std::vector<std::wstring>& requests)
{
    Library ipc{LoadTrustedProgramLibrary(KvString(kIpcLibrary))};
    auto create = ipc.Get<WirecallEntry::CreateClient>("CreateClientInstance");
    auto destroy = ipc.Get<WirecallEntry::DestroyClient>("DestroyClientInstance");
    IWirecallClient* client = create != nullptr ? create() : nullptr;
    if (client == nullptr)
        return kExitNoLibrary;
    const std::wstring channel = GetServiceChannelName().GetString();
    std::mutex printLock;
    std::vector<std::thread> threads;
    for (const std::wstring& request : requests)
    {
        threads.emplace_back([&, request = Ascii(request)]() {
            std::vector<char> reply(capacity);
            uint32_t size = capacity;
            bool ok = client->Send(channel.c_str(), request.data(), static_cast<uint32_t>(request.size()),
                                   capacity == 0 ? nullptr : reply.data(), &size, timeoutMs);
            DWORD error = ok ? 0 : GetLastError();
            bool taken = false;
            if (!ok && error == ERROR_MORE_DATA)
            {
                reply.resize(size);
                ok = client->TakePendingReply(reply.data(), &size);
                taken = true;
            }
            std::lock_guard<std::mutex> lock(printLock);
            if (!ok)
            {
                std::printf("%s: fail %lu\n", request.c_str(), error);
                return;
            }
            const std::string answer(reply.data(), capacity == 0 && !taken ? 0 : size);
            // Long answers are summarised: their size and whether every byte follows the pattern.
            bool pattern = true;
            for (size_t i = 0; i < answer.size(); ++i)
                pattern = pattern && answer[i] == static_cast<char>('a' + i % 26);
            if (answer.size() > 64)
                std::printf("%s: ok %u%s pattern=%d\n", request.c_str(), size, taken ? " taken" : "", pattern);
            else
                std::printf("%s: ok %u '%s'\n", request.c_str(), size, answer.c_str());
            std::fflush(stdout);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    destroy(client);
    return 0;
}

// The wire's frames, written by hand so that broken ones can be sent.
int Raw(uint32_t magic, uint32_t claimed, uint32_t sent)
{
    std::vector<wchar_t> path(MAX_PATH * 4);
    GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::vector<wchar_t> longPath(path.size());
    GetLongPathNameW(path.data(), longPath.data(), static_cast<DWORD>(longPath.size()));
    std::wstring folder = longPath.data();
    folder.resize(folder.find_last_of(L'\\'));
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring pipeName = WirecallPeer::PipeName(folder, session);
    const UniqueFileHandle pipe(
        CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe)
    {
        std::printf("raw: no channel %lu\n", GetLastError());
        return 0;
    }
    std::vector<char> frame(8 + sent, 'x');
    memcpy(frame.data(), &magic, 4);
    memcpy(frame.data() + 4, &claimed, 4);
    DWORD done = 0;
    WriteFile(pipe.Get(), frame.data(), static_cast<DWORD>(frame.size()), &done, nullptr);
    uint32_t reply[3] = {};
    DWORD got = 0;
    if (ReadFile(pipe.Get(), reply, sizeof reply, &got, nullptr) && got == sizeof reply)
        std::printf("raw: status %u\n", reply[1]);
    else
        std::printf("raw: closed\n");
    return 0;
}

struct HostProgress
{
    double cancelAt = 0.0;
    std::wstring seen;
};

bool __stdcall OnProgress(void* userData, double* percent, const wchar_t*, int)
{
    auto* progress = static_cast<HostProgress*>(userData);
    progress->seen += std::to_wstring(static_cast<int>(*percent)) + L" ";
    return progress->cancelAt <= 0.0 || *percent < progress->cancelAt;
}

std::wstring ModuleText(ModuleEntry::GetText getter, IModule* module)
{
    std::vector<wchar_t> text(4096, L'\0');
    getter(module, text.data(), static_cast<int>(text.size()));
    return text.data();
}

int Host(int flags, double cancelAt)
{
    Library sample{LoadTrustedProgramLibrary(KvString(kSampleModule))};
    auto create = sample.Get<ModuleEntry::CreateInstance>("CreateInstanceOfModule");
    auto destroy = sample.Get<ModuleEntry::DestroyInstance>("DestroyInstanceOfModule");
    auto setCallback = sample.Get<ModuleEntry::SetProgressCallback>("SetProgressCallbackOfModule");
    auto check = sample.Get<ModuleEntry::ExecuteCheck>("ExecuteCheckOfModule");
    auto level = sample.Get<ModuleEntry::GetResultLevel>("GetResultLevelOfModule");
    auto text = sample.Get<ModuleEntry::GetText>("GetResultTextOfModule");
    auto startedTray = sample.Get<DWORD(__stdcall*)()>("GetStartedTrayOfSample");
    IModule* module = create != nullptr ? create() : nullptr;
    if (module == nullptr || !destroy || !setCallback || !check || !level || !text || !startedTray)
        return kExitNoLibrary;
    HostProgress progress{cancelAt, {}};
    setCallback(module, &OnProgress, &progress);
    const std::wstring channel = GetServiceChannelName().GetString();
    check(module, channel.c_str(), static_cast<int>(channel.size()), flags);
    // Module objects come from CCheckModule, whose first base is IUndoResolveModule.
    auto* result = static_cast<IUndoResolveModule*>(module);
    // Details of any length arrive whole: their length, and whether the added letters follow their pattern.
    const int detailsSize = result->GetResultDetails(nullptr, 0, kModuleItself);
    std::wstring details(static_cast<size_t>(detailsSize > 0 ? detailsSize : 1), L'\0');
    result->GetResultDetails(details.data(), static_cast<int>(details.size()), kModuleItself);
    details.resize(details.size() - 1);
    const size_t added = details.find(L')') == std::wstring::npos ? details.size() : details.find(L')') + 1;
    bool pattern = true;
    for (size_t i = added; i < details.size(); ++i)
        pattern = pattern && details[i] == static_cast<wchar_t>(L'a' + (i - added) % 26);
    std::printf("state=%d level=%g text='%s' details='%s' added=%zu pattern=%d host=%lu startedTray=%lu progress=%s\n",
                module->GetState(), level(module), Ascii(ModuleText(text, module)).c_str(),
                Ascii(details.substr(0, added)).c_str(), details.size() - added, pattern, GetCurrentProcessId(),
                startedTray(), Ascii(progress.seen).c_str());
    std::fflush(stdout);
    destroy(module);
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (!SetSafeDllSearchPath())
        CrashHandlerTraceW(TraceLevel::kError, L"TRAY: the library search path stays as it is");
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"wire")
        return Serve(&TrayService::HandleWireCommand);
    if (mode == L"record")
        return Serve(&TrayService::RecordRequest);
    if (mode == L"send" && argc > 4)
        return Send(std::wcstol(argv[2], nullptr, 10), static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10)),
                    std::vector<std::wstring>(argv + 4, argv + argc));
    if (mode == L"raw" && argc > 4)
        return Raw(static_cast<uint32_t>(std::wcstoul(argv[2], nullptr, 16)),
                   static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10)),
                   static_cast<uint32_t>(std::wcstoul(argv[4], nullptr, 10)));
    if (mode == L"host" && argc > 3)
        return Host(std::wcstol(argv[2], nullptr, 10), std::wcstod(argv[3], nullptr));
    return kExitUsage;
}
