// The temperature monitor's module object in this process over the sensor
// library's stand-in: a sandbox holds the library with the machine it
// describes, another the module's log and statistics file.
#include "modules/heatwatch/module/HeatwatchCheckModule.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace heatwatch;

namespace
{
// A processor whose package sensor, listed after a hotter core, is the one read.
std::string PackageAt(int celsius)
{
    return "Device=4,Test Processor\r\nSensor=Core #0,60,40,70\r\nSensor=Package id 0," + std::to_string(celsius) +
           ",45,60\r\n";
}

const std::string kPackageAt50 = PackageAt(50);

class HeatwatchFixture
{
  public:
    // withLibrary false: the library folder stays empty, as on the product's installation.
    HeatwatchFixture(const std::string& machine, const wchar_t* languageCode, bool withLibrary = true)
    {
        if (withLibrary && !CopyFileW((TestSupport::ProgramFolder() + L"fixtures\\cpuidsdk\\cpuidsdk.dll").c_str(),
                                      m_library.Path(L"cpuidsdk.dll").c_str(), FALSE))
            throw std::runtime_error("the sensor library's stand-in is not built");
        Describe(machine);
        m_seams.languageCode = [code = std::wstring(languageCode)] { return code; };
        m_seams.libraryFolder = m_library.Path();
        m_seams.dataFolder = m_data.Path();
    }

    void Describe(const std::string& machine) const { m_library.Replace(L"cpuidsdk.ini", machine); }
    void Store(const std::string& statistics) const { m_data.Create(L"Heatwatch.cfg", statistics); }
    std::unique_ptr<CHeatwatchCheckModule> Make() const { return std::make_unique<CHeatwatchCheckModule>(m_seams); }
    [[nodiscard]] std::string Statistics() const { return TestSupport::ReadWholeFile(m_data.Path(L"Heatwatch.cfg")); }
    [[nodiscard]] std::string Log() const { return TestSupport::ReadLogWhenFree(m_data.Path(L"Heatwatch.log")); }
    // The calls the sensor library's stand-in logged.
    [[nodiscard]] std::string LibraryLog() const { return TestSupport::ReadWholeFile(m_library.Path(L"cpuidsdk.log")); }

  private:
    TestSupport::SandboxFolder m_library;
    TestSupport::SandboxFolder m_data;
    HeatwatchSeams m_seams;
};

// A reading while the module is busy (its init thread still holds it right after the start) answers -1: it is
// asked again until it answers.
float FirstReading(CHeatwatchCheckModule& module)
{
    float reading = -1.0f;
    (void)TestSupport::WaitFor([&] { return (reading = module.GetTemperature()) != -1.0f; });
    return reading;
}

std::wstring ResultText(CHeatwatchCheckModule& module)
{
    wchar_t text[64] = {};
    module.GetResultText(text, 64, -1);
    return text;
}
} // namespace

TEST(HeatwatchModule, ThePackageAtFiftyShowsItsTextAndLevelAndTheStopWritesTheStatistics)
{
    HeatwatchFixture fixture(kPackageAt50, L"de_DE");
    {
        const auto module = fixture.Make();
        EXPECT_EQ(module->GetModuleType(), 0x24F);
        ASSERT_TRUE(module->StartMonitoring(nullptr, 0));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return module->IsMonitoringRunning(); }));
        EXPECT_FLOAT_EQ(FirstReading(*module), 50.0f);
        EXPECT_EQ(ResultText(*module), L"50\u00B0C");
        EXPECT_NEAR(module->GetResultLevel(-1), 323.15 / 358.15, 1e-6);
        module->StopMonitoring();
        EXPECT_FALSE(module->IsMonitoringRunning());
    }
    EXPECT_TRUE(MatchesGolden(L"heatwatch\\Heatwatch.cfg", fixture.Statistics()));
    EXPECT_NE(fixture.Log().find("HW=CPU_Pkg"), std::string::npos) << fixture.Log();
}

TEST(HeatwatchModule, WithoutTheLibraryTheStartFailsAndTheStoredAverageShows)
{
    HeatwatchFixture fixture(kPackageAt50, L"de_DE", false);
    fixture.Store("[Statistics]\r\nLastAvgValue=35000\r\n");
    const auto module = fixture.Make();
    EXPECT_EQ(ResultText(*module), L"35\u00B0C");
    EXPECT_FALSE(module->StartMonitoring(nullptr, 0));
    EXPECT_FALSE(module->IsMonitoringRunning());
    EXPECT_EQ(ResultText(*module), L"35\u00B0C");
}

TEST(HeatwatchModule, FahrenheitForTheUnitedStatesUntilCelsiusIsChosen)
{
    HeatwatchFixture fixture(kPackageAt50, L"en_US");
    const auto module = fixture.Make();
    ASSERT_TRUE(module->StartMonitoring(nullptr, 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return module->IsMonitoringRunning(); }));
    EXPECT_FLOAT_EQ(FirstReading(*module), 122.0f);
    EXPECT_EQ(ResultText(*module), L"122\u00B0F");

    module->UseCelsius();
    fixture.Describe(PackageAt(51));
    // The next refresh brings 51, which the loop's next readings take into the average.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return ResultText(*module).find(L"\u00B0C") != std::wstring::npos; }));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return ResultText(*module) == L"51\u00B0C"; }))
        << "six readings at 51 fill the ring";

    module->StopMonitoring();
}

namespace
{
std::atomic<int> g_warnings{0};
void __cdecl CountWarning(void*)
{
    ++g_warnings;
}
} // namespace

TEST(HeatwatchModule, TheWarningComparesCelsiusWhateverUnitTheUserReads)
{
    HeatwatchFixture fixture(PackageAt(85), L"en_US");
    const auto module = fixture.Make();
    g_warnings = 0;
    module->SetWarningCallback(nullptr, CountWarning, 85.0f);
    ASSERT_TRUE(module->StartMonitoring(nullptr, 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return module->IsMonitoringRunning(); }));
    // Two readings of the loop at 85 °C (185 °F): at the threshold, no warning.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return ResultText(*module) == L"185\u00B0F"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * CHeatwatchCheckModule::kReadingIntervalMs));
    EXPECT_EQ(g_warnings.load(), 0);

    fixture.Store("");
    fixture.Describe(PackageAt(86));
    EXPECT_TRUE(TestSupport::WaitFor([] { return g_warnings.load() > 0; }));
    module->StopMonitoring();
}

TEST(HeatwatchModule, AnInitErrorIsLoggedAndNothingIsRead)
{
    HeatwatchFixture fixture("InitError=8\r\n" + kPackageAt50, L"de_DE");
    fixture.Store("[Statistics]\r\nLastAvgValue=35000\r\n");
    {
        const auto module = fixture.Make();
        ASSERT_TRUE(module->StartMonitoring(nullptr, 0)) << "the library is there; its init runs on";
        ASSERT_TRUE(TestSupport::WaitFor([&] { return module->IsMonitoringRunning(); }));
        EXPECT_FLOAT_EQ(FirstReading(*module), 35.0f);
        module->StopMonitoring();
    }
    EXPECT_NE(fixture.Log().find("Error, SDK mutex locked."), std::string::npos) << fixture.Log();
    EXPECT_EQ(fixture.Statistics(), "[Statistics]\r\nLastAvgValue=35000\r\n") << "no samples: nothing written";
}

TEST(HeatwatchModule, AStopWhileTheLibrarysInitHangsReturnsWithinABound)
{
    HeatwatchFixture fixture("InitHang=1\r\n" + kPackageAt50, L"de_DE");
    const auto module = fixture.Make();
    ASSERT_TRUE(module->StartMonitoring(nullptr, 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return fixture.LibraryLog().find("Init ") != std::string::npos; }));
    const auto start = std::chrono::steady_clock::now();
    module->StopMonitoring();
    // Two seconds for the init thread, one for the module lock it holds; a hang lasts until the library's
    // Init returns, which it does not before the test lets it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard);
    EXPECT_FALSE(module->IsMonitoringRunning());
    // Init returns: the init thread sees the stop and starts no readings.
    fixture.Describe(kPackageAt50);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return fixture.Log().find("GetBestCpuIdDevice") != std::string::npos; }));
    EXPECT_FALSE(module->IsMonitoringRunning());
}
