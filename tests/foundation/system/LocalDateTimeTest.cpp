// Dates and times in the user's formats, in a locale made for the call only.
#include "foundation/system/LocalDateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

namespace
{
// 14 November 2023 around noon in every time zone.
constexpr int64_t kMoment = 1699963200;
constexpr char kGerman[] = "German_Germany.1252";
} // namespace

TEST(LocalDateTime, ANamedLocaleFormatsDateTimeAndBoth)
{
    CString time;
    CString both;
    const CString date = FormatLocalDateTimeIn(kGerman, kMoment, &time, &both);
    EXPECT_STREQ(date.GetString(), L"14.11.2023");
    EXPECT_EQ(time.GetLength(), 8) << "hh:mm:ss";
    EXPECT_NE(std::wstring(both.GetString()).find(L"14.11.2023"), std::wstring::npos) << both.GetString();

    const CString english = FormatLocalDateTimeIn("English_United States.1252", kMoment);
    // Month first; the year's digits are the run-time's choice (Wine's writes all four).
    EXPECT_EQ(std::wstring(english.GetString()).rfind(L"11/14/", 0), 0u) << english.GetString();
    // A name the run-time does not know falls back to the user's default locale.
    EXPECT_STREQ(FormatLocalDateTimeIn("Nowhere_Noland.1252", kMoment).GetString(),
                 FormatLocalDateTimeIn("", kMoment).GetString());
    EXPECT_FALSE(FormatLocalDateTime(kMoment).IsEmpty());
}

TEST(LocalDateTime, ANegativeMomentGivesEmptyTexts)
{
    CString time(L"old");
    CString both(L"old");
    EXPECT_TRUE(FormatLocalDateTime(-1, &time, &both).IsEmpty());
    EXPECT_TRUE(time.IsEmpty());
    EXPECT_TRUE(both.IsEmpty());
}

TEST(LocalDateTime, NumbersOfOtherThreadsKeepTheirDecimalPoint)
{
    // A process-wide switch to a German locale would make the run-time's "%f"
    // write a comma, and its number reading stop at the dot, on every thread.
    std::atomic<bool> stop{false};
    std::thread formatter([&] {
        while (!stop)
            FormatLocalDateTimeIn(kGerman, kMoment);
    });
    int commas = 0;
    for (int i = 0; i < 20000; ++i)
    {
        wchar_t text[32] = {};
        _snwprintf(text, 31, L"%f", 1.5);
        if (wcscmp(text, L"1.500000") != 0 || wcstod(L"2.5", nullptr) != 2.5)
            ++commas;
    }
    stop = true;
    formatter.join();
    EXPECT_EQ(commas, 0);
}
