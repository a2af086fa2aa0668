// A log that several processes append to through handles they keep open: a
// flood never takes more than the file and its one predecessor, every line lands
// whole, and a file that cannot roll over stops growing and says so once.
#include "outside/crashhandler/SharedLogFile.h"
#include "outside/common/UserContentFiles.h"
#include "outside/crashhandler/AccountObjects.h"
#include "platform/Handles.h"
#include "tests/outside/ForeignLogNames.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr char kNoticeMark[] = "NOTICE ";

std::string Notice(const std::wstring& text)
{
    return kNoticeMark + Utf8(text) + "\r\n";
}

uint64_t SizeOf(const std::wstring& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::set<std::wstring> Entries(const TestSupport::SandboxFolder& folder)
{
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.insert(entry.path().filename().wstring());
    return names;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Files beside the log that no roll-over may touch.
struct Decoys
{
    explicit Decoys(const TestSupport::SandboxFolder& folder) : folder(folder)
    {
        for (const wchar_t* name : {L"trace.log.2", L"trace.log.1.bak", L"other.log", L"trace.log.replaced"})
            files[folder.Create(name, "decoy " + Utf8(name) + "\r\n")] = "decoy " + Utf8(name) + "\r\n";
    }
    void ExpectUntouched() const
    {
        for (const auto& [path, bytes] : files)
            EXPECT_EQ(TestSupport::ReadWholeFile(path), bytes) << path;
    }
    const TestSupport::SandboxFolder& folder;
    std::map<std::wstring, std::string> files;
};

TEST(SharedLogFile, AFloodOfLinesKeepsTwoFilesUnderTheCapWithTheNewestLinesWhole)
{
    constexpr uint64_t kCap = 1000;
    constexpr int kLines = 500;
    const TestSupport::SandboxFolder folder;
    const Decoys decoys(folder);
    const std::wstring path = folder.Path(L"trace.log");
    std::string all;
    {
        SharedLogFile log(path, kCap, Notice);
        for (int i = 0; i < kLines; ++i)
        {
            const std::string line = "line " + std::to_string(i) + " of the flood\r\n";
            all += line;
            ASSERT_TRUE(log.Append(line)) << i;
            ASSERT_LE(SizeOf(path), kCap) << i;
        }
    }
    const std::string previous = TestSupport::ReadWholeFile(path + L".1");
    const std::string current = TestSupport::ReadWholeFile(path);
    EXPECT_LE(previous.size(), kCap);
    EXPECT_GT(previous.size() + current.size(), kCap) << "the previous file was full when it rolled";
    // Nothing in between is lost: the two are the tail of what was written.
    const std::string kept = previous + current;
    EXPECT_EQ(all.compare(all.size() - kept.size(), kept.size(), kept), 0);
    EXPECT_EQ(kept.find("line "), 0u) << "whole lines only";

    decoys.ExpectUntouched();
    std::set<std::wstring> expected = {L"trace.log", L"trace.log.1"};
    for (const auto& [decoy, bytes] : decoys.files)
        expected.insert(std::filesystem::path(decoy).filename().wstring());
    EXPECT_EQ(Entries(folder), expected);
}

// Without a cap (and for a line longer than the cap) nothing is lost or moved.
TEST(SharedLogFile, NoCapAndLinesLargerThanTheCap)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"plain.log");
    const std::string big(3000, 'x');
    ASSERT_TRUE(AppendToFile(path, big));
    ASSERT_TRUE(AppendToFile(path, big));
    EXPECT_EQ(TestSupport::ReadWholeFile(path), big + big);

    const std::wstring uncapped = folder.Path(L"uncapped.log");
    {
        SharedLogFile log(uncapped, 0, Notice);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(log.Append(big));
    }
    EXPECT_EQ(SizeOf(uncapped), 4 * big.size());

    const std::wstring capped = folder.Path(L"capped.log");
    SharedLogFile log(capped, 1000, Notice);
    ASSERT_TRUE(log.Append(big));
    EXPECT_EQ(TestSupport::ReadWholeFile(capped), big) << "a first line is written even past the cap";
    ASSERT_TRUE(log.Append("next\r\n"));
    EXPECT_EQ(TestSupport::ReadWholeFile(capped + L".1"), big);
    EXPECT_EQ(TestSupport::ReadWholeFile(capped), "next\r\n");
}

// A writer that wrote once and then kept quiet still holds the file that has
// since become the previous one: the next roll-over replaces it all the same,
// and the replaced file is gone once that writer lets it go.
TEST(SharedLogFile, AQuietWriterHoldingThePreviousFileDoesNotStopTheNextRollOver)
{
    constexpr uint64_t kCap = 400;
    const TestSupport::SandboxFolder folder;
    const Decoys decoys(folder);
    const std::wstring path = folder.Path(L"trace.log");
    SharedLogFile busy(path, kCap, Notice);
    {
        SharedLogFile quiet(path, kCap, Notice);
        ASSERT_TRUE(quiet.Append("quiet writer\r\n"));
        for (int i = 0; i < 100; ++i) // several roll-overs
            ASSERT_TRUE(busy.Append("busy line " + std::to_string(i) + "\r\n")) << i;
        const std::string previous = TestSupport::ReadWholeFile(path + L".1");
        EXPECT_LE(previous.size(), kCap);
        EXPECT_EQ(previous.find("quiet writer"), std::string::npos) << "the quiet writer's file was replaced";
        ASSERT_TRUE(quiet.Append("quiet again\r\n"));
    }
    ASSERT_TRUE(busy.Append("last\r\n"));
    EXPECT_NE(TestSupport::ReadWholeFile(path).find("quiet again\r\n"), std::string::npos)
        << "the quiet writer followed to the new file";
    decoys.ExpectUntouched();
    EXPECT_EQ(Entries(folder).size(), 2 + decoys.files.size()) << "no replaced file is left";
    EXPECT_LE(SizeOf(path + L".1"), kCap);
    EXPECT_LE(SizeOf(path), kCap);
}

// Another program holds the log open without delete sharing, so it cannot
// become the previous one: the log stops at its cap with one line saying why,
// the previous file is kept, and appending goes on once the holder lets go.
TEST(SharedLogFile, ALogHeldOpenDuringAFloodStopsAtItsCapAndSaysSoOnce)
{
    constexpr uint64_t kCap = 2000;
    const TestSupport::SandboxFolder folder;
    const Decoys decoys(folder);
    const std::wstring path = folder.Path(L"trace.log");
    const std::string previousBefore = "the previous file\r\n";
    folder.Create(L"trace.log.1", previousBefore);
    SharedLogFile log(path, kCap, Notice);
    ASSERT_TRUE(log.Append("first\r\n"));
    UniqueFileHandle holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);

    int leftOut = 0;
    for (int i = 0; i < 1000; ++i)
        leftOut += log.Append("flood line " + std::to_string(i) + " while the log is held\r\n") ? 0 : 1;
    const std::string held = TestSupport::ReadWholeFile(path);
    EXPECT_GT(leftOut, 0);
    EXPECT_EQ(Count(held, kNoticeMark), 1u) << "said once";
    const size_t notice = held.find(kNoticeMark);
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LE(notice, kCap) << "the cap held up to the notice";
    EXPECT_EQ(held.find("flood line", notice), std::string::npos) << "nothing after the notice";
    EXPECT_NE(held.find("could not become"), std::string::npos) << held.substr(notice);
    EXPECT_EQ(TestSupport::ReadWholeFile(path + L".1"), previousBefore);

    holder.Reset();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return log.Append("after the holder let go\r\n"); }));
    EXPECT_EQ(TestSupport::ReadWholeFile(path + L".1"), held);
    EXPECT_EQ(TestSupport::ReadWholeFile(path), "after the holder let go\r\n");
    decoys.ExpectUntouched();
}

constexpr int kWriterProcesses = 4;
constexpr int kThreadsPerWriter = 4;
constexpr int kLinesPerThread = 300;
constexpr size_t kFiller = 60;
constexpr wchar_t kPathVariable[] = L"ALTIVO_SHARED_LOG_PATH";
constexpr wchar_t kCapVariable[] = L"ALTIVO_SHARED_LOG_CAP";
constexpr wchar_t kTagVariable[] = L"ALTIVO_SHARED_LOG_TAG";

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? value : L"";
}

std::string WriterLine(const std::string& tag, int thread, int line)
{
    return tag + " " + std::to_string(thread) + " " + std::to_string(line) + " " + std::string(kFiller, 'y') + "\r\n";
}

// The body of the writer processes of the test below; skipped in a normal run.
TEST(SharedLogFileWriter, DISABLED_WritesNumberedLinesFromSeveralThreads)
{
    const std::wstring path = Variable(kPathVariable);
    if (path.empty())
        GTEST_SKIP() << "started only by SeveralProcessesAndThreadsWriteWholeLinesUnderTheCap";
    const uint64_t cap = std::stoull(Variable(kCapVariable));
    const std::string tag = Utf8(Variable(kTagVariable));
    SharedLogFile log(path, cap, Notice);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerWriter; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                (void)log.Append(WriterLine(tag, t, i));
        });
    for (std::thread& thread : threads)
        thread.join();
}

// Runs the writer processes on path at once; false when one did not end in time.
bool RunWriters(const std::wstring& path, uint64_t cap)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableW(kPathVariable, path.c_str());
    SetEnvironmentVariableW(kCapVariable, std::to_wstring(cap).c_str());
    std::vector<UniqueHandle> writers;
    for (int i = 0; i < kWriterProcesses; ++i)
    {
        SetEnvironmentVariableW(kTagVariable, (L"writer" + std::to_wstring(i)).c_str());
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=SharedLogFileWriter.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (TestSupport::StartProcess(self, commandLine.data(), false, CREATE_NO_WINDOW, nullptr, &startup, &process))
        {
            const UniqueHandle thread(process.hThread);
            writers.emplace_back(process.hProcess);
        }
    }
    for (const wchar_t* name : {kPathVariable, kCapVariable, kTagVariable})
        SetEnvironmentVariableW(name, nullptr);
    bool ended = writers.size() == kWriterProcesses;
    for (const UniqueHandle& writer : writers)
        ended = WaitForSingleObject(writer.Get(), 120000) == WAIT_OBJECT_0 && ended;
    return ended;
}

// The lines of text, each checked whole: the (writer, thread, line) keys found.
std::multiset<std::string> WholeLines(const std::string& text, size_t* broken)
{
    std::multiset<std::string> keys;
    const std::string filler(kFiller, 'y');
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t space = line.rfind(' ');
        if (line.rfind("writer", 0) == 0 && space != std::string::npos && line.substr(space + 1) == filler &&
            line.find('\0') == std::string::npos && std::count(line.begin(), line.end(), ' ') == 3)
            keys.insert(line.substr(0, space));
        else
            ++*broken;
        start = end + 2;
    }
    return keys;
}

// The main program, the tray and the modules write one log at once, from
// several threads each: no line is lost, none runs into another, and the cap
// holds through every roll-over.
TEST(SharedLogFile, SeveralProcessesAndThreadsWriteWholeLinesUnderTheCap)
{
    const uint64_t lineBytes = WriterLine("writer0", 0, 100).size();
    const uint64_t allBytes = lineBytes * kWriterProcesses * kThreadsPerWriter * kLinesPerThread;
    // A cap the lines pass once, so that the two files hold every line; and a
    // small one they pass many times.
    for (const uint64_t cap : {allBytes * 3 / 4, uint64_t{16 * 1024}})
    {
        const TestSupport::SandboxFolder folder;
        const std::wstring path = folder.Path(L"trace.log");
        ASSERT_TRUE(RunWriters(path, cap)) << cap;
        const std::string previous = TestSupport::ReadWholeFile(path + L".1");
        const std::string current = TestSupport::ReadWholeFile(path);
        EXPECT_LE(previous.size(), cap);
        EXPECT_LE(current.size(), cap);
        size_t broken = 0;
        const std::multiset<std::string> keys = WholeLines(previous + current, &broken);
        EXPECT_EQ(broken, 0u) << cap;
        if (cap < allBytes / 2)
        {
            EXPECT_GE(keys.size(), cap / lineBytes) << "the two files are full of whole lines";
            continue;
        }
        EXPECT_EQ(keys.size(), static_cast<size_t>(kWriterProcesses * kThreadsPerWriter * kLinesPerThread));
        for (int w = 0; w < kWriterProcesses; ++w)
            for (int t = 0; t < kThreadsPerWriter; ++t)
                for (int i = 0; i < kLinesPerThread; ++i)
                {
                    const std::string key =
                        "writer" + std::to_string(w) + " " + std::to_string(t) + " " + std::to_string(i);
                    ASSERT_EQ(keys.count(key), 1u) << key;
                }
    }
}

// Another account (or a sandbox) makes the log's names first, gives itself the
// section and the mutex, marks the log full and stalled for good and holds the
// mutex: the body of the outside process of the test below, skipped in a normal run.
constexpr wchar_t kOutsiderVariable[] = L"ALTIVO_SHARED_LOG_OUTSIDER";
constexpr wchar_t kReadyVariable[] = L"ALTIVO_SHARED_LOG_READY";
constexpr wchar_t kDoneVariable[] = L"ALTIVO_SHARED_LOG_DONE";

TEST(SharedLogFileOutsider, DISABLED_TakesTheNamesOfALogFirst)
{
    const std::wstring path = Variable(kPathVariable);
    const std::wstring sddl = Variable(kOutsiderVariable);
    if (path.empty() || sddl.empty())
        GTEST_SKIP() << "started only by NamesMadeByAnotherAccountOrASandboxAreNotUsedAndLinesGoOn";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 24,
                                                  SharedLogFile::SectionName(path).c_str()));
    const UniqueHandle mutex(CreateMutexW(&attributes, TRUE, SharedLogFile::MutexName(path).c_str()));
    LocalFree(descriptor);
    ASSERT_TRUE(section && mutex);
    auto* state = static_cast<volatile LONG64*>(MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, 24));
    ASSERT_NE(state, nullptr);
    state[0] = static_cast<LONG64>(std::stoull(Variable(kCapVariable))); // the place: at the cap
    state[1] = MAXLONG64;                                                // no roll-over tried before the end of time
    reinterpret_cast<volatile LONG*>(state)[4] = 1;                      // ready
    reinterpret_cast<volatile LONG*>(state)[5] = 1;                      // stalled
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, Variable(kReadyVariable).c_str()));
    const UniqueHandle done(OpenEventW(SYNCHRONIZE, FALSE, Variable(kDoneVariable).c_str()));
    ASSERT_TRUE(ready && done);
    SetEvent(ready.Get());
    EXPECT_EQ(WaitForSingleObject(done.Get(), 120000), WAIT_OBJECT_0);
    UnmapViewOfFile(const_cast<LONG64*>(state));
}

std::wstring UserSid()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return {};
    const UniqueHandle token(raw);
    BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = 0;
    LPWSTR text = nullptr;
    if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// The SIDs the object's access list lets in, as text, and whether it is
// protected from what the namespace would add; "none" for no list at all.
std::set<std::wstring> AllowedSids(HANDLE object, bool& isProtected)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    isProtected = false;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return {L"unreadable"};
    std::set<std::wstring> sids;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    isProtected = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
    if (dacl == nullptr)
        sids.insert(L"none");
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i)
    {
        void* ace = nullptr;
        LPWSTR text = nullptr;
        if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text))
        {
            sids.insert(text);
            LocalFree(text);
        }
    }
    LocalFree(descriptor);
    return sids;
}

// The section that says where the log ends and the mutex of its roll-overs
// let in this account, the system and the administrators, and nobody else.
// (Wine keeps an access list but grants every process of its one user all the
// same: that another account is refused shows only on Windows.)
TEST(SharedLogFile, ItsSectionAndMutexLetInThisAccountAlone)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"trace.log");
    SharedLogFile log(path, 4000, Notice);
    ASSERT_TRUE(log.Append("first\r\n"));
    const std::set<std::wstring> expected = {L"S-1-5-18", L"S-1-5-32-544", UserSid()};
    const UniqueHandle section(OpenFileMappingW(READ_CONTROL, FALSE, SharedLogFile::SectionName(path).c_str()));
    // Kept open for the life of the log, so that nobody else can take its name in between.
    const UniqueHandle mutex(OpenMutexW(READ_CONTROL, FALSE, SharedLogFile::MutexName(path).c_str()));
    const struct
    {
        const char* name;
        HANDLE object;
    } objects[] = {{"section", section.Get()}, {"mutex", mutex.Get()}};
    for (const auto& object : objects)
    {
        ASSERT_NE(object.object, nullptr) << object.name;
        bool isProtected = false;
        EXPECT_EQ(AllowedSids(object.object, isProtected), expected) << object.name;
        EXPECT_TRUE(isProtected) << object.name;
    }
}

// Whoever made the names first, the lines land, whole and under the cap: a
// log that another account (or a sandboxed process) marked stalled and whose
// roll-over lock it holds is not silenced. The process then writes on its own
// and says so once.
TEST(SharedLogFile, NamesMadeByAnotherAccountOrASandboxAreNotUsedAndLinesGoOn)
{
    constexpr uint64_t kCap = 2000;
    const std::wstring user = UserSid();
    ASSERT_FALSE(user.empty());
    const struct
    {
        const char* name;
        std::wstring sddl;
    } outsiders[] = {
        {"another owner", L"O:S-1-5-21-1-2-3-1001D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;" + user + L")"},
        {"everyone let in", L"D:(A;;GA;;;WD)"},
        {"no access list", L"D:NO_ACCESS_CONTROL"},
        {"a sandbox's label", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + user + L")S:(ML;;NW;;;LW)"},
    };
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (const auto& outsider : outsiders)
    {
        const TestSupport::SandboxFolder folder;
        const Decoys decoys(folder);
        const std::wstring path = folder.Path(L"trace.log");
        const std::wstring events = L"Local\\AltivoLogOutsider-" + std::to_wstring(GetCurrentProcessId());
        const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (events + L"-ready").c_str()));
        const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, (events + L"-done").c_str()));
        ASSERT_TRUE(ready && done);
        SetEnvironmentVariableW(kPathVariable, path.c_str());
        SetEnvironmentVariableW(kCapVariable, std::to_wstring(kCap).c_str());
        SetEnvironmentVariableW(kOutsiderVariable, outsider.sddl.c_str());
        SetEnvironmentVariableW(kReadyVariable, (events + L"-ready").c_str());
        SetEnvironmentVariableW(kDoneVariable, (events + L"-done").c_str());
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=SharedLogFileOutsider.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        const bool running =
            TestSupport::StartProcess(self, commandLine.data(), false, CREATE_NO_WINDOW, nullptr, &startup, &started);
        for (const wchar_t* name : {kPathVariable, kCapVariable, kOutsiderVariable, kReadyVariable, kDoneVariable})
            SetEnvironmentVariableW(name, nullptr);
        ASSERT_TRUE(running) << outsider.name;
        const UniqueHandle process(started.hProcess);
        const UniqueHandle thread(started.hThread);
        const HANDLE either[] = {ready.Get(), process.Get()};
        ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 120000), WAIT_OBJECT_0) << outsider.name;

        {
            SharedLogFile log(path, kCap, Notice);
            EXPECT_TRUE(log.Append("line 0 past the outsider\r\n")) << outsider.name;
            const std::string first = TestSupport::ReadWholeFile(path);
            EXPECT_EQ(Count(first, "on its own"), 1u) << outsider.name << ": " << first;
            EXPECT_NE(first.find("line 0 past the outsider\r\n"), std::string::npos) << outsider.name;
            // Enough to roll over a few times.
            int leftOut = 0;
            for (int i = 1; i < 200; ++i)
                leftOut += log.Append("line " + std::to_string(i) + " past the outsider\r\n") ? 0 : 1;
            EXPECT_EQ(leftOut, 0) << outsider.name;
        }
        SetEvent(done.Get());
        EXPECT_EQ(WaitForSingleObject(process.Get(), 120000), WAIT_OBJECT_0);
        const std::string previous = TestSupport::ReadWholeFile(path + L".1");
        const std::string current = TestSupport::ReadWholeFile(path);
        EXPECT_LE(previous.size(), kCap) << outsider.name;
        EXPECT_LE(current.size(), kCap) << outsider.name;
        const std::string kept = previous + current;
        EXPECT_EQ(Count(kept, "line ") + Count(kept, kNoticeMark), Count(kept, "\r\n")) << "whole lines only";
        const std::string last = "line 199 past the outsider\r\n";
        EXPECT_EQ(current.compare(current.size() - std::min(current.size(), last.size()), last.size(), last), 0)
            << outsider.name;
        decoys.ExpectUntouched();
    }
}
// A process of this account may take the log's roll-over lock for good, or
// write into its section what no writer would: lines are held up for a bounded
// time at most, then the writer goes on alone, every line lands and the log
// says once why. (The thread below stands for that process: named objects make
// no difference between a thread and a process of the same account.)
TEST(SharedLogFile, ASameAccountProcessHoldingItsLockOrChangingItsStateDoesNotSilenceIt)
{
    constexpr uint64_t kCap = 8000;
    constexpr int kLines = 300; // past the cap once: the roll-over that needs the lock
    const struct
    {
        const char* name;
        bool holdMutex;
        bool markStalled;
        bool movePlace;
    } squatters[] = {
        {"the roll-over lock held for good", true, false, false},
        {"marked stalled for good and full", false, true, false},
        {"its place moved far past the cap", false, false, true},
        {"all of it", true, true, true},
    };
    for (const auto& squatter : squatters)
    {
        const TestSupport::SandboxFolder folder;
        const Decoys decoys(folder);
        const std::wstring path = folder.Path(L"trace.log");
        SharedLogFile log(path, kCap, Notice);
        ASSERT_TRUE(log.Append("line before\r\n")) << squatter.name;
        // The squatter opens what the writer made: this account's own objects.
        const AccountObjects own;
        const UniqueHandle section(own.Section(SharedLogFile::SectionName(path), 24));
        const UniqueHandle mutex(own.Mutex(SharedLogFile::MutexName(path)));
        ASSERT_TRUE(section && mutex) << squatter.name;
        auto* state = static_cast<volatile LONG64*>(MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, 24));
        ASSERT_NE(state, nullptr);
        const UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const UniqueHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            if (squatter.holdMutex)
                WaitForSingleObject(mutex.Get(), 0);
            SetEvent(taken.Get());
            WaitForSingleObject(letGo.Get(), static_cast<DWORD>(TestSupport::kHangGuard.count()));
            if (squatter.holdMutex)
                ReleaseMutex(mutex.Get());
        });
        const auto guard = static_cast<DWORD>(TestSupport::kHangGuard.count());
        ASSERT_EQ(WaitForSingleObject(taken.Get(), guard), WAIT_OBJECT_0);
        if (squatter.markStalled)
        {
            state[0] = static_cast<LONG64>(kCap);           // the place: at the cap
            state[1] = MAXLONG64;                           // no roll-over before the end of time
            reinterpret_cast<volatile LONG*>(state)[5] = 1; // stalled
        }
        if (squatter.movePlace)
            state[0] = static_cast<LONG64>(kCap * 1000);
        int leftOut = 0;
        for (int i = 0; i < kLines; ++i)
            leftOut += log.Append("line " + std::to_string(i) + " past the squatter\r\n") ? 0 : 1;
        SetEvent(letGo.Get());
        holder.join();
        UnmapViewOfFile(const_cast<LONG64*>(state));
        EXPECT_EQ(leftOut, 0) << squatter.name;
        const std::string previous = TestSupport::ReadWholeFile(path + L".1");
        const std::string current = TestSupport::ReadWholeFile(path);
        const std::string kept = previous + current;
        EXPECT_LE(previous.size(), kCap) << squatter.name;
        EXPECT_LE(current.size(), kCap) << squatter.name;
        EXPECT_EQ(Count(kept, "on its own"), 1u) << squatter.name << ": " << kept;
        EXPECT_EQ(Count(kept, "line ") + Count(kept, kNoticeMark), Count(kept, "\r\n")) << "whole lines only";
        EXPECT_EQ(kept.find('\0'), std::string::npos) << squatter.name << ": no hole where a place was moved";
        const std::string last = "line " + std::to_string(kLines - 1) + " past the squatter\r\n";
        EXPECT_EQ(current.compare(current.size() - std::min(current.size(), last.size()), last.size(), last), 0)
            << squatter.name;
        decoys.ExpectUntouched();
    }
}

// Several processes on their own at once (someone else made the names first):
// each appends and rolls over under the file's byte-range lock, so none moves
// aside or deletes the others' lines, and each says once why it is alone.
TEST(SharedLogFile, ProcessesOnTheirOwnLoseNoLineToEachOther)
{
    const uint64_t lineBytes = WriterLine("writer0", 0, 100).size();
    const uint64_t allBytes = lineBytes * kWriterProcesses * kThreadsPerWriter * kLinesPerThread;
    // Passed once, so that the two files hold every line.
    const uint64_t cap = allBytes * 3 / 4;
    const TestSupport::SandboxFolder folder;
    const Decoys decoys(folder);
    const std::wstring path = folder.Path(L"trace.log");
    // Names made first by another owner, whom the writers never trust.
    const ForeignLogNames taken(path);
    ASSERT_TRUE(taken.Taken());

    ASSERT_TRUE(RunWriters(path, cap));
    const std::string kept = TestSupport::ReadWholeFile(path + L".1") + TestSupport::ReadWholeFile(path);
    EXPECT_EQ(Count(kept, "on its own"), static_cast<size_t>(kWriterProcesses)) << "each said so once";
    size_t broken = 0;
    const std::multiset<std::string> keys = WholeLines(kept, &broken);
    EXPECT_EQ(broken, static_cast<size_t>(kWriterProcesses)) << "the notices, and no broken line";
    EXPECT_EQ(keys.size(), static_cast<size_t>(kWriterProcesses * kThreadsPerWriter * kLinesPerThread));
    for (int w = 0; w < kWriterProcesses; ++w)
        for (int t = 0; t < kThreadsPerWriter; ++t)
            for (int i = 0; i < kLinesPerThread; ++i)
            {
                const std::string key =
                    "writer" + std::to_string(w) + " " + std::to_string(t) + " " + std::to_string(i);
                ASSERT_EQ(keys.count(key), 1u) << key;
            }
    decoys.ExpectUntouched();
}

// Elevated processes write the log below the shared data folder, where anyone
// may make a folder or a link first: a link at the log's name, or at its
// folder, is never written through, and what lies behind it stays as it was.
TEST(SharedLogFile, ALinkAtTheLogOrItsFolderIsNeverWrittenThrough)
{
    const std::wstring tree = TestSupport::ProgramFolder() + L"log-links\\";
    ASSERT_EQ(TestSupport::ReadWholeFile(tree + L"elsewhere\\trace.log"), "kept\n") << "the tree is planted";

    SharedLogFile linked(tree + L"plain\\trace.log", 1 << 20, Notice);
    EXPECT_FALSE(linked.Append("a line\r\n"));
    EXPECT_FALSE(AppendToFile(tree + L"plain\\trace.log", "a line\r\n"));
    EXPECT_EQ(TestSupport::ReadWholeFile(tree + L"elsewhere\\trace.log"), "kept\n");

    EXPECT_EQ(UserContentSubfolderOf(tree + L"content", L"ExceptionHandlerDll"), L"");
    EXPECT_EQ(UserContentSubfolderOf(tree + L"plain\\trace.log", L"below"), L"") << "a file is no folder";
    EXPECT_EQ(UserContentSubfolderOf(L"", L"ExceptionHandlerDll"), L"");
    SharedLogFile noFolder(std::wstring(), 1 << 20, Notice);
    EXPECT_FALSE(noFolder.Append("a line\r\n"));
    EXPECT_EQ(TestSupport::ReadWholeFile(tree + L"otherfolder\\trace.log"), "kept\n");
    EXPECT_EQ(TestSupport::EntriesOf(tree + L"otherfolder\\").size(), 1u);

    // A hard link at the log's name (a Windows process can make one) leads to a
    // file elsewhere just as well: it is never written through either.
    const TestSupport::SandboxFolder sandbox;
    const std::wstring victim = sandbox.Create(L"victim.log", "kept\n");
    (void)sandbox.CreateFolder(L"logs");
    ASSERT_TRUE(CreateHardLinkW(sandbox.Path(L"logs\\trace.log").c_str(), victim.c_str(), nullptr));
    SharedLogFile hardLinked(sandbox.Path(L"logs\\trace.log"), 1 << 20, Notice);
    EXPECT_FALSE(hardLinked.Append("a line\r\n"));
    EXPECT_FALSE(AppendToFile(sandbox.Path(L"logs\\trace.log"), "a line\r\n"));
    EXPECT_EQ(TestSupport::ReadWholeFile(victim), "kept\n");

    // A plain folder beside them is made and written as ever.
    const std::wstring made = UserContentSubfolderOf(tree + L"content", L"Plain");
    ASSERT_EQ(made, tree + L"content\\Plain");
    // The tree is planted once for a run of the program, which may be repeated.
    DeleteFileW((made + L"\\trace.log").c_str());
    SharedLogFile plain(made + L"\\trace.log", 1 << 20, Notice);
    EXPECT_TRUE(plain.Append("a line\r\n"));
    EXPECT_EQ(TestSupport::ReadWholeFile(made + L"\\trace.log"), "a line\r\n");
}
} // namespace
