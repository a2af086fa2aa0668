#include "foundation/net/KvURL.h"
#include "foundation/net/UrlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring W(const KvString& text)
{
    return text.GetString();
}

std::wstring Params(const KvURL& url)
{
    std::wstring all;
    for (size_t i = 0; i < url.GetQueryParamCount(); ++i)
    {
        KvString name, value;
        url.GetQueryParam(i, name, value);
        all += W(name) + L"=" + W(value) + L";";
    }
    return all;
}
} // namespace

TEST(KvURL, AFullHttpUrlParsesIntoItsPartsAndComposesBack)
{
    const wchar_t kText[] = L"http://jan:secret@www.example.com:8080/docs/page.html?b=2&a=1#top";
    KvURL url(kText);
    EXPECT_EQ(url.GetScheme(), KvUrlScheme::Http);
    EXPECT_EQ(W(url.GetUserName()), L"jan");
    EXPECT_EQ(W(url.GetPassword()), L"secret");
    EXPECT_EQ(W(url.GetSubDomain()), L"www");
    EXPECT_EQ(W(url.GetDomain()), L"example");
    EXPECT_EQ(W(url.GetTopLevelDomain()), L"com");
    EXPECT_EQ(W(url.GetHost()), L"www.example.com");
    EXPECT_EQ(url.GetPort(), 8080);
    EXPECT_EQ(W(url.GetUrlPath()), L"docs/page.html");
    EXPECT_EQ(Params(url), L"a=1;b=2;");
    EXPECT_EQ(W(url.GetFragment()), L"top");

    // The parameters come back in name order.
    url.SetPort(8080);
    EXPECT_EQ(W(url.GetUrl()), L"http://jan:secret@www.example.com:8080/docs/page.html?a=1&b=2#top");
    KvURL ordered(L"http://jan:secret@www.example.com:8080/docs/page.html?a=1&b=2#top");
    ordered.SetFragment(L"top");
    EXPECT_TRUE(ordered == url.GetUrl().GetString());
}

TEST(KvURL, ParsingFollowsTheOlderGenerationsRules)
{
    const struct
    {
        const wchar_t* text;
        KvUrlScheme scheme;
        const wchar_t* user;
        const wchar_t* host;
        const wchar_t* domain;
        unsigned short port;
        const wchar_t* path;
        const wchar_t* params;
        const wchar_t* fragment;
    } cases[] = {
        {L"https://example.org/x", KvUrlScheme::Https, L"", L"example.org", L"", 0, L"x", L"", L""},
        {L"HTTP://a.b.c.d/", KvUrlScheme::Http, L"", L"a.b.c.d", L"c", 0, L"", L"", L""},
        {L"ftp://host/file", KvUrlScheme::Unrecognised, L"", L"host", L"", 0, L"file", L"", L""},
        {L"no scheme here/x?a=1", KvUrlScheme::Unrecognised, L"", L"", L"", 0, L"", L"", L""},
        // Two slashes before the path: both go when nothing follows, one stays before a query.
        {L"http://h//p", KvUrlScheme::Http, L"", L"h", L"", 0, L"p", L"", L""},
        {L"http://h//p?x=1", KvUrlScheme::Http, L"", L"h", L"", 0, L"/p", L"x=1;", L""},
        // The first value of a name wins; pieces without "=" are dropped.
        {L"http://h/p?b=2&a=1&a=3&flag", KvUrlScheme::Http, L"", L"h", L"", 0, L"p", L"a=1;b=2;", L""},
        // The first "@" ends the user information, wherever it stands.
        {L"http://h/p?mail=x@y.z", KvUrlScheme::Http, L"h/p?mail=x", L"y.z", L"", 0, L"", L"", L""},
        {L"http://h:81/p#frag", KvUrlScheme::Http, L"", L"h", L"", 81, L"p", L"", L"frag"},
        {L"http://h/p?q=1#f", KvUrlScheme::Http, L"", L"h", L"", 0, L"p", L"q=1;", L"f"},
    };
    for (const auto& c : cases)
    {
        const KvURL url(c.text);
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.text;
        EXPECT_EQ(W(url.GetUserName()), c.user) << c.text;
        EXPECT_EQ(W(url.GetHost()), c.host) << c.text;
        EXPECT_EQ(W(url.GetDomain()), c.domain) << c.text;
        EXPECT_EQ(url.GetPort(), c.port) << c.text;
        EXPECT_EQ(W(url.GetUrlPath()), c.path) << c.text;
        EXPECT_EQ(Params(url), c.params) << c.text;
        EXPECT_EQ(W(url.GetFragment()), c.fragment) << c.text;
    }
}

TEST(KvURL, HostOfTwoLabelsAndSchemeNames)
{
    const KvURL url(L"http://example.com/");
    EXPECT_EQ(W(url.GetSubDomain()), L"example");
    EXPECT_EQ(W(url.GetDomain()), L"");
    EXPECT_EQ(W(url.GetTopLevelDomain()), L"com");
    EXPECT_EQ(W(url.GetHost()), L"example.com");

    // "http" is a prefix of "https": the longer name decides.
    EXPECT_EQ(KvURL(L"https://example.com").SchemeFromText(), KvUrlScheme::Https);
    EXPECT_EQ(KvURL(L"http://example.com").SchemeFromText(), KvUrlScheme::Http);
    EXPECT_EQ(KvURL(L"HTTP://example.com").SchemeFromText(), KvUrlScheme::Unrecognised);
    EXPECT_EQ(KvURL::SchemeFromName(L"File:/"), KvUrlScheme::File);
    EXPECT_EQ(KvURL::SchemeFromName(L"javascript:"), KvUrlScheme::Javascript);
    EXPECT_EQ(W(KvURL::SchemeName(KvUrlScheme::About)), L"about");
    EXPECT_EQ(W(KvURL::SchemeName(static_cast<KvUrlScheme>(6))), L"");

    KvURL empty(L"no scheme");
    empty.SetUrlPath(L"p");
    EXPECT_EQ(W(empty.GetUrl()), L":///p");
}

TEST(KvURL, SettersComposeAndSetQueryParamKeepsTheFirstValue)
{
    KvURL url;
    url.SetScheme(KvUrlScheme::Https);
    url.SetSubDomain(L"api");
    url.SetDomain(L"example");
    url.SetTopLevelDomain(L"net");
    url.SetUrlPath(L"v1/items");
    url.SetQueryParam(L"z", L"26");
    url.SetQueryParam(L"a", L"1");
    url.SetQueryParam(L"a", L"2");
    url.SetPassword(L"pw");
    EXPECT_EQ(W(url.GetUrl()), L"https://:pw@api.example.net/v1/items?a=1&z=26");
    KvString name = L"untouched", value;
    url.GetQueryParam(2, name, value);
    EXPECT_EQ(W(name), L"untouched");
    url.Clear();
    EXPECT_TRUE(url.IsEmpty());
    EXPECT_EQ(url.GetQueryParamCount(), 0u);
}

TEST(KvURL, FileUrlsAndPathsConvertBothWays)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* url;
    } cases[] = {
        {L"C:\\Program Files\\Altivo\\install.cfg", L"file:///C:/Program%20Files/Altivo/install.cfg"},
        {L"\\\\server\\share\\dir\\a.txt", L"file://server/share/dir/a.txt"},
    };
    for (const auto& c : cases)
    {
        const KvURL url{KvOSAL::KvPath(c.path)};
        EXPECT_EQ(W(url.GetUrl()), c.url);
        KvOSAL::KvPath back;
        ASSERT_TRUE(url.ToPath(back, true)) << c.url;
        EXPECT_EQ(std::wstring(back.GetPath()), c.path);
    }
    KvOSAL::KvPath kept(L"C:\\kept");
    EXPECT_FALSE(KvURL(L"http://h/C:/x").ToPath(kept, true));
    EXPECT_FALSE(KvURL(L"file://host").ToPath(kept, true));
    EXPECT_EQ(std::wstring(kept.GetPath()), L"C:\\kept");
    ASSERT_TRUE(KvURL(L"file:///C:/a%20b").ToPath(kept, false));
    EXPECT_EQ(std::wstring(kept.GetPath()), L"C:\\a%20b");
}

TEST(KvURL, EscapingConvertsParametersAndFragment)
{
    EXPECT_EQ(W(UrlEscapeText(L"a b/c\\d")), L"a%20b%2Fc%5Cd");
    EXPECT_EQ(W(UrlEscapeText(L"")), L"");
    EXPECT_EQ(W(UrlUnescapeText(L"a%20b?c%20d")), L"a b?c%20d");

    KvURL url(L"http://h/p?q=a b&r=x/y#one two");
    url.EscapeQueryAndFragment();
    EXPECT_EQ(W(url.GetUrl()), L"http://h/p?q=a%20b&r=x%2Fy#one%20two");
    url.UnescapeQueryAndFragment();
    EXPECT_EQ(W(url.GetUrl()), L"http://h/p?q=a b&r=x/y#one two");
    url.Escape(KvUrlPart::Fragment);
    EXPECT_EQ(W(url.GetFragment()), L"one%20two");
    EXPECT_EQ(Params(url), L"q=a b;r=x/y;");
}
