// The processor load stand-in and the tests' sidecar monitor as the widgets
// load them: through the trusted loader from the fixture installation's
// modules folder, driven only through the module contract and IMonitoringModule.
#include "framework/include/ModuleTypes.h"
#include "framework/include/MonitoringInterfaces.h"
#include "framework/loading/ModuleLoader.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// The module calls back on its own thread while the test reads the count, so the counter is
// atomic.
struct Readings
{
    std::atomic<int> count{0};
};

// Counts only calls whose percent is exactly 100.0, which mark a finished reading; a null or any
// other percent is passed over. The userData must be the Readings given to SetProgressCallback,
// and it must outlive the monitoring.
bool __stdcall CountReading(void* userData, double* percent, const wchar_t*, int)
{
    auto* readings = static_cast<Readings*>(userData);
    if (percent && *percent == 100.0)
        ++readings->count;
    return true;
}

std::wstring ModulePath(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"modules\\" + name + L"\\" + name + L".dll";
}

// A cast across to another interface of the same object; it gives null if the module has no
// results.
IResultModule* Results(IModule* module)
{
    return dynamic_cast<IResultModule*>(module);
}

std::wstring ResultText(IModule* module)
{
    // Zeroed, so the text is empty if the module writes nothing.
    wchar_t buffer[64] = {};
    (void)Results(module)->GetResultText(buffer, 64, -1);
    return buffer;
}

TEST(MonitoringStandInTest, TheLoadModuleReportsEveryPeriodUntilStopped)
{
    ModuleLoader loader;
    IModule* module = loader.LoadModule(ModulePath(L"CPUMonitoringModule").c_str());
    ASSERT_NE(module, nullptr);
    // The type is a set of bits, and a monitoring module must carry the progress bit too, because
    // its readings are announced through the progress callback.
    const int type = module->GetModuleType();
    EXPECT_TRUE(type & ModuleType::kMonitoring);
    EXPECT_TRUE(type & ModuleType::kProgress);
    auto* monitor = dynamic_cast<IMonitoringModule*>(module);
    ASSERT_NE(monitor, nullptr);

    Readings readings;
    // Set before the start so that the thread finds the callback with its first reading.
    dynamic_cast<IProgressModule*>(module)->SetProgressCallback(CountReading, &readings);
    monitor->SetMonitoringInterval(60);
    ASSERT_TRUE(monitor->StartMonitoring(nullptr, 0));
    EXPECT_TRUE(monitor->StartMonitoring(nullptr, 0)) << "a second start keeps the running thread";
    // Three readings show that the module repeats by itself; one could come from the start alone.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return readings.count.load() >= 3; }));
    const double level = Results(module)->GetResultLevel(-1);
    EXPECT_GE(level, 0.0);
    EXPECT_LE(level, 1.0) << "a fraction, 1.0 = full load";
    EXPECT_EQ(ResultText(module).back(), L'%');

    monitor->StopMonitoring();
    const int stoppedAt = readings.count.load();
    // Five periods of 60 ms: a thread that was still running would have counted again by then.
    Sleep(300);
    EXPECT_EQ(readings.count.load(), stoppedAt) << "no reading after the stop returned";
    // Started again after a stop, it reports again.
    ASSERT_TRUE(monitor->StartMonitoring(nullptr, 0));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return readings.count.load() > stoppedAt; }));
    // The unload must stand here: readings is declared after loader and so is destroyed before it,
    // while the running module still holds a pointer to it.
    loader.Unload(); // destroying the running module stops it first
}

TEST(MonitoringStandInTest, TheSidecarMonitorReportsItsSidecarEveryPeriod)
{
    const std::wstring sidecar = TestSupport::ProgramFolder() + L"modules\\SidecarMonitor\\SidecarMonitor.ini";
    // The period comes from the file this time; the test never calls SetMonitoringInterval.
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"interval", L"40", sidecar.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"level", L"0.93", sidecar.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"text", L"71 C", sidecar.c_str()));

    ModuleLoader loader;
    IModule* module = loader.LoadModule(ModulePath(L"SidecarMonitor").c_str());
    ASSERT_NE(module, nullptr);
    // Compared with the whole mask, so both bits, 0x40 and 0x02, must be set; a test for non-zero
    // would accept either one.
    EXPECT_EQ(module->GetModuleType() & 0x42, 0x42);
    auto* monitor = dynamic_cast<IMonitoringModule*>(module);
    ASSERT_NE(monitor, nullptr);
    Readings readings;
    dynamic_cast<IProgressModule*>(module)->SetProgressCallback(CountReading, &readings);
    ASSERT_TRUE(monitor->StartMonitoring(L"", 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return readings.count.load() >= 1; }));
    EXPECT_DOUBLE_EQ(Results(module)->GetResultLevel(-1), 0.93);
    EXPECT_EQ(ResultText(module), L"71 C");

    // Changed while the module runs, so the new level shows that the file is read again and not
    // only at the start. 0.5 is exact in binary, which lets the wait compare with ==.
    ASSERT_TRUE(WritePrivateProfileStringW(L"reading", L"level", L"0.5", sidecar.c_str()));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return Results(module)->GetResultLevel(-1) == 0.5; }));
    monitor->StopMonitoring();
    loader.Unload();
    // The widget tests use the same file, so no reading is left behind for them.
    DeleteFileW(sidecar.c_str());
}
} // namespace
