// The CPU and temperature widgets under the display, each on a test window
// of its own, fed by the monitoring modules of the fixture installation:
// Heatwatch over the sensor library's stand-in, whose machine a test
// describes, and SidecarMonitor, which reports the level and text a test
// writes to its sidecar file, for levels no real module reports.
#include "main/controls/widgets/CPUMonitorCtrl.h"
#include "main/controls/widgets/TempMonitorCtrl.h"
#include "modules/heatwatch/engine/TemperatureText.h"

#include "foundation/paths/LocalizedTexts.h"

#include "platform/MessagePump.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <source_location>
#include <string>

namespace
{
// A COLORREF holds its bytes as 0x00BBGGRR, so 0xBD7C00 is blue 0xBD, green 0x7C and no red: the
// cool column.
constexpr COLORREF kLowColor = 0xBD7C00;
// Red 0xE0, green 0x33, blue 0x3D in the same byte order: the hot column and its value text.
constexpr COLORREF kHighColor = 0x3D33E0;

// Builds only the string: the name serves as both folder and file, as in
// modules\SidecarMonitor\SidecarMonitor.dll, and need not exist, which the test of a missing
// module uses.
std::wstring ModulePath(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"modules\\" + name + L"\\" + name + L".dll";
}

std::wstring Sidecar()
{
    return TestSupport::ProgramFolder() + L"modules\\SidecarMonitor\\SidecarMonitor.ini";
}

// The machine Heatwatch's sensor library reports: one processor package.
void DescribePackageAt(int celsius)
{
    // For 50 the second line reads "Sensor=Package id 0,50,40,90"; only the reading varies between
    // calls.
    const std::string machine =
        "Device=4,Test Processor\r\nSensor=Package id 0," + std::to_string(celsius) + ",40,90\r\n";
    const std::wstring path = TestSupport::ProgramFolder() + L"modules\\Heatwatch\\cpuidsdk.ini";
    // CREATE_ALWAYS empties an earlier description, so a second call in the same test changes the
    // machine under a running widget and leaves no old line behind.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT returns from this helper only, not from the test that called it; the same
    // holds for the other void helpers here.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, machine.data(), static_cast<DWORD>(machine.size()), &written, nullptr));
    CloseHandle(file);
}

// The level is a decimal fraction as text, where 1.0 is full scale. An empty text still writes the
// key with an empty value; only a null pointer would remove it. The module looks at the file every
// 50 ms, so a later call reaches a widget that is already running.
void WriteReading(const wchar_t* level, const wchar_t* text)
{
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"interval", L"50", Sidecar().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"level", level, Sidecar().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"text", text, Sidecar().c_str()));
}

// Runs the window's messages before each look at the condition, because the widgets change on this
// thread and a plain wait would never let a reading reach them. The default argument is evaluated
// at the call, so the wait is handed the line of the test and not of this helper.
template <typename Condition>
bool PumpUntil(Condition condition, const std::source_location& where = std::source_location::current())
{
    return TestSupport::WaitFor(
        [&] {
            PumpPendingMessages();
            return condition();
        },
        TestSupport::kHangGuard, TestSupport::kPollInterval, where);
}

// Each test makes the widget it needs on the shared parent window through MakeCpu or
// MakeTemperature, then changes the module's input file and pumps until the widget shows it. The
// input files lie in the fixture installation, outside the object, so they would outlive a test if
// TearDown did not delete them.
class MonitorWidgetsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(InitSharedLibrary());
        ASSERT_TRUE(parent.created);
    }

    // The widgets go first: they are toolkit windows and may still run a module that reads the
    // files deleted below. Resetting an empty pointer does nothing, so a test that made only one
    // widget, or none, ends here as well.
    void TearDown() override
    {
        cpu.reset();
        temperature.reset();
        ShutdownSharedLibrary();
        DeleteFileW(Sidecar().c_str());
        DeleteFileW((TestSupport::ProgramFolder() + L"modules\\Heatwatch\\cpuidsdk.ini").c_str());
    }

    // An empty path leaves the choice to the widget, which then takes the shipped load module. The
    // assignment builds the new widget before it destroys the old one, so a test that makes
    // several in a row resets cpu itself to keep their modules from overlapping.
    void MakeCpu(std::wstring path)
    {
        cpu = std::make_unique<CCPUMonitorCtrl>(CCPUMonitorCtrl::Options{std::move(path)});
        ASSERT_TRUE(cpu->Create(&parent));
        // The expected positions in the tests follow from this size, 95 wide and 200 high; change
        // it and the numbers for ring, labels and thermometer change too.
        cpu->SetWindowPos(nullptr, 10, 0, 95, 200, SWP_NOZORDER);
        cpu->Layout();
    }

    // modulePath empty: the installation's Heatwatch.
    void MakeTemperature(bool virtualMachine, std::wstring modulePath = std::wstring())
    {
        CTempMonitorCtrl::Options options;
        options.modulePath = std::move(modulePath);
        // The flag is captured by value because the widget keeps the function after this helper
        // has returned.
        options.isVirtualMachine = [virtualMachine] { return virtualMachine; };
        temperature = std::make_unique<CTempMonitorCtrl>(std::move(options));
        ASSERT_TRUE(temperature->Create(&parent));
        temperature->SetWindowPos(nullptr, 10, 0, 95, 200, SWP_NOZORDER);
        temperature->Layout();
    }

    // Declared before the widgets so that it is destroyed after them, since it is their parent
    // window.
    ToolkitTest::CommandParent parent;
    std::unique_ptr<CCPUMonitorCtrl> cpu;
    std::unique_ptr<CTempMonitorCtrl> temperature;
};

TEST_F(MonitorWidgetsTest, TheCpuRingMovesWithEachReading)
{
    WriteReading(L"0.372", L"");
    MakeCpu(ModulePath(L"SidecarMonitor"));
    // 0.372 * 360 is 133.92, which is cut to 133 degrees, while 37.2 percent is rounded up to 38
    // in the label. Waiting for the exact angle also shows that the reading has arrived before the
    // other values are checked.
    ASSERT_TRUE(PumpUntil([&] { return cpu->GetSweepAngle() == 133; }));
    EXPECT_EQ(cpu->GetValueLabel().GetText(), CString(L"38%"));
    const RECT ring = cpu->GetRingRect();
    EXPECT_EQ(ring.left, 12) << "ceil((95 - 72) / 2)";
    EXPECT_EQ(ring.top, 64);
    EXPECT_EQ(ring.right - ring.left, 72);
    // The label starts at 144 and is 46 high, so it ends at 190, 10 above the lower edge of the
    // widget.
    EXPECT_EQ(cpu->GetValueLabel().GetTop(), 200 - 56);
    EXPECT_EQ(cpu->GetValueLabel().GetHeight(), 46);
    EXPECT_EQ(cpu->GetHeadline().GetTop(), 17);

    WriteReading(L"1.2", L"");
    // 1.2 would be 432 degrees; the ring stops at the full circle, but the label is not limited
    // and says 120%.
    ASSERT_TRUE(PumpUntil([&] { return cpu->GetSweepAngle() == 360; }));
    EXPECT_EQ(cpu->GetValueLabel().GetText(), CString(L"120%"));
    WriteReading(L"0", L"");
    ASSERT_TRUE(PumpUntil([&] { return cpu->GetSweepAngle() == 0; }));
    EXPECT_EQ(cpu->GetValueLabel().GetText(), CString(L"0%"));

    cpu->Stop();
    EXPECT_FALSE(cpu->IsMonitoring());
    EXPECT_EQ(GetModuleHandleW(L"SidecarMonitor.dll"), nullptr) << "the stop unloads the module";
    // A reading taken now would move the ring to 180 degrees. The sleep covers four periods of 50
    // ms, and the pump delivers anything that was posted meanwhile, so an angle still at 0 means
    // that nothing was read.
    WriteReading(L"0.5", L"");
    Sleep(200);
    PumpPendingMessages();
    EXPECT_EQ(cpu->GetSweepAngle(), 0) << "no reading after the stop";
}

TEST_F(MonitorWidgetsTest, TheCpuWidgetMeasuresWithTheShippedModule)
{
    MakeCpu(L"");
    // The real load cannot be foretold, so the test asks only for some text that ends in a percent
    // sign. The wait for a non-empty text also makes the index of the last character below valid.
    ASSERT_TRUE(PumpUntil([&] { return !cpu->GetValueLabel().GetText().IsEmpty(); }));
    EXPECT_TRUE(cpu->IsMonitoring());
    const CString text = cpu->GetValueLabel().GetText();
    EXPECT_EQ(text.GetString()[text.GetLength() - 1], L'%');
}

TEST_F(MonitorWidgetsTest, AnythingButAMonitoringModuleLeavesTheWidgetEmptyAndIsUnloaded)
{
    // The first path names a module of another kind, the second a file that does not exist; both
    // must end in the same empty widget.
    for (const std::wstring& path :
         {TestSupport::ProgramFolder() + L"..\\..\\modules\\Webscrub\\Webscrub.dll", ModulePath(L"Missing")})
    {
        MakeCpu(path);
        // The checks below would also hold before the load was tried, so they count only once
        // loading has ended.
        ASSERT_TRUE(PumpUntil([&] { return !cpu->IsLoading(); }));
        EXPECT_FALSE(cpu->IsMonitoring());
        EXPECT_EQ(GetModuleHandleW(L"Webscrub.dll"), nullptr) << "refused at once";
        EXPECT_TRUE(cpu->GetValueLabel().GetText().IsEmpty());
        EXPECT_EQ(cpu->GetSweepAngle(), 0);
        cpu.reset();
    }
}

// An installation ships each module in a folder of its own: a module without
// one is not shipped, named on a plain line; a module whose folder is there and
// whose file is gone is a damaged installation, an error.
TEST_F(MonitorWidgetsTest, AModuleNotShippedIsNamedWithoutAnErrorAndAShippedOneGoneIsAnError)
{
    // Only the folder of Gone is created and neither module has a file, so the folder alone makes
    // the difference between the two log lines.
    const TestSupport::SandboxFolder installation;
    (void)installation.CreateFolder(L"modules\\Gone");
    struct Case
    {
        // Each case names the line that must be logged and the other case's line, which must not
        // be, so the two outcomes cannot be mixed up.
        const wchar_t* module;
        const wchar_t* logged;
        const wchar_t* notLogged;
    };
    for (const Case& c : {Case{L"Unshipped", L"LOAD DLL: module Unshipped not installed", L"ERROR: Not found"},
                          Case{L"Gone", L"ERROR: Not found", L"not installed"}})
    {
        // A new watch for each case, in place before the load starts, so that the lines of this
        // load are the ones looked at.
        const TestSupport::TraceLogWatch watch;
        MakeCpu(installation.Path(std::wstring(L"modules\\") + c.module + L"\\" + c.module + L".dll"));
        ASSERT_TRUE(PumpUntil([&] { return !cpu->IsLoading(); }));
        EXPECT_FALSE(cpu->IsMonitoring());
        EXPECT_TRUE(watch.OwnLinesContain(c.logged)) << c.module;
        EXPECT_FALSE(watch.OwnLinesContain(c.notLogged)) << c.module;
        cpu.reset();
    }
}

// The column shows only the top fifth of the level: the fill is (level - 0.8) * 5, held between 0
// and 1. So 0.9 gives 0.5, 0.99 gives 0.95, 1.5 would give 3.5 and is held at 1, and 0.8 gives 0.
TEST_F(MonitorWidgetsTest, TheThermometerFillsBlueThenTurnsRedNearTheTop)
{
    WriteReading(L"0.9", L"65 \u00B0C");
    MakeTemperature(false, ModulePath(L"SidecarMonitor"));
    // A new widget has an empty column, so a fill above 0 can only come from the first reading.
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetFill() > 0.0; }));
    EXPECT_NEAR(temperature->GetFill(), 0.5, 1e-9);
    EXPECT_EQ(temperature->GetColumnColor(), kLowColor);
    EXPECT_FALSE(temperature->GetHotImage().IsVisible());
    EXPECT_EQ(temperature->GetValueLabel().GetText(), CString(L"65 \u00B0C"));
    ASSERT_EQ(temperature->GetNormalImage().GetImageHeight(), 77) << "the atlas part of the normal thermometer";
    const ThermometerRule::Geometry& place = temperature->GetGeometry();
    EXPECT_EQ(place.y, 62);
    EXPECT_EQ(place.y1, 127);
    // The full column is 61 high, from 127 up to 66 as checked below; half of it is 30.5, rounded
    // up to 31, so the top lies at 96.
    EXPECT_EQ(place.y2, 127 - 31);
    EXPECT_EQ(temperature->GetNormalImage().GetTop(), 62);
    EXPECT_EQ(temperature->GetNormalImage().GetLeft(), place.x);

    // The text has 13 digits and the label keeps the first 9. The same reading must switch colour,
    // picture and text colour together.
    WriteReading(L"0.99", L"1234567890123");
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetColumnColor() == kHighColor; }));
    EXPECT_NEAR(temperature->GetFill(), 0.95, 1e-9);
    EXPECT_TRUE(temperature->GetHotImage().IsVisible());
    EXPECT_EQ(temperature->GetValueLabel().GetTextColor(), kHighColor);
    EXPECT_EQ(temperature->GetValueLabel().GetText(), CString(L"123456789")) << "at most 9 characters";

    WriteReading(L"1.5", L"");
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetFill() == 1.0; }));
    EXPECT_EQ(temperature->GetGeometry().y2, 66);
    // Back from hot to empty: this shows that the red colour and the hot picture are taken back
    // and do not stay once set.
    WriteReading(L"0.8", L"");
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetFill() == 0.0; }));
    EXPECT_EQ(temperature->GetGeometry().y2, temperature->GetGeometry().y1) << "an empty column";
    EXPECT_EQ(temperature->GetColumnColor(), kLowColor);
    EXPECT_FALSE(temperature->GetHotImage().IsVisible());
}

// Heatwatch itself, over the sensor library's stand-in: its package sensor's
// threshold is 85 °C, so 50 °C fills half the column and 84 °C turns it hot.
TEST_F(MonitorWidgetsTest, TheThermometerOverHeatwatchTurnsHotNearTheThresholdAndTheStopUnloadsIt)
{
    // The expected texts come from Heatwatch's own formatting and the same user language, so the
    // test also holds where temperatures are shown in Fahrenheit.
    const bool celsius = !heatwatch::UsesFahrenheit(GetUserLanguageCode().GetString());
    DescribePackageAt(50);
    MakeTemperature(false);
    // It shows its stored average first, whatever an earlier run left.
    const CString at50(heatwatch::FormatTemperature(50.0f, celsius).c_str());
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetValueLabel().GetText() == at50; }));
    // The level is a ratio of kelvin: 50 °C is 323.15 and the threshold of 85 °C is 358.15, so the
    // level is about 0.902 and the fill about 0.51. At 84 °C the same sum gives about 0.997 and
    // 0.986.
    EXPECT_NEAR(temperature->GetFill(), (323.15 / 358.15 - 0.8) * 5.0, 1e-4);
    EXPECT_EQ(temperature->GetColumnColor(), kLowColor);
    EXPECT_FALSE(temperature->GetHotImage().IsVisible());

    DescribePackageAt(84);
    const CString at84(heatwatch::FormatTemperature(84.0f, celsius).c_str());
    ASSERT_TRUE(PumpUntil([&] { return temperature->GetValueLabel().GetText() == at84; }));
    EXPECT_NEAR(temperature->GetFill(), (357.15 / 358.15 - 0.8) * 5.0, 1e-4);
    EXPECT_EQ(temperature->GetColumnColor(), kHighColor);
    EXPECT_TRUE(temperature->GetHotImage().IsVisible());

    // The widget runs its module until it goes.
    temperature.reset();
    // A null handle means that nothing in the process still holds the DLL, so the widget must have
    // given up its last reference when it was destroyed.
    EXPECT_EQ(GetModuleHandleW(L"Heatwatch.dll"), nullptr) << "the stop unloads the module";
    EXPECT_EQ(GetModuleHandleW(L"cpuidsdk.dll"), nullptr) << "and its sensor library";
}

TEST_F(MonitorWidgetsTest, NothingLoadsOnAVirtualMachine)
{
    // 84 °C would turn the thermometer hot if the module ran, so the empty column below shows that
    // it was never asked.
    DescribePackageAt(84);
    MakeTemperature(true);
    ASSERT_TRUE(PumpUntil([&] { return !temperature->IsLoading(); }));
    EXPECT_FALSE(temperature->IsMonitoring());
    EXPECT_EQ(GetModuleHandleW(L"Heatwatch.dll"), nullptr);
    EXPECT_TRUE(temperature->GetValueLabel().GetText().IsEmpty());
    EXPECT_EQ(temperature->GetFill(), 0.0);
    EXPECT_FALSE(temperature->GetHotImage().IsVisible());
}
} // namespace
