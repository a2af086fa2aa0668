/*
 * Checks how WMI values become property records and how those records become a hardware inventory.
 * Most tests fill real VARIANTs, pass them through ConvertWmiVariant, gather the records into a
 * WmiRow and read them back through the row's getters. The same hand-made rows go straight into
 * CollectVideoControllers and CollectDiskDrives, so the selection rules need no WMI service. The
 * last test queries the live service instead.
 */
#include "foundation/identity/HardwareInfo.h"
#include "foundation/identity/WmiConnection.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <ctime>

namespace
{
// A property as WMI hands it over, converted by the production conversion.
class Variant
{
  public:
    // VariantInit sets the type to VT_EMPTY, so the destructor's VariantClear is valid even when
    // no value was stored.
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    // A copy would own the same BSTR, and two destructors would free it twice.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT& operator*() { return m_value; }

  private:
    VARIANT m_value;
};

WmiPropertyRecord Text(const wchar_t* name, const wchar_t* text)
{
    Variant value;
    V_VT(&*value) = VT_BSTR;
    // The variant owns this string, and its destructor frees it after the returned record has been
    // built.
    V_BSTR(&*value) = SysAllocString(text);
    return ConvertWmiVariant(name, *value);
}

WmiPropertyRecord Int32(const wchar_t* name, LONG number)
{
    Variant value;
    V_VT(&*value) = VT_I4;
    V_I4(&*value) = number;
    return ConvertWmiVariant(name, *value);
}

// Keeps the order of the list, so a test can address a property by its position.
WmiRow Row(std::initializer_list<WmiPropertyRecord> properties)
{
    WmiRow row;
    row.properties.assign(properties.begin(), properties.end());
    return row;
}

TEST(WmiRows, VariantsBecomeTheirKindAndReadBackAsTextAndNumbers)
{
    Variant big;
    V_VT(&*big) = VT_UI8;
    // Needs more than 32 bits: cut to 32, 6000000000 would read back as 1705032704.
    V_UI8(&*big) = 6000000000ull;
    Variant flag;
    V_VT(&*flag) = VT_BOOL;
    V_BOOL(&*flag) = VARIANT_TRUE;
    Variant negative;
    V_VT(&*negative) = VT_I2;
    V_I2(&*negative) = -5;
    Variant unsignedShort;
    V_VT(&*unsignedShort) = VT_UI2;
    // Read as a signed short this would be -1, so the expected text 65535 shows that the unsigned
    // type is kept.
    V_UI2(&*unsignedShort) = 0xFFFF;
    Variant nothing;
    V_VT(&*nothing) = VT_NULL;

    const WmiRow row = Row({ConvertWmiVariant(L"Capacity", *big), ConvertWmiVariant(L"Primary", *flag),
                            ConvertWmiVariant(L"Offset", *negative), ConvertWmiVariant(L"Port", *unsignedShort),
                            ConvertWmiVariant(L"Missing", *nothing), Text(L"Name", L"Wine CPU"), Text(L"Zero", L"0"),
                            Text(L"Word", L"abc")});
    EXPECT_EQ(row.properties[0].name, CString(L"CAPACITY"));
    // Index 4 is the VT_NULL property. It keeps its place in the row but reads as empty text, just
    // as an absent name does.
    EXPECT_EQ(row.properties[4].kind, WmiKind::Unsupported);

    int64_t number = 0;
    EXPECT_EQ(row.GetValueText(L"capacity"), CString(L"6000000000"));
    EXPECT_TRUE(row.GetValueInt64(L"Capacity", &number));
    EXPECT_EQ(number, 6000000000ll);
    EXPECT_EQ(row.GetValueText(L"primary"), CString(L"true"));
    EXPECT_EQ(row.GetValueText(L"Offset"), CString(L"-5"));
    EXPECT_EQ(row.GetValueText(L"Port"), CString(L"65535"));
    EXPECT_EQ(row.GetValueText(L"name"), CString(L"Wine CPU"));
    EXPECT_TRUE(row.GetValueText(L"Missing").IsEmpty());
    EXPECT_TRUE(row.GetValueText(L"NoSuchProperty").IsEmpty());

    // Starting from 99 shows that the 0 below was stored and not merely left over.
    number = 99;
    EXPECT_TRUE(row.GetValueInt64(L"Zero", &number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(row.GetValueInt64(L"Word", &number));
    EXPECT_FALSE(row.GetValueInt64(L"Capacity", nullptr));
}

TEST(WmiRows, DateTextsAreReadAsLocalTimeWithoutTheirOffset)
{
    int64_t time = 0;
    ASSERT_TRUE(ParseWmiDateTime(L"20140131235959.000000+060", &time));
    // Converting back with the local time zone makes the check independent of the machine's zone;
    // the +060 in the text must not shift the hour.
    const __time64_t value = time;
    std::tm local{};
    ASSERT_EQ(_localtime64_s(&local, &value), 0);
    // tm_year counts from 1900 and tm_mon from 0, so January 2014 is 114 and 0.
    EXPECT_EQ(local.tm_year, 114);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_hour, 23);
    EXPECT_EQ(local.tm_min, 59);
    EXPECT_EQ(local.tm_sec, 59);

    // In order: month 13, year 0, one digit short, a letter in the month, day 32 and hour 25.
    for (const wchar_t* bad : {L"20141331235959.000000+060", L"00000131235959", L"2014013123595", L"2014x131235959",
                               L"20140132235959", L"20140131255959"})
        EXPECT_FALSE(ParseWmiDateTime(bad, &time)) << bad;

    const WmiRow row = Row({Text(L"InstallDate", L"20140131235959.000000+060")});
    int64_t fromRow = 0;
    EXPECT_TRUE(row.GetValueTime(L"installdate", &fromRow));
    EXPECT_EQ(fromRow, time);
}

TEST(HardwareInfo, OnlyWorkingVideoControllersCountAndTheLargestMemoryWins)
{
    struct Case
    {
        std::vector<WmiRow> rows;
        const wchar_t* description;
        int64_t memory;
    };
    auto controller = [](const wchar_t* description, LONG memory, LONG errorCode) {
        return Row({Text(L"Description", description), Int32(L"AdapterRAM", memory),
                    Int32(L"ConfigManagerErrorCode", errorCode)});
    };
    // In the first case Second has more memory, but its error code 22 excludes it, leaving 256.
    // When no controller works, the first one listed is taken. Descriptions are trimmed, and a
    // negative size counts by its magnitude.
    const Case cases[] = {
        {{controller(L"First", 256, 0), controller(L"Second", 512, 22)}, L"First", 256},
        {{controller(L"First", 256, 0), controller(L"Second", 512, 0)}, L"First / Second", 512},
        {{controller(L"Broken", 128, 22), controller(L"Gone", 64, 43)}, L"Broken", 128},
        {{controller(L" Padded ", -1024, 0)}, L"Padded", 1024},
        {{}, L"", 0},
    };
    for (const Case& test : cases)
    {
        HardwareInfoRecord record;
        CollectVideoControllers(test.rows, record);
        EXPECT_EQ(record.videoDescription, CString(test.description));
        EXPECT_EQ(record.videoMemory, test.memory) << test.description;
    }
}

TEST(HardwareInfo, OnlyIdeAndScsiDisksAreListedOnePerLine)
{
    auto disk = [](const wchar_t* type, const wchar_t* model, LONG index) {
        return Row({Text(L"InterfaceType", type), Text(L"Model", model), Int32(L"Index", index)});
    };
    HardwareInfoRecord record;
    // The USB stick is dropped without renumbering, so the indexes read 0 and 2 and stay line by
    // line beside their models. The lower-case type still matches.
    CollectDiskDrives({disk(L"IDE", L"Disk A", 0), disk(L"USB", L"Stick", 1), disk(L"scsi", L"Disk B ", 2)}, record);
    EXPECT_EQ(record.diskModels, CString(L"Disk A\nDisk B"));
    EXPECT_EQ(record.diskIndexes, CString(L"0\n2"));
}

TEST(HardwareInfo, WineAnswersTheInventoryItKnows)
{
    CWmiConnection wmi;
    ASSERT_TRUE(wmi.IsConnected());
    std::vector<WmiRow> rows;
    ASSERT_TRUE(wmi.Query(L"SELECT * FROM Win32_Processor", &rows));
    // Stops the test here on an empty result, because front() needs at least one row.
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(rows.front().GetValueText(L"Name").IsEmpty());

    const HardwareInfoRecord record = GetHardwareInfo();
    EXPECT_FALSE(record.processorName.IsEmpty());
    EXPECT_GT(record.memoryBytes, 0u);
    EXPECT_FALSE(record.memoryText.IsEmpty());
    EXPECT_FALSE(record.manufacturer.IsEmpty());
    // Kept: the second call gives the same record.
    EXPECT_EQ(GetHardwareInfo().processorName, record.processorName);
}
} // namespace
