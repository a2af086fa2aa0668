// The client of the sensor library over its stand-in (a copy of cpuidsdk.dll
// in a sandbox folder with the machine it describes beside it) and the log of
// what the library offers.
#include "modules/heatwatch/sdk/CpuIdSdkClient.h"
#include "modules/heatwatch/sdk/SdkSensorSearch.h"
#include "modules/heatwatch/sdk/SensorInventory.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace heatwatch;

namespace
{
// A sensor line belongs to the device line above it; after the name come the reading first and the
// maximum last. Device 0 is a processor with three sensors, one of which cannot be read, and
// device 1 is a disk. The core is hotter than the package on purpose, so that picking the package
// shows the kind winning.
constexpr const char* kMachine = "InitError=0\r\n"
                                 "Device=4,Test Processor\r\n"
                                 "Sensor=Core #0,60,40,70\r\n"
                                 "Sensor=Package id 0,50,45,60\r\n"
                                 "Sensor=Core #1,fail\r\n"
                                 "Device=16,Test Disk\r\n"
                                 "Sensor=Assembly,35,30,40\r\n";

// The stand-in in a folder of its own, so its fixture and log are the test's.
class SensorLibrary
{
  public:
    // The description is in place before the library is loaded. A failed copy throws, while a
    // failed load only leaves Handle() null, which a test has to check for itself.
    explicit SensorLibrary(const std::string& machine)
    {
        const std::wstring dll = m_folder.Path(L"cpuidsdk.dll");
        if (!CopyFileW((TestSupport::ProgramFolder() + L"fixtures\\cpuidsdk\\cpuidsdk.dll").c_str(), dll.c_str(),
                       FALSE))
            throw std::runtime_error("the sensor library's stand-in is not built");
        Describe(machine);
        m_library = LoadLibraryW(dll.c_str());
    }
    // The library is unloaded here, before m_folder is destroyed, because Windows does not delete
    // a DLL that is still loaded. Clients must be gone by then; declaring them after the
    // SensorLibrary ensures it.
    ~SensorLibrary()
    {
        if (m_library != nullptr)
            FreeLibrary(m_library);
    }
    // A copy would free the same module handle a second time.
    SensorLibrary(const SensorLibrary&) = delete;
    SensorLibrary& operator=(const SensorLibrary&) = delete;

    // Rewrites the description under a loaded library. An initialised client sees the new readings
    // only after Refresh.
    void Describe(const std::string& machine) const { m_folder.Replace(L"cpuidsdk.ini", machine); }
    [[nodiscard]] HMODULE Handle() const { return m_library; }
    [[nodiscard]] std::wstring LogPath() const { return m_folder.Path(L"cpuidsdk.log"); }
    [[nodiscard]] std::string Folder() const
    {
        // Each wide character is narrowed on its own, which holds for ASCII paths only.
        const std::wstring wide = m_folder.Path();
        return std::string(wide.begin(), wide.end());
    }

  private:
    TestSupport::SandboxFolder m_folder;
    HMODULE m_library = nullptr;
};

// The instance has to exist before Init. If CreateInstance fails, Init is skipped and both codes
// keep the values the caller gave them.
bool InitClient(CpuIdSdkClient& client, const SensorLibrary& library, int& error, int& extended)
{
    return client.CreateInstance() && client.Init(library.Folder(), "cpuidsdk.dll", 0xFFFFFFFF, error, extended);
}
} // namespace

TEST(HeatwatchSensorLibrary, ReadsDevicesAndSensorsAndFreshValuesAfterARefresh)
{
    SensorLibrary library(kMachine);
    ASSERT_NE(library.Handle(), nullptr);
    {
        // The inner block ends the client's life while the library is still loaded.
        CpuIdSdkClient client(library.Handle());
        ASSERT_TRUE(client.IsBound());
        // Starting from -1 shows that Init wrote the 0 itself.
        int error = -1;
        int extended = -1;
        ASSERT_TRUE(InitClient(client, library, error, extended));
        EXPECT_EQ(error, 0);

        ASSERT_EQ(client.DeviceCount(), 2);
        EXPECT_EQ(client.DeviceClass(1), kClassDiskDrive);
        EXPECT_EQ(client.DeviceName(0), "Test Processor");
        // The count includes "Core #1", which cannot be read. A caller must therefore expect
        // SensorInfo to fail for an index below the count.
        EXPECT_EQ(client.SensorCount(0, kSensorClassTemperature), 3);
        EXPECT_EQ(client.SensorCount(0, 1), 0) << "only temperatures are asked for";

        SdkSensorInfo info;
        ASSERT_TRUE(client.SensorInfo(0, 1, kSensorClassTemperature, info));
        EXPECT_EQ(info.name, "Package id 0");
        EXPECT_FLOAT_EQ(info.value, 50.0f);
        EXPECT_FLOAT_EQ(info.maximum, 60.0f);
        EXPECT_FALSE(client.SensorInfo(0, 2, kSensorClassTemperature, info)) << "a sensor that cannot be read";
        EXPECT_FALSE(client.SensorInfo(5, 0, kSensorClassTemperature, info)) << "no such device";

        // The predicate is the stop request; returning false lets the search run over both
        // devices. The package at 50 wins over the core at 60, and the unreadable third sensor
        // does not disturb it.
        const BestSensorSearch search = SearchBestSensor(client, [] { return false; });
        ASSERT_TRUE(search.Found());
        EXPECT_EQ(search.Best().kind, kCpuPackage);
        EXPECT_EQ(search.Best().device, 0);
        EXPECT_EQ(search.Best().sensor, 1);

        // The new description raises the package from 50 to 51 and its maximum from 60 to 62.
        // Asking before and after Refresh shows that SensorInfo alone does not fetch new values.
        library.Describe("Device=4,Test Processor\r\nSensor=Core #0,61,40,70\r\nSensor=Package id 0,51,45,62\r\n");
        EXPECT_TRUE(client.SensorInfo(0, 1, kSensorClassTemperature, info));
        EXPECT_FLOAT_EQ(info.value, 50.0f) << "the old reading until a refresh";
        client.Refresh();
        ASSERT_TRUE(client.SensorInfo(0, 1, kSensorClassTemperature, info));
        EXPECT_FLOAT_EQ(info.value, 51.0f);
        EXPECT_FLOAT_EQ(info.maximum, 62.0f);
    }
}

// Init reports failure through its return value and both codes through its reference arguments.
// Without an ExtendedError line the extended code comes back as 0, so the -1 it started from is
// overwritten too.
TEST(HeatwatchSensorLibrary, AFailedInitHandsBackItsCodes)
{
    struct Case
    {
        const char* fixture;
        int error;
        int extended;
    };
    const Case cases[] = {
        {"InitError=2\r\n", 2, 0},
        {"InitError=4\r\n", 4, 0},
        {"InitError=8\r\n", 8, 0},
        {"InitError=0x40\r\nExtendedError=0x7\r\n", 0x40, 7},
    };
    for (const Case& test : cases)
    {
        // Each failing machine still describes a readable package. Finding nothing is then due to
        // the failed Init and not to a lack of sensors.
        SensorLibrary library(std::string(test.fixture) + "Device=4,CPU\r\nSensor=Package,50,50,50\r\n");
        CpuIdSdkClient client(library.Handle());
        int error = -1;
        int extended = -1;
        EXPECT_FALSE(InitClient(client, library, error, extended)) << test.fixture;
        EXPECT_EQ(error, test.error) << test.fixture;
        EXPECT_EQ(extended, test.extended) << test.fixture;
        // A null predicate means the search is not asked to stop.
        EXPECT_FALSE(SearchBestSensor(client, nullptr).Found()) << "nothing is read after a failed init";
    }
}

TEST(HeatwatchSensorLibrary, ALibraryWithoutQueryInterfaceBindsNothing)
{
    // kernel32.dll is a real module that lacks the entry point the client looks for, so it has to
    // behave like a null handle. GetModuleHandleW takes no reference, so there is nothing to free.
    for (HMODULE library : {static_cast<HMODULE>(nullptr), GetModuleHandleW(L"kernel32.dll")})
    {
        CpuIdSdkClient client(library);
        EXPECT_FALSE(client.IsBound());
        EXPECT_FALSE(client.CreateInstance());
        int error = 0;
        int extended = 0;
        EXPECT_FALSE(client.Init("C:\\", "cpuidsdk.dll", 0, error, extended));
        EXPECT_EQ(error, CpuIdSdk::kErrorNotBound);
        // Counts of -1 mean that the question could not be asked, unlike the 0 for a sensor class
        // the device does not have.
        EXPECT_EQ(client.DeviceCount(), -1);
        EXPECT_EQ(client.SensorCount(0, kSensorClassTemperature), -1);
        SdkSensorInfo info;
        EXPECT_FALSE(client.SensorInfo(0, 0, kSensorClassTemperature, info));
    }
}

// Binding alone is not enough: CreateInstance is left out here, so Init fails and the count is -1
// although the library itself would work.
TEST(HeatwatchSensorLibrary, WithoutAnInstanceNothingReachesTheLibrary)
{
    SensorLibrary library(kMachine);
    CpuIdSdkClient client(library.Handle());
    ASSERT_TRUE(client.IsBound());
    int error = 0;
    int extended = 0;
    EXPECT_FALSE(client.Init(library.Folder(), "cpuidsdk.dll", 0xFFFFFFFF, error, extended));
    EXPECT_EQ(client.DeviceCount(), -1);
    client.Refresh();
    EXPECT_EQ(TestSupport::ReadWholeFile(library.LogPath()), "") << "no call was made";
}

TEST(HeatwatchSensorLibrary, AStopRequestEndsTheSearch)
{
    SensorLibrary library(kMachine);
    CpuIdSdkClient client(library.Handle());
    int error = 0;
    int extended = 0;
    ASSERT_TRUE(InitClient(client, library, error, extended));
    int asked = 0;
    // The predicate is asked before each sensor. The first time asked becomes 1 and the core is
    // offered; the second time it becomes 2 and the search ends before the package at index 1,
    // which would have won.
    const BestSensorSearch search = SearchBestSensor(client, [&asked] { return ++asked > 1; });
    EXPECT_EQ(search.Best().sensor, 0) << "only the first sensor was offered";
    EXPECT_EQ(search.Best().kind, kCpuCore);
}

namespace
{
// The third field of SYSTEMTIME is the day of the week, so the 2 is not the day of the month; that
// is the 15 after it. The fixed time makes whole log lines comparable.
void WINAPI FixedClock(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{2026, 12, 2, 15, 9, 30, 0, 250};
}

// A log in the sandbox at the inventory's level, with a clock that never moves.
class SandboxLog
{
  public:
    // The clock is replaced before a line is written, so no real time gets into the text. A log
    // that does not open throws, since a test on it would otherwise compare against an empty file.
    explicit SandboxLog(const TestSupport::SandboxFolder& folder) : m_path(folder.Path(L"Heatwatch.log"))
    {
        if (!m_log.Open(m_path.c_str(), 4 * 1024 * 1024, regtools::MyLogfile::kCloseAfterWrite,
                        regtools::MyLogfile::kTraceLogSizeLimit))
            throw std::runtime_error("the sandbox log cannot be opened");
        m_log.SetClock(FixedClock);
    }
    regtools::MyLogfile& Log() { return m_log; }
    // Flushes first, so that lines still held by the log are in the file when it is read.
    std::string Text()
    {
        m_log.Flush();
        return TestSupport::ReadWholeFile(m_path);
    }

  private:
    // Declared before m_log and so initialised first; the constructor opens the log by this path.
    std::wstring m_path;
    regtools::MyLogfile m_log;
};
} // namespace

TEST(HeatwatchSensorLibrary, TheInventoryLogListsEverySensorAsTheGolden)
{
    // The sensor without a name joins the disk, the last device of kMachine. The added memory
    // device has a sensor at 145, the excluded limit. With the unreadable core the machine
    // describes six sensors, of which the count below expects 4.
    SensorLibrary library(std::string(kMachine) + "Sensor=,40,40,40\r\n"
                                                  "Device=2048,Test Memory\r\n"
                                                  "Sensor=Hot spot,145,20,150\r\n");
    TestSupport::SandboxFolder logFolder;
    // Declared after the folder, so the log is closed before the folder is removed.
    SandboxLog log(logFolder);
    CpuIdSdkClient client(library.Handle());
    int error = 0;
    int extended = 0;
    ASSERT_TRUE(InitClient(client, library, error, extended));
    EXPECT_EQ(LogSensorInventory(client, log.Log(), nullptr), 4);
    EXPECT_TRUE(MatchesGolden(L"heatwatch\\inventory.log", log.Text()));
}

TEST(HeatwatchSensorLibrary, EveryInitErrorHasItsLogLine)
{
    struct Case
    {
        int error;
        int extended;
        const char* line; // nullptr: success, nothing logged
    };
    // An extended code is printed only when there is one: 0x40 with 7 gets both numbers,
    // kErrorNotBound with 0 gets its own code alone.
    const Case cases[] = {
        {0, 0, nullptr},
        {2, 0, "Driver error 0x2."},
        {4, 0, "Error, Virtual machine detected."},
        {8, 0, "Error, SDK mutex locked."},
        {0x40, 7, "Error code 0x40, extended code: 0x7"},
        {CpuIdSdk::kErrorNotBound, 0, "Error code 0x10"},
    };
    for (const Case& test : cases)
    {
        TestSupport::SandboxFolder folder;
        SandboxLog log(folder);
        // The result is true just for error 0, and then the log must stay empty. In the other
        // cases exactly one line is expected, stamped by the fixed clock.
        EXPECT_EQ(LogInitResult(log.Log(), test.error, test.extended), test.line == nullptr) << test.error;
        const std::string text = log.Text();
        if (test.line == nullptr)
            EXPECT_EQ(text, "") << test.error;
        else
            EXPECT_EQ(text, std::string("2026-12-15 09:30:00,250 lv:03 -> ") + test.line + "\n") << test.error;
    }
}
