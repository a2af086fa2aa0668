// The IPC library between separate processes of a fixture installation: the
// test tray serves wire commands, the requester sends them.
#include "framework/tray/IpcLoader.h"
#include "outside/wirecall/src/PeerPolicy.h"
#include "outside/wirecall/src/RefusalThrottle.h"
#include "tests/framework/RemoteFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace
{
constexpr const wchar_t* kNoLimit = L"-1";
constexpr const wchar_t* kReplyCapacity = L"8192";
} // namespace

// The framework binds all four entry points or none: a library lacking one is
// named in the trace log with what it lacks and freed at once.
TEST(WirecallBinding, ALibraryLackingAnEntryPointIsFreed)
{
    const struct
    {
        const wchar_t* built;
        const wchar_t* missing;
    } cases[] = {
        {L"modules\\common\\Wirecall32.dll", nullptr},
        {L"trust_probe.dll", L"CreateClientInstance"},
        {L"fixtures\\partial\\partial_exports.dll", L"DestroyServerInstance"},
    };
    const TestSupport::SandboxFolder sandbox;
    for (const auto& c : cases)
    {
        const std::wstring path = sandbox.Path(L"Wirecall32.dll");
        ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + c.built).c_str(), path.c_str(), FALSE)) << c.built;
        const TestSupport::TraceLogWatch log;
        {
            IpcLoader loader{KvOSAL::KvPath(path.c_str())};
            EXPECT_EQ(loader.IsBound(), c.missing == nullptr) << c.built;
            EXPECT_EQ(GetModuleHandleW(path.c_str()) != nullptr, c.missing == nullptr) << c.built;
        }
        if (c.missing != nullptr)
        {
            EXPECT_TRUE(log.Contains(path + L" has no export " + c.missing)) << log.NewText().c_str();
        }
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << c.built;
    }
}

TEST(WirecallBinding, TheServerIsMadeOnceAndOnlyFromALoadedLibrary)
{
    const TestSupport::SandboxFolder sandbox;
    IpcLoader missing{KvOSAL::KvPath(sandbox.Path(L"Wirecall32.dll").c_str())};
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.CreateServer(), nullptr);
    missing.DestroyServer();

    IpcLoader loader{KvOSAL::KvPath((TestSupport::ProgramFolder() + L"modules\\common\\Wirecall32.dll").c_str())};
    ASSERT_TRUE(loader.IsLoaded());
    IWirecallServer* server = loader.CreateServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(loader.CreateServer(), server) << "the kept server";
    loader.DestroyServer();
    IWirecallServer* again = loader.CreateServer();
    EXPECT_NE(again, nullptr) << "a new server after the last one was destroyed";
} // the loader destroys the server it still keeps

TEST(WirecallPeer, DecisionsOnInjectedValues)
{
    const std::wstring install = L"C:\\Program Files\\Altivo";
    struct Case
    {
        DWORD clientSession;
        std::wstring image;
        bool accepted;
    } clients[] = {
        {1, L"C:\\Program Files\\Altivo\\Altivo.exe", true},
        {1, L"c:\\program files\\altivo\\modules\\x\\host.exe", true},
        {2, L"C:\\Program Files\\Altivo\\Altivo.exe", false},          // another session
        {1, L"C:\\Program Files\\AltivoX\\Altivo.exe", false},         // a folder that only starts alike
        {1, L"C:\\Program Files\\Altivo\\..\\Other\\evil.exe", false}, // a step back out
        {1, L"C:\\Windows\\evil.exe", false},
        {1, L"", false}, // image unreadable
    };
    for (const Case& c : clients)
        EXPECT_EQ(WirecallPeer::IsAcceptableClient(c.clientSession, 1, c.image, install), c.accepted)
            << std::string(c.image.begin(), c.image.end());

    EXPECT_TRUE(WirecallPeer::IsAcceptableServer(L"c:\\program files\\altivo\\VIDARARID.EXE", install));
    EXPECT_TRUE(WirecallPeer::IsAcceptableServer(L"C:\\Program Files\\Altivo\\Vidararid.exe", install + L"\\"));
    EXPECT_FALSE(WirecallPeer::IsAcceptableServer(L"C:\\Other\\Vidararid.exe", install));
    EXPECT_FALSE(WirecallPeer::IsAcceptableServer(L"C:\\Program Files\\Altivo\\Altivo.exe", install));
    EXPECT_FALSE(WirecallPeer::IsAcceptableServer(L"", install));
    EXPECT_FALSE(WirecallPeer::IsAcceptableServer(L"C:\\Program Files\\Altivo\\Vidararid.exe", L""));

    for (const wchar_t* local : {L"", L".", L"localhost", L"LocalHost", L"127.0.0.1"})
        EXPECT_TRUE(WirecallPeer::IsLocalChannel(local));
    EXPECT_TRUE(WirecallPeer::IsLocalChannel(nullptr));
    for (const wchar_t* remote : {L"server", L"10.0.0.1", L"\\\\host\\pipe\\x", L"localhost2"})
        EXPECT_FALSE(WirecallPeer::IsLocalChannel(remote));

    // Installations and sessions never share a pipe.
    EXPECT_NE(WirecallPeer::PipeName(install, 1), WirecallPeer::PipeName(install, 2));
    EXPECT_NE(WirecallPeer::PipeName(install, 1), WirecallPeer::PipeName(L"C:\\Other", 1));
    EXPECT_EQ(WirecallPeer::PipeName(install, 1), WirecallPeer::PipeName(L"c:\\program files\\ALTIVO", 1));
}

TEST(Wirecall, ConcurrentRequestsAreAnsweredWhileOneIsHeld)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    // The first request is answered only once the server has answered both echoes beside it.
    const std::wstring output = fixture.Run(RemoteFixture::kRequester,
                                            {L"send", kNoLimit, kReplyCapacity, L"hold:2", L"echo:one", L"echo:two"});
    EXPECT_NE(output.find(L"echo:one: ok 3 'one'"), std::wstring::npos) << output;
    EXPECT_NE(output.find(L"echo:two: ok 3 'two'"), std::wstring::npos) << output;
    EXPECT_NE(output.find(L"hold:2: ok 5 'saw 2'"), std::wstring::npos) << output;
}

TEST(Wirecall, TimeOutAndAbsentAnswers)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    // ERROR_TIMEOUT; the answer that comes later is dropped with its connection.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"send", L"300", kReplyCapacity, L"sleep:3000"})
                  .find(L"sleep:3000: fail 1460"),
              std::wstring::npos);
    // A handler that writes nothing: the call succeeds with 0 bytes, whoever decides what that means.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), kReplyCapacity, L"none"})
                  .find(L"none: ok 0"),
              std::wstring::npos);
    // No answer buffer: the answer is awaited and dropped.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), L"0", L"echo:x"})
                  .find(L"echo:x: ok 1"),
              std::wstring::npos);
}

TEST(Wirecall, AnswerLargerThanTheBufferArrivesWhole)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    const std::wstring output =
        fixture.Run(RemoteFixture::kRequester, {L"send", kNoLimit, kReplyCapacity, L"big:200000"});
    EXPECT_NE(output.find(L"big:200000: ok 200000 taken pattern=1"), std::wstring::npos) << output;
}

TEST(Wirecall, BrokenRequestsAreRefusedAndServingGoesOn)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    // Wrong magic; a size over the cap (2 MiB, nothing sent after it).
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"12345678", L"4", L"4"}).find(L"raw: status 1"),
              std::wstring::npos);
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"51524357", L"2097152", L"0"}).find(L"raw: status 1"),
              std::wstring::npos);
    // Fewer bytes than announced: the connection ends without an answer.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"51524357", L"100", L"10"}).find(L"raw:"),
              std::wstring::npos);
    // Bytes past the frame, more than the pipe holds: the answer and the refusal still reach the client,
    // which reads them only once all it sent is taken.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"51524357", L"4", L"200000"}).find(L"raw: status 0"),
              std::wstring::npos);
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"12345678", L"4", L"200000"}).find(L"raw: status 1"),
              std::wstring::npos);
    EXPECT_NE(
        fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), kReplyCapacity, L"echo:still"})
            .find(L"echo:still: ok 5 'still'"),
        std::wstring::npos);
    const std::wstring log = fixture.TraceLog();
    EXPECT_NE(log.find(L"request refused: malformed or oversized (magic 0x12345678"), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"request refused: malformed or oversized (magic 0x51524357, 2097152 bytes"), std::wstring::npos)
        << log;
}

// One line per client image and minute, which counts the refusals it left out.
TEST(WirecallRefusals, OneLinePerImageAndMinuteWithTheCountLeftOut)
{
    constexpr DWORD kMinute = RefusalThrottle::kIntervalMs;
    constexpr DWORD kNearWrap = 0xFFFFFF00u;
    constexpr int kSilent = -1;
    const struct
    {
        const wchar_t* image;
        DWORD nowMs;
        int line; // the count the line carries, kSilent for none
    } steps[] = {
        {L"C:\\x\\a.exe", 1000, 0},
        {L"C:\\x\\a.exe", 1010, kSilent},
        {L"C:\\X\\A.EXE", 1020, kSilent}, // the same file by another case
        {L"C:\\x\\b.exe", 1030, 0},       // another image has its own minute
        {L"C:\\x\\a.exe", 1000 + kMinute - 1, kSilent},
        {L"C:\\x\\a.exe", 1000 + kMinute, 3},
        {L"C:\\x\\a.exe", 1001 + kMinute, kSilent},
        {L"C:\\x\\a.exe", 1000 + 5 * kMinute, 1},
        {L"C:\\x\\c.exe", kNearWrap, 0},
        {L"C:\\x\\c.exe", 100, kSilent}, // the tick count wrapped: 356 ms later
        {L"C:\\x\\c.exe", kNearWrap + kMinute, 1},
    };
    RefusalThrottle throttle;
    for (const auto& step : steps)
    {
        const std::optional<RefusalThrottle::Line> line = throttle.Refused(step.image, step.nowMs);
        EXPECT_EQ(line ? static_cast<int>(line->unlogged) : kSilent, step.line) << step.image << " at " << step.nowMs;
        EXPECT_FALSE(line && line->together);
    }
}

// More programs than the throttle keeps, taking turns: none pushes another out
// to get a line each time. The kept ones get their line a minute, those beyond
// one line a minute together, and every refusal is in a line or its count.
TEST(WirecallRefusals, SixtySixProgramsTakingTurnsGetOneLineAMinuteAndNoneIsForgotten)
{
    constexpr DWORD kMinute = RefusalThrottle::kIntervalMs;
    constexpr size_t kPrograms = RefusalThrottle::kImagesKept + 2;
    constexpr int kTurns = 10;
    RefusalThrottle throttle;
    unsigned lines = 0;
    unsigned together = 0;
    unsigned counted = 0;
    unsigned refusals = 0;
    const auto refuseAll = [&](DWORD nowMs) {
        for (size_t program = 0; program < kPrograms; ++program, ++refusals)
            if (const auto line = throttle.Refused(L"C:\\y\\" + std::to_wstring(program) + L".exe", nowMs))
            {
                ++lines;
                together += line->together ? 1 : 0;
                counted += line->unlogged;
            }
    };
    for (int turn = 0; turn < kTurns; ++turn)
        refuseAll(1000 + static_cast<DWORD>(turn) * 100);
    EXPECT_EQ(lines, RefusalThrottle::kImagesKept + 1) << "one line for each kept program, one for those beyond";
    EXPECT_EQ(together, 1u);

    refuseAll(1000 + 2 * kMinute);
    EXPECT_EQ(lines, 2 * (RefusalThrottle::kImagesKept + 1)) << "a minute later, each line once more";
    // The last program's refusal waits for the next line of those beyond.
    EXPECT_EQ(lines + counted, refusals - 1);
}

namespace
{
// The channel the fixture's tray serves.
std::wstring FixturePipe(const RemoteFixture& fixture)
{
    std::wstring folder = fixture.PathOf(L"");
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    std::wstring longFolder(32768, L'\0');
    longFolder.resize(GetLongPathNameW(folder.c_str(), longFolder.data(), 32768));
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return WirecallPeer::PipeName(longFolder, session);
}

// Connects clients to pipe one after another, each handed to client while it
// is open; the whole minutes the flood took.
template <typename Client> long long Flood(const std::wstring& pipe, int clients, Client client)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i)
    {
        if (!WaitNamedPipeW(pipe.c_str(), TestSupport::kHangGuardMs))
            continue;
        const UniqueFileHandle connection(
            CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (connection)
            client(connection.Get());
    }
    return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start).count();
}

bool ServingGoesOn(RemoteFixture& fixture)
{
    return fixture
               .Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), kReplyCapacity, L"echo:still"})
               .find(L"echo:still: ok 5 'still'") != std::wstring::npos;
}
} // namespace

// A program outside the installation that keeps connecting is refused every
// time, but adds one line to the trace log a minute, and serving goes on.
TEST(Wirecall, AFloodOfRefusedConnectionsAddsOneLineAMinute)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    const std::wstring pipe = FixturePipe(fixture);

    constexpr int kConnections = 300;
    int refused = 0;
    // The server drops a refused client without a word.
    const auto refuse = [&](HANDLE client) {
        char byte = 0;
        DWORD read = 0;
        if (!ReadFile(client, &byte, 1, &read, nullptr) || read == 0)
            ++refused;
    };
    const auto minutes = Flood(pipe, kConnections, refuse);
    EXPECT_EQ(refused, kConnections);

    // The refusal lines name this program by its file name (the case of its folder may differ).
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring name = std::wstring(wcsrchr(self, L'\\')) + L", session";
    const std::wstring log = fixture.TraceLog();
    int lines = 0;
    for (size_t at = log.find(name); at != std::wstring::npos; at = log.find(name, at + 1))
        ++lines;
    EXPECT_GE(lines, 1) << log;
    EXPECT_LE(lines, 1 + minutes) << log;
    EXPECT_TRUE(ServingGoesOn(fixture));
    // A program of the installation just served opens nothing for this one.
    Flood(pipe, 1, refuse);
    EXPECT_EQ(refused, kConnections + 1);
}

// A client sends only to its installation's tray: a program of another folder
// that serves the installation's channel gets no request.
TEST(Wirecall, AServerOtherThanTheInstallationsTrayIsRefused)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::None);
    const UniqueFileHandle stranger(CreateNamedPipeW(FixturePipe(fixture).c_str(), PIPE_ACCESS_DUPLEX,
                                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(stranger);
    const std::wstring output =
        fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), kReplyCapacity, L"echo:x"});
    EXPECT_NE(output.find(L"echo:x: fail 5"), std::wstring::npos) << output;
    DWORD waiting = 0;
    PeekNamedPipe(stranger.Get(), nullptr, 0, nullptr, &waiting, nullptr);
    EXPECT_EQ(waiting, 0u) << "no byte of the request reached the stranger";
}

// Clients that connect and leave before they are served make the server's wait
// for a client fail (ERROR_NO_DATA): a flood of them adds one line a minute for
// each error, and serving goes on.
TEST(Wirecall, AFloodOfClientsLeavingAtOnceAddsOneWaitLineAMinute)
{
    RemoteFixture fixture(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(fixture.StartTray({L"wire"}), 0u);
    const std::wstring pipe = FixturePipe(fixture);
    const auto minutes = Flood(pipe, 500, [](HANDLE) {});
    EXPECT_TRUE(ServingGoesOn(fixture));
    const std::wstring log = fixture.TraceLog();
    const std::wstring failed = L"waiting for a client failed (";
    std::set<std::wstring> errors;
    size_t lines = 0;
    for (size_t at = log.find(failed); at != std::wstring::npos; at = log.find(failed, at + 1), ++lines)
        errors.insert(log.substr(at + failed.size(), log.find(L')', at) - at - failed.size()));
    EXPECT_LE(lines, errors.size() * static_cast<size_t>(1 + minutes)) << log;
}
