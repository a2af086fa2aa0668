#include "tests/fuzz/IpcFuzz.h"

#include "foundation/system/TrustedLibrary.h"
#include "outside/wirecall/include/Wirecall.h"
#include "outside/wirecall/src/Frames.h"
#include "outside/wirecall/src/PeerPolicy.h"
#include "outside/wirecall/src/PipeIo.h"
#include "platform/Handles.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace fuzz::ipc
{
namespace
{
namespace fs = std::filesystem;

constexpr wchar_t kHomeVariable[] = L"ALTIVO_FUZZ_HOME";
constexpr wchar_t kTrayName[] = L"Vidararid.exe";
constexpr wchar_t kTraceLibrary[] = L"RizoduvavUruziva32.dll";
constexpr wchar_t kIpcLibrary[] = L"modules\\common\\Wirecall32.dll";
constexpr wchar_t kChannel[] = L"localhost";
constexpr DWORD kPathChars = 32768;
// A round trip checks both peers' images, which takes seconds on a loaded
// machine: only a server that stops answering may run out of these, and the
// harness's watchdog is the bound of the two together.
constexpr int32_t kRawStepMs = static_cast<int32_t>(TestSupport::kHangGuardMs);
constexpr int32_t kGoodRequestMs = static_cast<int32_t>(TestSupport::kHangGuardMs);
constexpr DWORD kBusyRetryMs = 10;
// One in so many frames is closed part-way instead of awaiting its answer.
constexpr size_t kCutOdds = 4;
// Bodies from none to one larger than the pipe's 64 KB buffer, which then moves in pieces.
constexpr size_t kPatternBytes[] = {0, 8, 4096, 70000};

fs::path OwnImage()
{
    std::vector<wchar_t> path(kPathChars);
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), kPathChars);
    std::vector<wchar_t> longPath(kPathChars);
    const DWORD longSize = GetLongPathNameW(path.data(), longPath.data(), kPathChars);
    // The library compares long paths; a short temporary folder would not match.
    return longSize == 0 || longSize >= kPathChars ? fs::path(std::wstring(path.data(), size))
                                                   : fs::path(std::wstring(longPath.data(), longSize));
}

std::string Frame(uint32_t magic, uint32_t bytes, const std::string& body)
{
    const RequestHeader header = {magic, bytes};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + body;
}

std::string Pattern(size_t bytes)
{
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

void __stdcall Echo(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes, void*)
{
    const uint32_t bytes = std::min(requestBytes, *replyBytes);
    if (bytes > 0)
        std::memcpy(reply, request, bytes);
    *replyBytes = bytes;
}

struct Channel
{
    UniqueLibrary library;
    WirecallEntry::DestroyServer destroyServer = nullptr;
    WirecallEntry::DestroyClient destroyClient = nullptr;
    IWirecallServer* server = nullptr;
    IWirecallClient* client = nullptr;
    std::wstring pipeName;

    ~Channel()
    {
        // Before the library goes: both run code of it.
        if (client != nullptr)
            destroyClient(client);
        if (server != nullptr)
            destroyServer(server);
    }
};
std::unique_ptr<Channel> g_channel;

template <typename T> T Entry(HMODULE library, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// What the server owes a frame sent whole: an answer, a refusal, or nothing
// yet (it still waits for the rest of the frame).
enum class Due
{
    Answer,
    Refusal,
    Nothing,
};

Due DueFor(const std::string& frame)
{
    if (frame.size() < sizeof(RequestHeader))
        return Due::Nothing;
    RequestHeader header = {};
    std::memcpy(&header, frame.data(), sizeof header);
    if (header.magic != Wirecall::kRequestMagic || header.bytes > Wirecall::kMaxRequestBytes)
        return Due::Refusal;
    return frame.size() - sizeof header < header.bytes ? Due::Nothing : Due::Answer;
}

WirecallIo::Handle OpenRaw(const std::wstring& pipeName, const WirecallIo::Deadline& deadline)
{
    for (;;)
    {
        // As the library's client opens it, so the server sees the same kind of peer.
        WirecallIo::Handle pipe = WirecallIo::Own(
            CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        // Busy only between a client's arrival and the next instance.
        if (pipe || GetLastError() != ERROR_PIPE_BUSY || deadline.Passed())
            return pipe;
        Sleep(kBusyRetryMs);
    }
}

// The answer or refusal due to the whole frame, checked against the frame.
std::string TakeReply(HANDLE pipe, const std::string& frame, Due due, const WirecallIo::Deadline& deadline)
{
    const std::string what = due == Due::Answer ? "answer" : "refusal";
    DWORD error = 0;
    ReplyHeader reply = {};
    if (WirecallIo::ReadAll(pipe, &reply, sizeof reply, deadline, nullptr, &error) != WirecallIo::IoResult::Done)
        return "no " + what + " to a whole frame of " + std::to_string(frame.size()) + " bytes (" +
               std::to_string(error) + ")";
    const uint32_t status = due == Due::Answer ? Wirecall::kStatusAnswered : Wirecall::kStatusRefused;
    RequestHeader request = {};
    std::memcpy(&request, frame.data(), sizeof request);
    const uint32_t bytes = due == Due::Answer ? request.bytes : 0;
    if (reply.magic != Wirecall::kReplyMagic || reply.status != status || reply.bytes != bytes)
        return "wrong " + what + " header (status " + std::to_string(reply.status) + ", " +
               std::to_string(reply.bytes) + " bytes)";
    std::string answer(bytes, '\0');
    if (bytes > 0 &&
        WirecallIo::ReadAll(pipe, answer.data(), bytes, deadline, nullptr, &error) != WirecallIo::IoResult::Done)
        return "the answer's bytes did not all come (" + std::to_string(error) + ")";
    if (answer.compare(0, std::string::npos, frame, sizeof request, bytes) != 0)
        return "the answer is not the request's bytes";
    return {};
}

std::string SendRaw(const std::string& frame, Random& random)
{
    const WirecallIo::Deadline deadline(kRawStepMs);
    const WirecallIo::Handle pipe = OpenRaw(g_channel->pipeName, deadline);
    if (!pipe)
        return "the channel could not be opened (" + std::to_string(GetLastError()) + ")";
    const bool cut = random.OneIn(kCutOdds);
    const size_t sent = cut ? random.Below(frame.size() + 1) : frame.size();
    const Due due = cut ? Due::Nothing : DueFor(frame);
    // Written beside the reading: bytes past the frame may still be on their
    // way when the answer comes, and a large answer waits to be read.
    std::thread writer([&pipe, &frame, sent, &deadline]() {
        DWORD error = 0;
        if (sent > 0)
            (void)WirecallIo::WriteAll(pipe.Get(), frame.data(), static_cast<DWORD>(sent), deadline, nullptr, &error);
    });
    const std::string problem = due == Due::Nothing ? std::string() : TakeReply(pipe.Get(), frame, due, deadline);
    writer.join();
    return problem;
}

std::string AskGood(Random& random, int32_t timeoutMs = kGoodRequestMs)
{
    const std::string request = "good " + std::to_string(random.Next());
    std::string reply(request.size() + 1, '\0');
    uint32_t replyBytes = static_cast<uint32_t>(reply.size());
    if (!g_channel->client->Send(kChannel, request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                                 &replyBytes, timeoutMs))
        return "a good request after it failed (" + std::to_string(GetLastError()) + ")";
    reply.resize(replyBytes);
    return reply == request ? std::string() : "a good request after it had a wrong answer";
}
} // namespace

fs::path HomeFolder()
{
    std::vector<wchar_t> home(kPathChars);
    const DWORD size = GetEnvironmentVariableW(kHomeVariable, home.data(), kPathChars);
    if (size > 0 && size < kPathChars)
        return fs::path(std::wstring(home.data(), size));
    return OwnImage().parent_path();
}

bool InInstallation()
{
    return GetEnvironmentVariableW(kHomeVariable, nullptr, 0) > 0;
}

int RunInInstallation()
{
    const fs::path home = HomeFolder();
    const fs::path root = fs::temp_directory_path() / (L"altivo-fuzz-ipc-" + std::to_wstring(GetCurrentProcessId()));
    std::error_code error;
    fs::create_directories(root / L"modules" / L"common", error);
    const fs::copy_options replace = fs::copy_options::overwrite_existing;
    fs::copy_file(OwnImage(), root / kTrayName, replace, error);
    if (!error)
        fs::copy_file(home / kTraceLibrary, root / kTraceLibrary, replace, error);
    if (!error)
        fs::copy_file(home / kIpcLibrary, root / kIpcLibrary, replace, error);
    if (error)
    {
        std::printf("FAIL ipc: the installation could not be made (%s)\n", error.message().c_str());
        fs::remove_all(root, error);
        return 1;
    }
    // The refusals' trace lines stay in the installation, not in the prefix's log.
    std::ofstream(root / L"install.cfg", std::ios::binary)
        << "[install]\r\nUserContentPath=" << (root / L"user").string() << "\r\n";

    SetEnvironmentVariableW(kHomeVariable, home.c_str());
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    DWORD code = 1;
    // Started in the installation: the folder this run was started in may be one Wine cannot name.
    if (TestSupport::StartProcess((root / kTrayName).c_str(), commandLine.data(), true, 0, root.c_str(), &startup,
                                  &started))
    {
        const UniqueHandle process(started.hProcess);
        const UniqueHandle thread(started.hThread);
        // The copy has the harness's watchdog; it ends itself on a stuck input.
        WaitForSingleObject(process.Get(), INFINITE);
        GetExitCodeProcess(process.Get(), &code);
    }
    else
    {
        std::printf("FAIL ipc: the copy in the installation did not start (%lu)\n", GetLastError());
    }
    fs::remove_all(root, error);
    return static_cast<int>(code);
}

std::vector<std::string> Samples()
{
    std::vector<std::string> samples;
    for (const size_t bytes : kPatternBytes)
        samples.push_back(Frame(Wirecall::kRequestMagic, static_cast<uint32_t>(bytes), Pattern(bytes)));
    return samples;
}

std::vector<std::string> Tokens()
{
    const auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    return {word(Wirecall::kRequestMagic),         word(Wirecall::kReplyMagic),
            word(Wirecall::kMaxRequestBytes),      word(Wirecall::kMaxRequestBytes + 1),
            Frame(Wirecall::kRequestMagic, 0, {}), Frame(Wirecall::kRequestMagic, 4, "echo")};
}

size_t MaxInputBytes()
{
    return sizeof(RequestHeader) + Wirecall::kMaxRequestBytes + 64 * 1024;
}

std::string Start()
{
    auto channel = std::make_unique<Channel>();
    channel->library = UniqueLibrary(LoadTrustedProgramLibrary(KvString(kIpcLibrary)));
    const HMODULE library = channel->library.Get();
    if (library == nullptr)
        return "the IPC library did not load";
    const auto createServer = Entry<WirecallEntry::CreateServer>(library, WirecallEntry::kCreateServerName);
    const auto createClient = Entry<WirecallEntry::CreateClient>(library, WirecallEntry::kCreateClientName);
    channel->destroyServer = Entry<WirecallEntry::DestroyServer>(library, WirecallEntry::kDestroyServerName);
    channel->destroyClient = Entry<WirecallEntry::DestroyClient>(library, WirecallEntry::kDestroyClientName);
    if (!createServer || !createClient || !channel->destroyServer || !channel->destroyClient)
        return "the IPC library lacks an entry point";
    channel->server = createServer();
    channel->client = createClient();
    if (channel->server == nullptr || channel->client == nullptr)
        return "the IPC library made no server or client";
    if (!channel->server->Listen(kChannel, &Echo, nullptr))
        return "the channel did not open";
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    channel->pipeName = WirecallPeer::PipeName(OwnImage().parent_path().wstring(), session);
    g_channel = std::move(channel);
    // The first exchange pays for the server's first connection and worker start, which can
    // take seconds on a loaded machine: it happens here, outside the time limit of an input.
    Random warmUp(0);
    if (const std::string problem = AskGood(warmUp); !problem.empty())
        return "the channel did not answer its first request: " + problem;
    return {};
}

std::string Exchange(const std::string& frame, Random& random)
{
    std::string problem = SendRaw(frame, random);
    return problem.empty() ? AskGood(random) : problem;
}

void Stop()
{
    g_channel.reset();
}
} // namespace fuzz::ipc
