/*
 * Checks how raw event arguments become hits, which collector addresses are accepted, and how the
 * hit queue behaves when full. The rules for values and addresses are tables of input and expected
 * result, so a new edge case is one more row. The hit builders and the queue are checked step by
 * step instead, where later expectations depend on the earlier calls.
 */
#include "tests/support/TraceLogWatch.h"

#include "tracker/core/HitQueue.h"
#include "tracker/core/HitRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace tracker;

// The result is the whole text or nothing, never a trimmed number: 12abc stays 12abc. Zero passes
// only as the exact text 0, so 00, 0x10 and a 0 between blanks all give an empty string, as null
// does.
TEST(HitRules, EventValueKeepsZeroAndNonZeroNumbersByTheirLeadingDigits)
{
    const struct
    {
        const wchar_t* value;
        const wchar_t* kept;
    } cases[] = {
        {L"0", L"0"}, {L"7", L"7"}, {L"12abc", L"12abc"}, {L" -3", L" -3"}, {L"+0012", L"+0012"}, {L"abc", L""},
        {L"00", L""}, {L"", L""},   {nullptr, L""},       {L"0x10", L""},   {L"-", L""},          {L" 0 ", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitRules::EventValue(c.value), c.kept) << (c.value ? c.value : L"(null)");
}

// Unlike EventValue, this gives back only the digits, without plus sign, blanks or leading zeros.
// Whatever follows them is cut, so 5&uid=... yields 5 and cannot add parameters to a request. In
// the last row the number exceeds the signed 64-bit maximum, about 9.2e18, and gives an empty
// string rather than a clamped one.
TEST(HitRules, EventIntegerIsTheNonNegativeIntegerAValueHoldsAndNothingElse)
{
    const struct
    {
        const wchar_t* value;
        const wchar_t* sent;
    } cases[] = {
        {L"0", L"0"},
        {L"7", L"7"},
        {L"12abc", L"12"},
        {L"+0012", L"12"},
        {L" 007", L"7"},
        {L"00", L"0"},
        {L"5&uid=INJECTED&t=transaction", L"5"},
        {L"7&idsite=999&rec=0", L"7"},
        {L"-3", L""},
        {L" -0", L""},
        {L"abc", L""},
        {L"&ev=1", L""},
        {L"", L""},
        {L"999999999999999999", L"999999999999999999"},
        {L"9999999999999999999", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitRules::EventInteger(c.value), c.sent) << c.value;
}

TEST(HitRules, EventDefaultsDifferBetweenTheTwoEventCalls)
{
    // The flag 0x100 has a low byte of 0, so once stays false although the flag is not zero.
    const TrackerHit event = HitRules::MakeEvent(L"", L"", L"", L"abc", L"", 0x100, L"Altivo");
    EXPECT_EQ(event.type, HitType::Event);
    EXPECT_EQ(event.category, L"unknown");
    EXPECT_EQ(event.action, L"unknown");
    EXPECT_EQ(event.label, L"");
    EXPECT_EQ(event.value, L"");
    EXPECT_EQ(event.page, L"Altivo");
    EXPECT_FALSE(event.once) << "only the low byte of the flag counts";
    EXPECT_TRUE(HitRules::MakeEvent(L"c", L"a", L"l", L"1", L"p", 1, L"Altivo").once);

    const TrackerHit text = HitRules::MakeEventText(L"c", nullptr, nullptr, L"abc", nullptr, L"Altivo");
    EXPECT_EQ(text.action, L"unknown");
    EXPECT_EQ(text.label, L"unknown");
    EXPECT_EQ(text.value, L"abc") << "the text call does not check the value";
    EXPECT_EQ(text.page, L"Altivo");
    // An empty value becomes 0 here, whereas MakeEvent leaves a value it rejects empty.
    EXPECT_EQ(HitRules::MakeEventText(L"c", L"a", L"l", L"", L"p", L"Altivo").value, L"0");
}

TEST(HitRules, StatsEventsInAnyCase)
{
    TrackerHit hit = HitRules::MakeEvent(L"stats", L"a", L"", L"", L"", 0, L"Altivo");
    EXPECT_TRUE(HitRules::IsStatsEvent(hit));
    hit.category = L"STATS2";
    EXPECT_FALSE(HitRules::IsStatsEvent(hit));
    hit.category = L"Stats";
    // The category matches again, so only the type can make this false.
    hit.type = HitType::Page;
    EXPECT_FALSE(HitRules::IsStatsEvent(hit));
}

TEST(HitRules, OnlyHttpsCollectorsWithAValidPort)
{
    // The port is cut out of the address and returned separately, with 443 when none is given.
    // 70000 does not fit the 16-bit port type; truncated, it would pass as 4464.
    const struct
    {
        const wchar_t* url;
        bool accepted;
        const wchar_t* withoutPort;
        INTERNET_PORT port;
    } cases[] = {
        {L"https://127.0.0.1:8443/collect/x?", true, L"https://127.0.0.1/collect/x?", 8443},
        {L"https://collector.example/__utm.gif?", true, L"https://collector.example/__utm.gif?", 443},
        {L"HTTPS://host?a=1", true, L"https://host?a=1", 443},
        {L"http://collector.example/__utm.gif?", false, L"", 0},
        {L"https://:443/x", false, L"", 0},
        {L"https://host:0/x", false, L"", 0},
        {L"https://host:70000/x", false, L"", 0},
        {L"https://host:12ab/x", false, L"", 0},
        {L"https://user@host/x", false, L"", 0},
        {L"ftp://host/x", false, L"", 0},
        {L"", false, L"", 0},
    };
    for (const auto& c : cases)
    {
        std::wstring withoutPort;
        INTERNET_PORT port = 0;
        EXPECT_EQ(HitRules::SplitHttpsEndpoint(c.url, withoutPort, port), c.accepted) << c.url;
        EXPECT_EQ(withoutPort, c.withoutPort) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(HitQueue, KeepsTheNewestThousandAndSaysSo)
{
    HitQueue queue;
    const TestSupport::TraceLogWatch log;
    for (int index = 0; index < 1005; ++index)
    {
        TrackerHit hit;
        hit.type = HitType::Page;
        hit.page = std::to_wstring(index);
        queue.Append(hit);
    }
    EXPECT_EQ(queue.Size(), HitQueue::kCapacity);
    // Of 1005 pages the first five, 0 to 4, were dropped, so 5 is now the oldest.
    EXPECT_EQ(queue.Take().page, L"5");
    EXPECT_TRUE(log.OwnLinesContain(L"the oldest hit dropped"));
    TrackerHit back;
    back.type = HitType::Start;
    // PutBack places the hit at the front, ahead of page 6. Taking it again leaves 999 for Clear
    // to report, and Take on the empty queue then yields a hit of type None.
    queue.PutBack(back);
    EXPECT_EQ(queue.Take().type, HitType::Start);
    EXPECT_EQ(queue.Clear(), 999u);
    EXPECT_EQ(queue.Take().type, HitType::None);
}
