// The report logger stand-in as its hosts see it: a record that tells its own
// size, a host that can go away as soon as SetHost(nullptr) has returned, and
// report files in the user content folder's reports folder.
#include "outside/ruvizuva/include/RuVizuva.h"
#include "outside/common/UserContentFiles.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <thread>
#include <vector>

namespace
{
// Owns the loaded library and the one logger instance taken from it for the length of a test. If
// the library or its entry point is not found, the logger stays null; a test therefore checks the
// object with ASSERT_TRUE before it uses the arrow operator, which does not check.
class Logger
{
  public:
    Logger() : m_library(LoadLibraryW((TestSupport::ProgramFolder() + RuVizuva::kLibraryName).c_str()))
    {
        if (m_library == nullptr)
            return;
        const auto get = reinterpret_cast<RuVizuva::GetInstance>(GetProcAddress(m_library, RuVizuva::kGetInstanceName));
        m_destroy =
            reinterpret_cast<RuVizuva::DestroyInstance>(GetProcAddress(m_library, RuVizuva::kDestroyInstanceName));
        m_logger = get ? get() : nullptr;
    }
    ~Logger()
    {
        // The instance goes first: the destroy function lies in the library, so its address is no
        // longer valid after FreeLibrary.
        if (m_logger && m_destroy)
            m_destroy();
        if (m_library)
            FreeLibrary(m_library);
    }
    IRuVizuvaLogger* operator->() const { return m_logger; }
    IRuVizuvaLogger* Get() const { return m_logger; }
    explicit operator bool() const { return m_logger != nullptr; }

  private:
    HMODULE m_library;
    RuVizuva::DestroyInstance m_destroy = nullptr;
    IRuVizuvaLogger* m_logger = nullptr;
};

// Holds every call until released, so a test can act while a call runs.
class BlockingHost : public IRuVizuvaHost
{
  public:
    // Signals that the call has begun, then blocks the calling thread until the test fulfils
    // release. It serves one call only: a second set_value on the same promise would throw. The
    // count rises after the wait, so it tells a finished call from one that has merely started.
    void OnLoggerEntry(const RuVizuvaEntry* entry) override
    {
        lastId = entry->id;
        entered.set_value();
        release.get_future().wait();
        ++returned;
    }
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<int> returned{0};
    std::atomic<int> lastId{0};
};

class CountingHost : public IRuVizuvaHost
{
  public:
    void OnLoggerEntry(const RuVizuvaEntry*) override { ++calls; }
    std::atomic<int> calls{0};
};
} // namespace

TEST(RuVizuvaTest, TheRecordTellsItsSizeAndHostsReadOnlyWhatItCovers)
{
    Logger logger;
    ASSERT_TRUE(logger);
    const int id = logger->OpenReport(L"Title", L"Module");
    logger->AddReportStatistics(id, L"done", L"0#0#0#0#1#0#0#0");
    logger->EndReport(id, 0, 0);
    const RuVizuvaEntry* entry = logger->GetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, sizeof(RuVizuvaEntry));
    EXPECT_EQ(entry->version, RuVizuva::kEntryVersion);
    EXPECT_TRUE(RuVizuvaHas(entry, &RuVizuvaEntry::childEnd));

    // A record of an older logger that ends before the file path.
    RuVizuvaEntry older = *entry;
    // The size now ends exactly where reportFilePath starts, so that field and childBegin count as
    // absent while statistics is still covered. The bytes themselves are all still there; only the
    // size decides.
    older.size = static_cast<unsigned int>(offsetof(RuVizuvaEntry, reportFilePath));
    EXPECT_TRUE(RuVizuvaHas(&older, &RuVizuvaEntry::statistics));
    EXPECT_FALSE(RuVizuvaHas(&older, &RuVizuvaEntry::reportFilePath));
    EXPECT_FALSE(RuVizuvaHas(&older, &RuVizuvaEntry::childBegin));
    EXPECT_FALSE(RuVizuvaHas(static_cast<const RuVizuvaEntry*>(nullptr), &RuVizuvaEntry::size));
}

TEST(RuVizuvaTest, ReportFilesGoToTheReportsFolderAndNeverReplaceAnEarlierOne)
{
    Logger logger;
    ASSERT_TRUE(logger);
    const std::wstring folder = UserContentFolder() + L"\\reports\\";
    const int first = logger->OpenReport(L"First", L"Module");
    logger->EndReport(first, 0, 0);
    const int second = logger->OpenReport(L"Second", L"Module");
    logger->EndReport(second, 0, 0);
    const std::wstring firstPath = logger->GetEntry(first)->reportFilePath;
    const std::wstring secondPath = logger->GetEntry(second)->reportFilePath;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(firstPath.rfind(folder, 0), 0u) << firstPath;
    EXPECT_NE(firstPath, secondPath);
    EXPECT_NE(GetFileAttributesW(firstPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(secondPath.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(firstPath.c_str());
    DeleteFileW(secondPath.c_str());
}

// The name a report file of this process gets for the id at the given local
// time, plus that many seconds.
static std::wstring ReportFileName(int id, const SYSTEMTIME& base, int plusSeconds)
{
    FILETIME file{};
    // File time counts in steps of 100 nanoseconds, so one second is 10,000,000 of them. Adding
    // there carries into minutes, hours and days: 23:59:58 plus 3 seconds becomes 00:00:01 of the
    // next day. The local time is converted back the same way, with no shift of time zone.
    SystemTimeToFileTime(&base, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    ticks.QuadPart += static_cast<ULONGLONG>(plusSeconds) * 10000000ull;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME at{};
    FileTimeToSystemTime(&file, &at);
    wchar_t name[96] = {};
    // Fields are padded with zeros, so 9:05:07 gives 090507; the process id and the report id
    // follow unpadded.
    swprintf(name, 96, L"report-%04u%02u%02u-%02u%02u%02u-%lu-%d.txt", at.wYear, at.wMonth, at.wDay, at.wHour,
             at.wMinute, at.wSecond, GetCurrentProcessId(), id);
    return name;
}

TEST(RuVizuvaTest, AFileThatAlreadyHasTheReportsNameKeepsItsBytes)
{
    Logger logger;
    ASSERT_TRUE(logger);
    const std::wstring folder = UserContentFolder() + L"\\reports\\";
    // The report is opened before the files are planted because its id is part of their names.
    const int id = logger->OpenReport(L"Title", L"Module");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The names of this second and the next few: whichever the logger picks is taken.
    std::vector<std::wstring> planted;
    // Covers the current second and the four after it, so EndReport has to choose its name within
    // that time for the clash to happen.
    for (int second = 0; second < 5; ++second)
    {
        planted.push_back(folder + ReportFileName(id, now, second));
        const HANDLE file = CreateFileW(planted.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "earlier", 7, &written, nullptr);
        CloseHandle(file);
    }
    logger->EndReport(id, 0, 0);
    const std::wstring path = logger->GetEntry(id)->reportFilePath;
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
    for (const std::wstring& earlier : planted)
    {
        EXPECT_NE(earlier, path);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(earlier.c_str(), GetFileExInfoStandard, &data));
        // Seven is the length of "earlier"; truncating the file or appending to it would change
        // the size.
        EXPECT_EQ(data.nFileSizeLow, 7u) << "an earlier file was written into";
        DeleteFileW(earlier.c_str());
    }
    DeleteFileW(path.c_str());
}

TEST(RuVizuvaTest, SetHostNullReturnsOnlyAfterARunningCallHasReturned)
{
    Logger logger;
    ASSERT_TRUE(logger);
    BlockingHost host;
    logger->SetHost(&host);
    const int id = logger->OpenReport(L"Title", L"Module");
    // The host blocks inside its call, so EndReport needs a thread of its own to leave the test
    // free to go on.
    std::thread ender([&] { logger->EndReport(id, 0, 0); });
    // Without this wait SetHost(nullptr) could run before the call begins, and nothing would be
    // tested.
    host.entered.get_future().wait();

    std::atomic<bool> unregistered{false};
    std::thread unregister([&] {
        logger->SetHost(nullptr);
        unregistered = true;
    });
    // Gives a SetHost that does not wait the time to return and set the flag, which the next check
    // would then see.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(unregistered) << "the host is still inside its call";
    // Must come before both joins: the ending thread waits for this release, and the unregistering
    // thread waits for that call to return.
    host.release.set_value();
    unregister.join();
    ender.join();
    EXPECT_TRUE(unregistered);
    EXPECT_EQ(host.returned, 1);

    CountingHost later;
    const int next = logger->OpenReport(L"Later", L"Module");
    logger->EndReport(next, 0, 0);
    EXPECT_EQ(later.calls, 0);
}

TEST(RuVizuvaTest, AHostMayUnregisterFromInsideItsOwnCall)
{
    Logger logger;
    ASSERT_TRUE(logger);
    // Unregisters itself while the logger's call to it is still on the stack. A SetHost that
    // waited for this very call to finish would never return, so the wait must not apply to the
    // thread that is making the call.
    struct SelfRemoving : IRuVizuvaHost
    {
        IRuVizuvaLogger* logger = nullptr;
        int calls = 0;
        void OnLoggerEntry(const RuVizuvaEntry*) override
        {
            ++calls;
            logger->SetHost(nullptr);
        }
    } host;
    // Set before the host is registered, since its first call already uses the pointer.
    host.logger = logger.Get();
    logger->SetHost(&host);
    // The first report reaches the host, which removes itself; the second finds no host, so the
    // count stays at 1.
    for (int i = 0; i < 2; ++i)
        logger->EndReport(logger->OpenReport(L"Title", L"Module"), 0, 0);
    EXPECT_EQ(host.calls, 1);
}
