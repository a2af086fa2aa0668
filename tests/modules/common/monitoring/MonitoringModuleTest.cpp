// The monitoring base's loop, on a test module built on it: readings, warnings,
// the fallback to the module's own check, the host's callbacks and the stop.
#include "modules/common/monitoring/MonitoringModule.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace monitoring;

namespace
{
// The stop sits in the most derived destructor, so the loop has ended before checks and the
// overridden methods are gone; a stop left to the base destructor would come after they were
// destroyed.
class CTestMonitor final : public CMonitoringModule
{
  public:
    ~CTestMonitor() override { StopMonitoring(); }
    void ExecuteCheckInternal(int) override { ++checks; }
    void ExecuteResolveInternal(int) override {}
    // Atomic because the loop raises it while the test polls it before any stop.
    std::atomic<int> checks{0};
};

// What the callbacks saw, shared as their context.
struct Readings
{
    // This and the counters below are atomic since the callbacks change them during the loop while
    // the test's own thread reads them.
    std::atomic<float> value{0.0f};
    std::atomic<int> values{0};
    std::atomic<int> warnings{0};
    std::atomic<int> reports{0}; // host callbacks with 100
    // Set before StartMonitoring and only read afterwards, so a plain pointer is enough.
    CMonitoringModule* stopFromCallback = nullptr;
};

float __cdecl ReadValue(void* context)
{
    auto* readings = static_cast<Readings*>(context);
    // Counted before the stop is asked for, so the reading that ends the loop is counted too.
    ++readings->values;
    if (readings->stopFromCallback != nullptr)
        readings->stopFromCallback->StopMonitoring();
    return readings->value;
}

void __cdecl Warn(void* context)
{
    ++static_cast<Readings*>(context)->warnings;
}

bool __stdcall OnProgress(void* context, double* percent, const wchar_t*, int)
{
    // Only a report of exactly 100 counts, so reports of other percentages do not disturb the
    // comparison of reports with values.
    if (*percent == 100.0)
        ++static_cast<Readings*>(context)->reports;
    return true;
}

constexpr int kShortInterval = 20;
} // namespace

TEST(MonitoringModule, WarnsInEveryPeriodStrictlyAboveTheThreshold)
{
    struct Case
    {
        const char* name;
        float value;
        bool warns;
    };
    // With the threshold at 60, a reading of 60.0 must stay silent while 60.01 must warn.
    const Case cases[] = {
        {"equal to the threshold", 60.0f, false}, {"just above", 60.01f, true}, {"below", 20.0f, false}};
    for (const Case& test : cases)
    {
        CTestMonitor module;
        Readings readings;
        readings.value = test.value;
        module.SetProgressCallback(OnProgress, &readings);
        module.SetMonitoringCallback(&readings, ReadValue);
        module.SetWarningCallback(&readings, Warn, 60.0f);
        module.SetMonitoringInterval(kShortInterval);
        ASSERT_TRUE(module.StartMonitoring(nullptr, 0));
        // Three reports make sure that the counts below cover several periods and not just the
        // first.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return readings.reports >= 3; })) << test.name;
        // Stopped before the counters are compared: a running loop could raise one of them between
        // two reads.
        module.StopMonitoring();
        const int values = readings.values;
        // Every period's reading reached the host: one report per value.
        EXPECT_EQ(readings.reports.load(), values) << test.name;
        // A warning is due for each reading, not just for the first one above: three readings of
        // 60.01 give three warnings.
        EXPECT_EQ(readings.warnings.load(), test.warns ? values : 0) << test.name;
        EXPECT_EQ(module.GetLastValue(), test.value) << test.name;
    }
}

TEST(MonitoringModule, WithoutAValueCallbackRunsItsOwnCheckEachPeriod)
{
    CTestMonitor module;
    module.SetMonitoringInterval(kShortInterval);
    ASSERT_TRUE(module.StartMonitoring(nullptr, 0));
    EXPECT_TRUE(module.IsMonitoringRunning());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return module.checks >= 3; }));
    module.StopMonitoring();
    EXPECT_FALSE(module.IsMonitoringRunning());
    // No callback comes after the stop returned.
    const int checks = module.checks;
    // Five intervals, 100 ms, in which a loop still running would have raised the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kShortInterval));
    EXPECT_EQ(module.checks.load(), checks);
}

TEST(MonitoringModule, AnIntervalOfZeroDoesNotWait)
{
    CTestMonitor module;
    Readings readings;
    module.SetMonitoringCallback(&readings, ReadValue);
    module.SetMonitoringInterval(0);
    ASSERT_TRUE(module.StartMonitoring(nullptr, 0));
    // A pause of even a second between readings would take minutes for these.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return readings.values >= 200; }));
    module.StopMonitoring();
}

TEST(MonitoringModule, StopsWithoutAStartAndFromInsideItsOwnCallback)
{
    CTestMonitor never;
    never.StopMonitoring();
    EXPECT_FALSE(never.IsMonitoringRunning());

    CTestMonitor module;
    Readings readings;
    // ReadValue will call StopMonitoring on the module that is calling it.
    readings.stopFromCallback = &module;
    module.SetProgressCallback(OnProgress, &readings);
    module.SetMonitoringCallback(&readings, ReadValue);
    module.SetMonitoringInterval(kShortInterval);
    ASSERT_TRUE(module.StartMonitoring(nullptr, 0));
    // The loop ends after the callback that asked, without waiting on itself.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return readings.values >= 1; }));
    // Ten intervals, 200 ms: time for several more readings if the stop from inside had not held.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kShortInterval));
    EXPECT_EQ(readings.values.load(), 1);
    // A second stop, now from outside, must be harmless after the loop was already asked to end.
    module.StopMonitoring();
    EXPECT_FALSE(module.IsMonitoringRunning());
}

TEST(MonitoringModule, ThresholdRatioIsInKelvinAndZeroWithoutAThreshold)
{
    struct Case
    {
        float value;
        float threshold;
        float ratio;
    };
    // 26.85 and 126.85 become 300 and 400 once 273.15 is added, hence 0.75. Thresholds of 1234 and
    // 5000 give 0 although a division would be possible, so they count as no threshold; -273.15
    // would make the divisor zero.
    const Case cases[] = {
        {80.0f, 80.0f, 1.0f},   {26.85f, 126.85f, 0.75f},                          // 300 K against 400 K
        {50.0f, 1234.0f, 0.0f}, {50.0f, 5000.0f, 0.0f},   {50.0f, -273.15f, 0.0f}, // no division by zero
    };
    for (const Case& test : cases)
        EXPECT_NEAR(ThresholdRatio(test.value, test.threshold), test.ratio, 1e-4f)
            << test.value << " against " << test.threshold;

    CTestMonitor module;
    EXPECT_EQ(module.GetThresholdRatio(90.0f), 0.0f);
    // The ratio needs only the threshold, so both the context and the callback may be null.
    module.SetWarningCallback(nullptr, nullptr, 80.0f);
    EXPECT_NEAR(module.GetThresholdRatio(80.0f), 1.0f, 1e-6f);
    // CTestMonitor does not override the type, so this is the value the base gives.
    EXPECT_EQ(module.GetModuleType(), 0x24F);
}
