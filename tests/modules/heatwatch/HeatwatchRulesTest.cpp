// The temperature monitor's rules without the sensor library: which sensor is
// read, how its readings average and how the temperature is worded.
#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/heatwatch/engine/BestSensor.h"
#include "modules/heatwatch/engine/SensorKinds.h"
#include "modules/heatwatch/engine/TemperatureDisplay.h"
#include "modules/heatwatch/engine/TemperatureSamples.h"
#include "modules/heatwatch/engine/TemperatureText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace heatwatch;

// The table fixes how a device class and the start of a sensor name choose the kind. The class
// decides first: "Package" is a graphics sensor on a display adapter and an unknown device on a
// battery. Within a class the prefix is matched without regard to case, as "CORE #1" and "cputin"
// show, and must be complete, so "Pack" stays kCpuUnknown. A name without a known prefix, the
// empty one included, falls to the unknown kind of its class.
TEST(HeatwatchSensorKinds, ClassAndNamePrefixGiveTheKind)
{
    struct Case
    {
        int deviceClass;
        const char* name;
        SensorKind kind;
    };
    const Case cases[] = {
        {kClassProcessor, "Package id 0", kCpuPackage},
        {kClassProcessor, "CORE #1", kCpuCore},
        {kClassProcessor, "Tdie", kCpuUnknown},
        {kClassProcessor, "", kCpuUnknown},
        {kClassProcessor, "Pack", kCpuUnknown},
        {kClassMainboard, "cputin", kCpuOnMainboard},
        {kClassMainboard, "SYSTIN", kMainboardSensor},
        {kClassMainboard, "THRM", kMainboardSensor},
        {kClassMainboard, "TMPIN2", kMainboardSensor},
        {kClassMainboard, "AuxTin1", kMainboardSensor},
        {kClassMainboard, "PCH", kMainboardUnknown},
        {kClassDiskDrive, "Assembly", kDiskSensor},
        {kClassDiskDrive, "air flow", kDiskSensor},
        {kClassDiskDrive, "Temperature", kDiskUnknown},
        {kClassDisplayAdapter, "Package", kGraphics},
        {kClassBattery, "Package", kUnknownDevice},
        {0, "Core", kUnknownDevice},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ClassifySensor(test.deviceClass, test.name), test.kind) << test.deviceClass << " " << test.name;

    EXPECT_STREQ(SensorKindName(kCpuPackage), "CPU_Pkg");
    EXPECT_STREQ(SensorKindName(kNoSensor), "NONE");
    // Thresholds are degrees Celsius for each kind. Even kNoSensor has one, 90, so a level can be
    // worked out while no sensor was found.
    EXPECT_FLOAT_EQ(SensorKindThreshold(kCpuPackage), 85.0f);
    EXPECT_FLOAT_EQ(SensorKindThreshold(kDiskUnknown), 50.0f);
    EXPECT_FLOAT_EQ(SensorKindThreshold(kGraphics), 105.0f);
    EXPECT_FLOAT_EQ(SensorKindThreshold(kNoSensor), 90.0f);
    EXPECT_STREQ(DeviceClassName(kClassDisplayAdapter), L"DisplayAdaptor");
    EXPECT_STREQ(DeviceClassName(8), L"Unknown");
}

// Both limits are excluded: 144.9 passes and 145.0 does not. The best-sensor and sample tests
// below lean on the same two limits.
TEST(HeatwatchSensorKinds, OnlyReadingsStrictlyInsideTheRangeAreValid)
{
    EXPECT_FALSE(IsValidReading(-45.0f));
    EXPECT_TRUE(IsValidReading(-44.9f));
    EXPECT_TRUE(IsValidReading(144.9f));
    EXPECT_FALSE(IsValidReading(145.0f));
}

namespace
{
// One call of BestSensorSearch::Offer as data, with the fields in the order of its parameters.
struct Offered
{
    int device;
    int sensor;
    int deviceClass;
    const char* name;
    float celsius;
};

// Offers the sensors in list order. The order is part of the input, because of two equal readings
// the one offered first is kept.
BestSensorSearch Search(const std::vector<Offered>& sensors)
{
    BestSensorSearch search;
    for (const Offered& s : sensors)
        search.Offer(s.device, s.sensor, s.deviceClass, s.name, s.celsius);
    return search;
}
} // namespace

// The kind outranks the temperature, which only decides between sensors of the same kind. Device
// and sensor indices play no part beyond the order of the offers.
TEST(HeatwatchBestSensor, TheBestKindWinsThenTheHottestOverAllDevices)
{
    struct Case
    {
        const char* title;
        std::vector<Offered> sensors;
        SensorKind kind;
        int device;
        int sensor;
    };
    // In the first case the core at 60 leads until the package at 50 is offered and replaces it,
    // although cooler. In the invalid cases 145 and -45 lie exactly on the excluded limits, so
    // even a package there loses to a disk at 35, or leaves no sensor at all.
    const Case cases[] = {
        {"a package beats a hotter core",
         {{0, 0, kClassProcessor, "Core #0", 60.0f}, {0, 1, kClassProcessor, "Package", 50.0f}},
         kCpuPackage,
         0,
         1},
        {"the hotter package on the first of two devices",
         {{0, 0, kClassProcessor, "Package", 70.0f}, {1, 0, kClassProcessor, "Package", 55.0f}},
         kCpuPackage,
         0,
         0},
        {"a hotter package on a later device",
         {{0, 0, kClassProcessor, "Package", 55.0f}, {1, 3, kClassProcessor, "Package", 70.0f}},
         kCpuPackage,
         1,
         3},
        {"of two equal readings the first stays",
         {{0, 0, kClassMainboard, "SYSTIN", 40.0f}, {0, 1, kClassMainboard, "THRM", 40.0f}},
         kMainboardSensor,
         0,
         0},
        {"an invalid package leaves the disk",
         {{0, 0, kClassProcessor, "Package", 145.0f}, {1, 0, kClassDiskDrive, "Assembly", 35.0f}},
         kDiskSensor,
         1,
         0},
        {"nothing valid is nothing found",
         {{0, 0, kClassProcessor, "Package", -45.0f}, {0, 1, kClassProcessor, "Core", 200.0f}},
         kNoSensor,
         -1,
         -1},
    };
    for (const Case& test : cases)
    {
        const BestSensorSearch search = Search(test.sensors);
        // An empty result must agree in all its parts: Found() is false, the kind is kNoSensor and
        // both indices are -1.
        EXPECT_EQ(search.Found(), test.kind != kNoSensor) << test.title;
        EXPECT_EQ(search.Best().kind, test.kind) << test.title;
        EXPECT_EQ(search.Best().device, test.device) << test.title;
        EXPECT_EQ(search.Best().sensor, test.sensor) << test.title;
    }
}

TEST(HeatwatchBestSensor, ThePackageAtFiftyGivesItsThresholdAndLevel)
{
    const BestSensorSearch search =
        Search({{0, 0, kClassProcessor, "Core #0", 60.0f}, {0, 1, kClassProcessor, "Package", 50.0f}});
    // Sensor 0, the core, led before the package at index 1 took over, and previousSensor reports
    // that index.
    EXPECT_EQ(search.Best().previousSensor, 0);
    EXPECT_FLOAT_EQ(search.Best().threshold, 85.0f);
    // The ratio is taken between absolute temperatures: 50 + 273.15 = 323.15 over 85 + 273.15 =
    // 358.15, about 0.902. Dividing the Celsius values would give 0.588.
    EXPECT_NEAR(monitoring::ThresholdRatio(50.0f, search.Best().threshold), 323.15 / 358.15, 1e-6);
}

// Samples are kept as whole thousandths of a degree. The average covers a window of six readings,
// while the minimum and maximum reach further back.
TEST(HeatwatchSamples, TheLastSixReadingsAverageTruncated)
{
    // The argument is the average of an earlier run, here 35 °C, which stands in until a first
    // reading is added.
    TemperatureSamples samples(35000);
    EXPECT_EQ(samples.Average(), 35000) << "the stored average while nothing was read";

    // Seven readings go into a window of six, so 40 drops out and 41 to 46 sum to 261, or 43.5 on
    // average. The minimum of 70000 still comes from the dropped first reading (30 + 40), the
    // maximum of 96000 from the last (50 + 46).
    for (int celsius = 40; celsius <= 46; ++celsius)
        samples.Add(static_cast<float>(celsius), 30.0f + celsius, 50.0f + celsius);
    EXPECT_EQ(samples.Count(), 6);
    EXPECT_EQ(samples.Average(), 43500) << "the mean of 41 to 46";
    EXPECT_EQ(samples.Minimum(), 70000);
    EXPECT_EQ(samples.Maximum(), 96000);

    // Reset discards the readings but not the stored average, which shows again at once.
    samples.Reset();
    EXPECT_EQ(samples.Average(), 35000);
    samples.Add(40.0f, 40.0f, 40.0f);
    samples.Add(40.0f, 40.0f, 40.0f);
    // The readings add up to 40000 + 40000 + 40250 = 120250, and a third of that is 40083.33, so
    // the integer result loses its fraction.
    samples.Add(40.25f, 40.0f, 40.0f);
    EXPECT_EQ(samples.Average(), 40083) << "120250 / 3 truncated";
    EXPECT_EQ(ToMilliDegrees(-0.5f), -500);
}

// A reading outside the valid range is refused together with its minimum and maximum, even when
// those are plausible. A valid reading is kept whatever its extremes are; an absurd extreme is
// replaced by the reading itself.
TEST(HeatwatchSamples, AReadingThatIsNoTemperatureIsDroppedWithItsExtremes)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float reading;
        float minimum;
        float maximum;
        bool kept;
        int average; // after 50 °C (reported 45 to 60) and this reading
        int lowest;
        int highest;
    } cases[] = {
        {"a temperature", 52.0f, 44.0f, 61.0f, true, 51000, 44000, 61000},
        {"not a number", kNan, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"infinity", kInf, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"minus infinity", -kInf, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"-1000", -1000.0f, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"1e30", 1e30f, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"-45 itself", -45.0f, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"145 itself", 145.0f, 44.0f, 61.0f, false, 50000, 45000, 60000},
        {"absurd extremes count as the reading", 52.0f, kNan, 1e30f, true, 51000, 45000, 60000},
        {"absurd extremes below and above", 40.0f, -1000.0f, kInf, true, 45000, 40000, 60000},
    };
    // Two of the rows traced: 52 with absurd extremes counts as 52 for both, which leaves 45 and
    // 60 in place and averages (50 + 52) / 2 = 51. With 40 the replaced minimum is lower than 45,
    // so the lowest becomes 40000 while the highest stays at 60000.
    for (const auto& c : cases)
    {
        TemperatureSamples samples(35000);
        // Each case starts from one good reading, so a refused second one must leave count,
        // average and extremes exactly as they were.
        ASSERT_TRUE(samples.Add(50.0f, 45.0f, 60.0f));
        EXPECT_EQ(samples.Add(c.reading, c.minimum, c.maximum), c.kept) << c.name;
        EXPECT_EQ(samples.Count(), c.kept ? 2 : 1) << c.name;
        EXPECT_EQ(samples.Average(), c.average) << c.name;
        EXPECT_EQ(samples.Minimum(), c.lowest) << c.name;
        EXPECT_EQ(samples.Maximum(), c.highest) << c.name;
    }
    // A refused first reading must not count as a reading, or the average would no longer fall
    // back to the stored one.
    TemperatureSamples none(35000);
    EXPECT_FALSE(none.Add(kNan, kNan, kNan));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.Average(), 35000) << "nothing read: the stored average still shows";
}

// The "_US" ending picks Fahrenheit, so Spanish in that territory gets it too. The ending must
// follow something: "_US" alone does not qualify.
TEST(HeatwatchText, TheUnitFollowsTheLanguageAndRoundsHalfUp)
{
    EXPECT_TRUE(UsesFahrenheit(L"en_US"));
    EXPECT_TRUE(UsesFahrenheit(L"es_US"));
    EXPECT_FALSE(UsesFahrenheit(L"de_DE"));
    EXPECT_FALSE(UsesFahrenheit(L"_US")) << "not at the first character";
    EXPECT_FALSE(UsesFahrenheit(L""));

    struct Case
    {
        float celsius;
        bool celsiusUnit;
        std::wstring text;
    };
    // 50 °C is 50 * 9 / 5 + 32 = 122 °F. In Celsius 50.4 goes down to 50, and 50.5, exactly half,
    // goes up to 51.
    const Case cases[] = {
        {50.0f, true, L"50\u00B0C"}, {50.0f, false, L"122\u00B0F"}, {35.0f, false, L"95\u00B0F"},
        {50.4f, true, L"50\u00B0C"}, {50.5f, true, L"51\u00B0C"},   {28.0f, true, L"28\u00B0C"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FormatTemperature(test.celsius, test.celsiusUnit), test.text) << test.celsius;
    EXPECT_FLOAT_EQ(InUnit(50.0f, false), 122.0f);
}

// Present returns the value in the selected unit but rewrites the text only for a Celsius value
// other than the last one. The steps therefore depend on each other and cannot be reordered.
TEST(HeatwatchDisplay, TextAndLevelFollowTheValueInTheSelectedUnit)
{
    // The constructor takes true for Celsius, hence the negation: en_US gives false and
    // Fahrenheit.
    TemperatureDisplay display(!UsesFahrenheit(L"en_US"));
    EXPECT_FLOAT_EQ(display.Present(50.0f, 85.0f), 122.0f);
    EXPECT_EQ(display.Text(), L"122\u00B0F");
    EXPECT_NEAR(display.Level(), 323.15 / 358.15, 1e-6) << "the level is in kelvin whatever the unit";

    // Switching the unit changes what Present returns at once, but 50 was already shown, so the
    // old Fahrenheit text remains until 51 arrives.
    display.UseCelsius();
    EXPECT_FLOAT_EQ(display.Present(50.0f, 85.0f), 50.0f);
    EXPECT_EQ(display.Text(), L"122\u00B0F") << "the text changes with the next other value";
    display.Present(51.0f, 85.0f);
    EXPECT_EQ(display.Text(), L"51\u00B0C");

    // Forget drops the remembered value. The 51 that follows is then treated as new and the level
    // is worked out with the new threshold: 324.15 / 363.15.
    display.Forget();
    display.Present(51.0f, 90.0f);
    EXPECT_NEAR(display.Level(), 324.15 / 363.15, 1e-6) << "after a start or stop the same value is written again";
}

TEST(HeatwatchDisplay, WithoutReadingsTheStoredAverageShows)
{
    const TemperatureSamples samples(35000);
    for (const bool celsius : {true, false})
    {
        TemperatureDisplay display(celsius);
        // Average() is in thousandths of a degree and Present takes degrees, so 35000 becomes
        // 35.0, shown as 35 °C or 95 °F.
        display.Present(static_cast<float>(samples.Average()) / 1000.0f, 90.0f);
        EXPECT_EQ(display.Text(), celsius ? L"35\u00B0C" : L"95\u00B0F");
    }
}
