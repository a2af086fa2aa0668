/*
 * Checks the texts of the classic requests piece by piece and then whole, with fixed input and no
 * tracker or network. FixedRequest supplies a request with known numbers, so that the cookie can
 * be compared with literal text and the built requests with a golden file. The derived numbers are
 * tested on their own first, and the cookie test then finds the same numbers inside a longer text.
 */
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "tracker/classic/ClassicRequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace tracker;

using TrackerTest::Hit;

namespace
{
ClassicRequest::Request FixedRequest(const std::wstring& partnerCode)
{
    ClassicRequest::Request request;
    request.collectorUrl = L"https://collector.test/__utm.gif?";
    request.counter = 4242;
    request.propertyId = L"UA-1";
    request.screenWidth = 1920;
    request.screenHeight = 1080;
    request.productName = L"Altivo Suite";
    request.language = L"en_US";
    // UA-1 gives 999857984 and a0 gives 9748, the two numbers at the front of the expected __utma
    // cookie.
    request.domainHash = ClassicRequest::DomainHash(request.propertyId);
    request.visitorNumber = ClassicRequest::VisitorNumber(L"a0");
    request.partnerCode = partnerCode;
    // In the cookie the three times follow the visitor number in __utma, then comes the 3. The 2
    // goes into __utmb, which ends with the third time.
    request.visit = {L"1700000000", L"1700000100", L"1700000200", L"3", L"2"};
    return request;
}

} // namespace

TEST(ClassicRequest, DerivedNumbers)
{
    EXPECT_EQ(ClassicRequest::DigitForm(L"a0"), L"9748");
    // MD5("UA-1") begins cb9b16e024: the codes 99 98 57 98 49 54 101 ... cut to nine digits.
    EXPECT_EQ(ClassicRequest::DomainHash(L"UA-1"), L"999857984");
    const std::wstring visitor = ClassicRequest::VisitorNumber(L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(visitor.size(), 2u * (10 * 2 + 3 * 2 + 3 * 3)); // "0"-"9" and "a"-"c" two digits, "d"-"f" three
    EXPECT_EQ(ClassicRequest::EventKey(Hit(HitType::Event, L"3", L"Clicks", L"x", L"Btn ok", L"Altivo")),
              L"130471d79901d8599d369b83dfea945c");
}

TEST(ClassicRequest, EventPartIsUpperCasedThenEncoded)
{
    const std::wstring part =
        ClassicRequest::KindPart(Hit(HitType::Event, L"3", L"Clicks", L"x", L"Btn ok", L"Main page"), L"Altivo");
    // The hit takes the label before the action, but the text names the action first. The page
    // name keeps its case.
    EXPECT_EQ(part, L"&utmt=event&utme=5(CLICKS*BTN%20OK*X)(3)&utmp=Main%20page");
}

TEST(ClassicRequest, SaleValuesCarryTotalAndTax)
{
    // The total is 9.5 x 2 = 19.00 and the tax 19 percent of it, 3.61. The item below carries the
    // unit price and the quantity instead.
    EXPECT_EQ(ClassicRequest::TransactionValue(L"id_1", L"P7", 9.5, 2),
              L"&utmtid=id_1&utmtst=P7&utmtto=19.00&utmtsp=0.00&utmttx=3.61");
    EXPECT_EQ(ClassicRequest::ItemValue(L"id_1", L"SKU-1", L"Pro licence", 9.5, 2, L"en_US"),
              L"&utmtid=id_1&utmipc=SKU-1&utmipn=Pro%20licence&utmipr=9.50&utmiqt=2&utmiva=en_US");
}

TEST(ClassicRequest, GoldenRequestsOfEveryKind)
{
    const ClassicRequest::Request plain = FixedRequest(L"");
    const ClassicRequest::Request partner = FixedRequest(L"P7");
    const struct
    {
        const char* name;
        // Refers to plain or partner above, which must outlive the table.
        const ClassicRequest::Request& request;
        TrackerHit hit;
    } cases[] = {
        {"start", plain, Hit(HitType::Start)},
        {"page", plain, Hit(HitType::Page, L"", L"", L"", L"", L"Report window")},
        {"variable", partner, Hit(HitType::Variable, L"P7", L"1", L"PHASH", L"2", L"")},
        {"transaction", plain,
         Hit(HitType::Transaction, ClassicRequest::TransactionValue(L"id_1", L"", 9.5, 2).c_str())},
        {"item", plain,
         Hit(HitType::Item, ClassicRequest::ItemValue(L"id_1", L"SKU-1", L"Pro", 9.5, 2, L"en_US").c_str())},
        {"event", plain, Hit(HitType::Event, L"3", L"Clicks", L"x", L"Btn ok", L"Altivo")},
        {"event with partner", partner, Hit(HitType::Event, L"3", L"Clicks", L"x", L"Btn ok", L"Altivo")},
    };
    std::string lines;
    // The names and requests form one text in table order, so adding, renaming or moving a row
    // changes the golden file as well.
    for (const auto& c : cases)
        lines += std::string(c.name) + "\n" + Utf8(ClassicRequest::Build(c.request, c.hit)) + "\n";
    EXPECT_TRUE(MatchesGolden(L"tracker\\classic-requests.txt", lines));
}

TEST(ClassicRequest, CookieEndsWithThePartnerCampaignOnlyWithACode)
{
    EXPECT_EQ(ClassicRequest::CookieText(FixedRequest(L"")),
              L"__utma=999857984.9748.1700000000.1700000100.1700000200.3;+__utmb=999857984.2.10.1700000200;+"
              L"__utmc=999857984");
    // The code's own brackets must arrive as %28 and %29, or the code could close the bracket of
    // utmcsr early.
    const std::wstring partner = ClassicRequest::CookieText(FixedRequest(L"P7 (x)"));
    const std::wstring end = L";+__utmz=999857984.1700000200.3.1.utmcsr=(P7%20%28x%29)|utmccn=(partners)|"
                             L"utmcmd=(unknown)";
    EXPECT_EQ(partner.substr(partner.size() - end.size()), end);
}
