// A keep-alive round trip through the tray program against a raw named-pipe
// ping of the same bytes (connect, write, read, close), measured in the same
// run. Prints both times and their ratio.
//
// Run from the build's bin folder, it lays out a throw-away installation in the
// temporary folder (the tray, the IPC library, the trace log library, the
// sample module and a copy of itself), starts the tray there, and runs its copy
// as the client: the tray answers only programs of its own installation. The
// tray is ended and the folder removed at the end.
//
//   tray-ipc_bench.exe            lay out, start, measure, clean up
//   tray-ipc_bench.exe measure    (in the installation) the measurement itself
#include "bench/common/Comparison.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/system/TrustedLibrary.h"
#include "framework/tray/ModuleRecords.h"
#include "framework/tray/TrayRequest.h"
#include "outside/wirecall/include/Wirecall.h"
#include "platform/Handles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Each round sends 30 trips to either side, so a run makes 10 * 30 = 300 trips through the tray
// and as many raw pings.
constexpr int kRounds = 10;
constexpr int kTripsPerRound = 30;
// Used twice: the longest wait for the tray's ready line, and the longest wait for its process to
// be gone after it is terminated.
constexpr DWORD kStartLimitMs = 30000;
constexpr DWORD kPipeBufferBytes = 64 * 1024;
constexpr const wchar_t* kSelfCopy = L"TrayIpcBench.exe";
constexpr const wchar_t* kRawPipe = L"\\\\.\\pipe\\tray-ipc-bench-raw";
// ReadyIn looks for this text in the trace log; the tray counts as started only once it is there.
constexpr const char* kReadyLine = "Tray ### On Create MainFrame done";
constexpr double kGoal = 1.5;

using bench::Milliseconds;

LARGE_INTEGER Now()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now;
}

// The buffer has room for the longest path Windows allows, and the resize cuts it to the length
// the call returns.
fs::path OwnPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// A byte-mode pipe may hand over fewer bytes than asked for, so the read repeats at the growing
// offset until size bytes are in. A failed read or one of zero bytes ends it with false; a size of
// 0 succeeds without touching the pipe.
bool ReadAll(HANDLE pipe, void* data, DWORD size)
{
    auto* bytes = static_cast<char*>(data);
    for (DWORD done = 0; done < size;)
    {
        DWORD read = 0;
        if (!ReadFile(pipe, bytes + done, size - done, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    return true;
}

// One call is enough on a blocking pipe; a short count is treated as a failure.
bool WriteAll(HANDLE pipe, const void* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(pipe, data, size, &written, nullptr) && written == size;
}

// The raw side: one connection at a time, the request read whole, the answer
// written, then the client's close awaited, as the IPC library does.
void ServeRaw(const std::string& answer, int connections)
{
    // The thread ends by itself after this many connections, so the count has to match the number
    // of pings Measure makes.
    for (int i = 0; i < connections; ++i)
    {
        // A new pipe is created for each connection, with one instance at most. Between two
        // connections the name may be missing or busy for a moment, which the retry loop in
        // RawPing bridges.
        const UniqueFileHandle pipe(CreateNamedPipeW(kRawPipe, PIPE_ACCESS_DUPLEX,
                                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                                                     kPipeBufferBytes, kPipeBufferBytes, 0, nullptr));
        if (!pipe)
            return;
        // A client may connect between the creation of the pipe and this call. The call then fails
        // with ERROR_PIPE_CONNECTED, though the connection is good and can be served.
        if (!ConnectNamedPipe(pipe.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        uint32_t header[2] = {};
        std::vector<char> request;
        if (ReadAll(pipe.Get(), header, sizeof header))
        {
            // The second header word is the byte count of the request body, as RawPing writes it.
            request.resize(header[1]);
            if (ReadAll(pipe.Get(), request.data(), header[1]))
            {
                // The third word announces the answer's length, which RawPing compares with the
                // length it expects before it reads the body.
                const uint32_t reply[3] = {Wirecall::kReplyMagic, Wirecall::kStatusAnswered,
                                           static_cast<uint32_t>(answer.size())};
                WriteAll(pipe.Get(), reply, sizeof reply);
                WriteAll(pipe.Get(), answer.data(), static_cast<DWORD>(answer.size()));
                char drain[64];
                DWORD read = 0;
                // The loop ends when the client closes its end and the read fails. Disconnecting
                // earlier would discard whatever part of the answer the client has not read yet.
                while (ReadFile(pipe.Get(), drain, sizeof drain, &read, nullptr) && read > 0)
                {
                }
            }
        }
        DisconnectNamedPipe(pipe.Get());
    }
}

// Makes one whole connection to ServeRaw: connect, header and request out, reply header and answer
// in, and the close when the handle leaves scope. True means that an answer of exactly answerBytes
// arrived.
bool RawPing(const std::string& request, size_t answerBytes)
{
    UniqueFileHandle pipe;
    for (int tries = 0; tries < 200 && !pipe; ++tries)
    {
        // Opening fails while the server is between two instances or still busy with the last
        // client. WaitNamedPipeW then waits up to 100 ms for a free instance, but returns at once
        // if no pipe of that name exists, hence the repeated tries.
        pipe.Reset(CreateFileW(kRawPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!pipe)
            WaitNamedPipeW(kRawPipe, 100);
    }
    if (!pipe)
        return false;
    const uint32_t header[2] = {Wirecall::kRequestMagic, static_cast<uint32_t>(request.size())};
    if (!WriteAll(pipe.Get(), header, sizeof header) ||
        !WriteAll(pipe.Get(), request.data(), static_cast<DWORD>(request.size())))
        return false;
    uint32_t reply[3] = {};
    std::vector<char> answer(answerBytes);
    // The length is checked before the body is read, because the buffer holds exactly answerBytes.
    return ReadAll(pipe.Get(), reply, sizeof reply) && reply[2] == answerBytes &&
           ReadAll(pipe.Get(), answer.data(), static_cast<DWORD>(answerBytes));
}

// Runs in the copy inside the installation, with the tray already up. It returns 0 only if a
// client could be made, the first trip was answered and no later trip on either side failed.
int Measure()
{
    // Held for the whole function, since the client's code lives in this library and destroy is
    // called through it too.
    const UniqueLibrary ipc(LoadTrustedProgramLibrary(KvString(L"modules\\common\\Wirecall32.dll")));
    const auto create = reinterpret_cast<WirecallEntry::CreateClient>(
        reinterpret_cast<void*>(GetProcAddress(ipc.Get(), WirecallEntry::kCreateClientName)));
    const auto destroy = reinterpret_cast<WirecallEntry::DestroyClient>(
        reinterpret_cast<void*>(GetProcAddress(ipc.Get(), WirecallEntry::kDestroyClientName)));
    IWirecallClient* client = create != nullptr ? create() : nullptr;
    if (client == nullptr)
    {
        std::printf("tray-ipc: no IPC client\n");
        return 1;
    }
    ModuleMessage keepAlive;
    keepAlive.requestType = ModuleRequest::kProgress;
    keepAlive.identifier = L"Sample";
    // Encoded once, so that both sides send the very same bytes and no encoding time enters the
    // trips.
    const std::string request = TrayRequest::EncodeRequest(keepAlive);
    const std::wstring channel = GetServiceChannelName().GetString();
    std::vector<wchar_t> reply(TrayRequest::kReplyChars);

    // One trip first: the tray's answer is the raw side's answer, byte for byte.
    uint32_t replyBytes = static_cast<uint32_t>(reply.size() * sizeof(wchar_t));
    // The buffer is made of wchar_t but its size is passed in bytes. The size goes in as the room
    // available and comes back as the length of the answer.
    if (!client->Send(channel.c_str(), request.data(), static_cast<uint32_t>(request.size()), reply.data(), &replyBytes,
                      10000) ||
        replyBytes == 0)
    {
        std::printf("tray-ipc: the tray did not answer (%lu)\n", GetLastError());
        destroy(client);
        return 1;
    }
    // Copied out because the later trips write into the same reply buffer.
    const std::string answer(reinterpret_cast<const char*>(reply.data()), replyBytes);

    // Started only now because the server needs the tray's answer; the thread works on its own
    // copy of it.
    std::thread raw(ServeRaw, answer, kRounds * kTripsPerRound);
    // Milliseconds per trip, one value a round.
    bench::Comparison comparison{"tray-ipc", {}, {}, kGoal, bench::Pick::kMean};
    int failures = 0;
    double slowest = 0.0;
    // Interleaved rounds, so that neither side gets the quieter moments of the machine.
    for (int round = 0; round < kRounds; ++round)
    {
        LARGE_INTEGER start = Now();
        for (int trip = 0; trip < kTripsPerRound; ++trip)
        {
            // Set again before each trip, since the previous Send left the length of its answer
            // here.
            uint32_t size = static_cast<uint32_t>(reply.size() * sizeof(wchar_t));
            const LARGE_INTEGER tripStart = Now();
            const bool sent = client->Send(channel.c_str(), request.data(), static_cast<uint32_t>(request.size()),
                                           reply.data(), &size, 10000);
            // Read straight after Send, before another call can change the thread's last error.
            const DWORD error = sent ? 0 : GetLastError();
            slowest = std::max(slowest, Milliseconds(tripStart, Now()));
            // A trip is good when Send succeeds and the answer is as long as the first one.
            if (!sent || size != answer.size())
            {
                // All failures are counted, but only the first three are printed, so a dead tray
                // does not flood the output.
                if (++failures <= 3)
                    std::printf("tray-ipc: a trip failed (%lu, %u bytes)\n", error, size);
            }
        }
        // The round's whole time is shared out over its trips: 30 trips in 15 ms give 0.5 ms.
        comparison.ours.push_back(Milliseconds(start, Now()) / kTripsPerRound);
        // The clock starts afresh, so the raw pings do not carry the time of the tray's trips.
        start = Now();
        for (int trip = 0; trip < kTripsPerRound; ++trip)
            if (!RawPing(request, answer.size()))
                ++failures;
        comparison.raw.push_back(Milliseconds(start, Now()) / kTripsPerRound);
    }
    raw.join();
    destroy(client);
    const int trips = kRounds * kTripsPerRound;
    std::printf("tray-ipc: %d keep-alive round trips of %zu request and %zu answer bytes, per trip through the tray "
                "against a raw named-pipe ping; the slowest trip through the tray took %.3f ms\n",
                trips, request.size(), answer.size(), slowest);
    bench::Report(comparison);
    if (failures != 0)
        std::printf("tray-ipc: %d trips failed\n", failures);
    // The exit code reflects failed trips alone; the measured ratio does not change it.
    return failures == 0 ? 0 : 1;
}

// Reads the whole log again on each call. A log that does not exist yet reads as empty text and so
// gives false.
bool ReadyIn(const fs::path& trace)
{
    std::ifstream in(trace, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(kReadyLine) != std::string::npos;
}

// Returns the exit code of the measuring copy, or 1 if the tray or the copy could not be started
// or the tray never became ready.
int LayOutAndRun()
{
    const fs::path bin = OwnPath().parent_path();
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs at the same time apart; a folder left by an earlier process with
    // the same id is cleared before use.
    const fs::path root = fs::path(temp) / (L"tray-ipc-bench-" + std::to_wstring(GetCurrentProcessId()));
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root / L"modules" / L"common");
    fs::create_directories(root / L"modules" / L"Sample");
    for (const wchar_t* file : {L"Vidararid.exe", L"RizoduvavUruziva32.dll", L"modules\\common\\Wirecall32.dll",
                                L"modules\\Sample\\Sample.dll"})
        fs::copy_file(bin / file, root / file, fs::copy_options::overwrite_existing);
    fs::copy_file(OwnPath(), root / kSelfCopy, fs::copy_options::overwrite_existing);
    {
        std::wofstream config(root / L"install.cfg");
        config << L"[ipc]\r\nServiceChannelName=localhost\r\n[install]\r\nUserContentPath="
               << (root / L"user").wstring() << L"\r\n";
    }

    int code = 1;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION tray = {};
    std::wstring trayLine = L"\"" + (root / L"Vidararid.exe").wstring() + L"\"";
    if (CreateProcessW(nullptr, trayLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       root.wstring().c_str(), &startup, &tray))
    {
        const UniqueHandle trayProcess(tray.hProcess);
        const UniqueHandle trayThread(tray.hThread);
        const fs::path trace = root / L"user" / L"ExceptionHandlerDll" / L"trace.log";
        bool ready = false;
        // The wait on the process doubles as the pause between looks at the log, about 30000 / 100
        // = 300 of them. If the tray exits before it is ready, the wait is satisfied and the loop
        // stops early.
        for (DWORD waited = 0; waited < kStartLimitMs && !ready; waited += 100)
        {
            ready = ReadyIn(trace);
            if (!ready && WaitForSingleObject(trayProcess.Get(), 100) == WAIT_OBJECT_0)
                break;
        }
        if (ready)
        {
            PROCESS_INFORMATION measure = {};
            std::wstring line = L"\"" + (root / kSelfCopy).wstring() + L"\" measure";
            if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, root.wstring().c_str(),
                               &startup, &measure))
            {
                const UniqueHandle measureProcess(measure.hProcess);
                const UniqueHandle measureThread(measure.hThread);
                WaitForSingleObject(measureProcess.Get(), INFINITE);
                DWORD exitCode = 1;
                GetExitCodeProcess(measureProcess.Get(), &exitCode);
                code = static_cast<int>(exitCode);
            }
        }
        else
        {
            std::printf("tray-ipc: the tray did not start\n");
        }
        TerminateProcess(trayProcess.Get(), 0);
        // TerminateProcess returns before the process is gone, and the files of a running program
        // cannot be deleted, so the removal of the folder below depends on this wait.
        WaitForSingleObject(trayProcess.Get(), kStartLimitMs);
        if (code != 0)
        {
            // The tray's own account of what went wrong.
            std::ifstream in(trace, std::ios::binary);
            // Limits the excerpt to 40 matching lines. It is taken here because the log goes with
            // the folder.
            int shown = 0;
            for (std::string line; std::getline(in, line) && shown < 40;)
                if (line.find("Wirecall") != std::string::npos || line.find("ERROR") != std::string::npos)
                {
                    std::printf("tray-ipc: trace: %s\n", line.c_str());
                    ++shown;
                }
        }
    }
    fs::remove_all(root, error);
    return code;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Done before either mode runs, so that it is in force when Measure loads the IPC library.
    if (!SetSafeDllSearchPath())
        std::printf("tray-ipc: the library search path stays as it is\n");
    if (argc > 1 && std::wstring(argv[1]) == L"measure")
        return Measure();
    return LayOutAndRun();
}
