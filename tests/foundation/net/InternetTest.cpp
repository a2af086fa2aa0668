#include "foundation/net/Internet.h"
#include "foundation/net/UrlEncode.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>

TEST(UrlEncode, FormEncodesTheAnsiBytes)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* encoded;
    } cases[] = {
        {L"a b&c", L"a+b%26c"},
        {L"~*'()-_.!", L"~*'()-_.!"},
        {L"x=1/2?", L"x%3D1%2F2%3F"},
        {L"\u00e9", L"%E9"}, // the ANSI code page's byte for e with acute
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(UrlEncode(c.text).GetString()), c.encoded) << c.text;

    char small[4] = {};
    EXPECT_FALSE(UrlEncodeBuffer("a&b", small, sizeof small));
    EXPECT_STREQ(small, "a");
    EXPECT_TRUE(UrlEncodeBuffer("a b", small, sizeof small));
    EXPECT_STREQ(small, "a+b");
}

TEST(UrlEncode, ComponentsAsPercentEncodedUtf8)
{
    const struct
    {
        std::wstring text;
        const wchar_t* encoded;
    } cases[] = {
        {L"AZaz09-_.~", L"AZaz09-_.~"},
        {L"a b&c=d#e+f%g", L"a%20b%26c%3Dd%23e%2Bf%25g"},
        {L"line\nfeed", L"line%0Afeed"},
        {L"*'()!/?;:@,$[]", L"%2A%27%28%29%21%2F%3F%3B%3A%40%2C%24%5B%5D"},
        {L"\u00e9\u20ac", L"%C3%A9%E2%82%AC"},
        {L"\u65e5\u672c", L"%E6%97%A5%E6%9C%AC"},
        {L"\U0001F600", L"%F0%9F%98%80"}, // a surrogate pair is one character
        {std::wstring(L"a\0b", 3), L"a%00b"},
        {L"", L""},
        // A blank is never "+"; a lone half of a surrogate pair is the replacement character.
        {L"1. 0. 0. 0", L"1.%200.%200.%200"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), L"%EF%BF%BD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodeComponent(c.text), c.encoded) << c.encoded;
}

TEST(UrlEncode, CodeUnitsAsHexWithoutLeadingZeros)
{
    const struct
    {
        const wchar_t* text;
        bool keep;
        const wchar_t* encoded;
    } cases[] = {
        {L"Btn ok", true, L"Btn%20ok"},
        {L"a.b_c", true, L"a%2Eb%5Fc"},
        {L"line\nfeed", true, L"line%Afeed"},
        {L"\u00e9t\u00e9", true, L"\u00e9t\u00e9"}, // letters beyond ASCII stay
        {L"\u20ac1", true, L"%20AC1"},
        {L"ab1", false, L"%61%62%31"},
        {L"", true, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(UrlEncodeCodeUnits(c.text, c.keep).GetString()), c.encoded) << c.text;
}

TEST(UrlEncode, FormDecodingReplacesALonePercentAndGoesOn)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* decoded;
    } cases[] = {
        {L"a+b%26c", L"a b&c"},
        {L"100%", L"100?"},
        {L"%zz1", L"?zz1"},
        {L"%4", L"?4"},
        {L"%4g%41", L"?4gA"},
        {L"%e9t%C3", L"\u00e9t\u00c3"}, // bytes of the ANSI code page, either case
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(UrlDecode(c.text).GetString()), c.decoded) << c.text;

    const struct
    {
        char high, low;
        int value;
    } pairs[] = {{'0', '0', 0}, {'f', 'F', 255}, {'A', '9', 0xA9}, {'G', '0', -1}, {'0', ' ', -1}, {'\0', '1', -1}};
    for (const auto& p : pairs)
        EXPECT_EQ(HexPairValue(p.high, p.low), p.value) << p.high << p.low;

    // The target bounds the result, which stays terminated.
    char small[3] = {};
    EXPECT_EQ(UrlDecodeBuffer("a%41b", small, sizeof small), 2u);
    EXPECT_STREQ(small, "aA");
    EXPECT_EQ(std::wstring(PercentEscape(L"a b", true).GetString()), L"a%20b");
}

TEST(Internet, EncodeTextIsTheVariantBase64ThenFormEncoded)
{
    const Internet internet;
    EXPECT_EQ(std::wstring(internet.EncodeText(L"abc").GetString()), L"YWJj");
    EXPECT_EQ(std::wstring(internet.EncodeText(L"ab").GetString()), L"YWI%3D");
    EXPECT_EQ(std::wstring(internet.EncodeText(L"a").GetString()), L"YQ%3D%3D");
    // 0xFB 0xFF in the ANSI code page: the alphabet's "*" and "-" stay.
    EXPECT_EQ(std::wstring(internet.EncodeText(L"\u00fb\u00ff").GetString()), L"*-8%3D");
}

TEST(Internet, EscapeUrlQueryEscapesOnlyTheParameters)
{
    const Internet internet;
    EXPECT_EQ(std::wstring(internet.EscapeUrlQuery(L"http://h/a b?q=x y&p=1").GetString()),
              L"http://h/a b?p=1&q=x%20y");
}

TEST(Internet, CheckConnectionAsksOnlyForAUrl)
{
    const Internet internet;
    EXPECT_FALSE(internet.CheckConnection(L""));

    // A listening socket on the loopback address answers; a closed port does not.
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
    EXPECT_TRUE(internet.CheckConnection(url.c_str()));
    closesocket(listener);
    EXPECT_FALSE(internet.CheckConnection(url.c_str()));
    WSACleanup();
}
