// The Universal Analytics payloads and the KPI request URLs, as pure texts.
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "tracker/kpi/KpiRequest.h"
#include "tracker/ua/UaPayload.h"

#include <gtest/gtest.h>

#include <string>

using namespace tracker;

using TrackerTest::Hit;

// Compares the text builders' results with literals and a golden file, with no tracker, config or
// sender involved. The payload tests build the common part once and join it with one hit of each
// kind; the KPI test fills a Request and expects one shared head, followed by event fields where
// the hit is an event. Hit() takes value, category, label, action and page in that order, so the
// label stands before the action.
TEST(UaPayload, ClientIdHasTheShapeOfAVersionFourUuid)
{
    // The 32 digits keep their places except two: the 13th, c, becomes 4 and the 17th, 0, becomes
    // a. Dashes then split them 8-4-4-4-12.
    const std::wstring id = UaPayload::ClientIdFromDigest(L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(id, L"01234567-89ab-4def-a123-456789abcdef");
    // A digest that is too short gives an empty id, not a partial one.
    EXPECT_EQ(UaPayload::ClientIdFromDigest(L"0123"), L"");
}

TEST(UaPayload, GoldenPayloadsOfEveryKind)
{
    UaPayload::Common common;
    common.version = L"1";
    common.trackingId = L"UA-1";
    common.programFileName = L"Altivo.exe";
    common.clientId = L"01234567-89ab-4def-a123-456789abcdef";
    common.clientIdentity = L"0123456789abcdef0123456789abcdef";
    common.partnerCode = L"P7";
    common.screenWidth = 1920;
    common.screenHeight = 1080;
    common.language = L"en_US";
    common.productName = L"Altivo Suite";
    const std::wstring part = UaPayload::CommonPart(common);
    // The form of a generated order id: the client id, an underscore and the tick count.
    const std::wstring order = L"01234567-89ab-4def-a123-456789abcdef_5000";
    const struct
    {
        const char* name;
        TrackerHit hit;
    } cases[] = {
        {"start", Hit(HitType::Start)},
        {"page", Hit(HitType::Page, L"", L"", L"", L"", L"Report window")},
        {"event", Hit(HitType::Event, L"3", L"Clicks", L"Btn ok", L"Open")},
        {"event without label and value", Hit(HitType::Event, L"", L"Clicks", L"", L"Open")},
        {"transaction",
         Hit(HitType::Transaction, UaPayload::TransactionValue(9.5, 2).c_str(), order.c_str(), L"", L"P7")},
        {"item", Hit(HitType::Item, UaPayload::ItemValue(9.5, 2).c_str(), order.c_str(), L"SKU-1", L"P7")},
    };
    std::string lines;
    // The case name goes before each payload, so a difference in the golden file shows which kind
    // changed.
    for (const auto& c : cases)
        lines += std::string(c.name) + "\n" + Utf8(UaPayload::HitPayload(part, c.hit, L"Altivo Suite")) + "\n";
    EXPECT_TRUE(MatchesGolden(L"tracker\\ua-payloads.txt", lines));
    // A custom variable has no payload of its own here, and the result is empty.
    EXPECT_EQ(UaPayload::HitPayload(part, Hit(HitType::Variable, L"P7", L"1", L"PHASH", L"2"), L"Altivo"), L"");
}

TEST(KpiRequest, BaseLanguageAndEventParts)
{
    // The base ends ready for the first parameter: a question mark is added if the URL has none,
    // otherwise an ampersand.
    EXPECT_EQ(KpiRequest::Base(L"https://kpi.test/piwik.php"), L"https://kpi.test/piwik.php?");
    EXPECT_EQ(KpiRequest::Base(L"https://kpi.test/piwik.php?site=2"), L"https://kpi.test/piwik.php?site=2&");
    // The language comes from the first code and the region from the second, both in lower case:
    // de_DE with de_AT gives de-at. A second code without an underscore, as in the next check, is
    // taken whole.
    EXPECT_EQ(KpiRequest::Language(L"de_DE", L"de_AT"), L"de-at");
    EXPECT_EQ(KpiRequest::Language(L"EN_US", L"XX"), L"en-xx");

    KpiRequest::Request request;
    request.base = KpiRequest::Base(L"https://kpi.test/piwik.php");
    request.siteId = L"1";
    request.userAgent = L"Altivo/1.2.3 (Windows NT 6.1; WOW64)";
    request.siteText = L"altivo.test";
    request.installId = L"00112233445566778899aabbccddeeff";
    request.language = KpiRequest::Language(L"de_DE", L"de_AT");
    request.ticks = 5000;
    request.partnerCode = L"P7";
    request.source = L"mail";
    const std::wstring head = L"https://kpi.test/piwik.php?send_image=0&rec=1&apiv=1&idsite=1&ua=Altivo%2F1.2.3%20%28"
                              L"Windows%20NT%206.1%3B%20WOW64%29&url=altivo.test&uid=00112233445566778899aabbccdd"
                              L"eeff&lang=de-at&rand=5000&_rcn=P7&_rck=mail";
    // A start and a page view give the same URL; the page name Report appears nowhere in it.
    EXPECT_EQ(KpiRequest::Build(request, Hit(HitType::Start)), head);
    EXPECT_EQ(KpiRequest::Build(request, Hit(HitType::Page, L"", L"", L"", L"", L"Report")), head);
    // An empty value still leaves the e_v key in place, and the space in the label becomes %20.
    EXPECT_EQ(KpiRequest::Build(request, Hit(HitType::Event, L"", L"Clicks", L"Btn ok", L"Open")),
              head + L"&e_c=Clicks&e_a=Open&e_n=Btn%20ok&e_v=");
    EXPECT_EQ(KpiRequest::Build(request, Hit(HitType::Event, L"3", L"a.b", L"", L"x")),
              head + L"&e_c=a.b&e_a=x&e_n=&e_v=3");
}
