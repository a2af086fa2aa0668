// XML web calls against the local HTTPS server, and the answer cache on disk
// with a clock the test sets. The server counts its /xml calls, so an answer
// from the cache is told apart from a fresh one.
#include "foundation/identity/Md5.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/RequestCache.h"
#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"
#include "tests/foundation/TestBytes.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
constexpr LONGLONG kStart = 1700000000;
constexpr LONGLONG kDay = 86400;

int CountOf(const SimpleXMLElement& answer)
{
    SimpleXMLElement* count = const_cast<SimpleXMLElement&>(answer).FindChild(L"count");
    return count ? count->GetValueInt() : -1;
}

class XmlWebCallTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        static int counter = 0;
        cacheName = (L"webtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter)).c_str();
        request.SetName(L"q");
        request.SetValue(1);
    }
    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(std::filesystem::path(folder));
    }

    std::unique_ptr<SimpleXMLElement> Call(const SimpleXMLElement* body, int maxAgeDays)
    {
        auto answer = http.PostXML(url, body, port, cacheName, maxAgeDays);
        folder = cacheFolder();
        return answer;
    }
    std::wstring cacheFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        return std::wstring(temp) + L"cache\\" + W(cacheName) + L"\\";
    }
    std::wstring AnswerFile(const SimpleXMLElement* body)
    {
        CString key = url;
        key += L"_";
        key += body ? body->ToXML(CString(), true) : CString();
        return cacheFolder() + W(GetTextMD5(key)) + L".chc";
    }

    LONGLONG now = kStart;
    CZoSimpleXMLHTTPComunicator http{[this] { return now; }};
    const CString url = WebTest::Url(L"/xml");
    CString cacheName;
    SimpleXMLElement request;
    std::wstring folder;
};
} // namespace

TEST_F(XmlWebCallTest, StoresEveryAnswerAndUsesItWithinTheAge)
{
    const auto first = Call(&request, 0);
    ASSERT_EQ(http.GetState(), 0);
    EXPECT_EQ(W(first->GetName()), L"answer");
    EXPECT_EQ(W(first->FindChild(L"text")->GetValue()), L"gr\u00fc\u00dfe");
    EXPECT_EQ(first->FindChild(L"got")->GetValueInt(), request.ToXML(CString(), true).GetLength());
    const int stored = CountOf(*first);

    // The index in its exact form, and the answer as UTF-8 of its one-character-per-byte text.
    EXPECT_TRUE(MatchesGolden(L"xml\\entries.chc", ReadFileBytes(cacheFolder() + L"entries.chc")));
    const std::string file = ReadFileBytes(AnswerFile(&request));
    EXPECT_NE(file.find(TextToUtf8(BytesToAnsiChars("gr\xc3\xbc\xc3\x9f"
                                                    "e"))),
              std::string::npos);

    // A maximum age of 0 never reads the cache.
    now = kStart + kDay;
    EXPECT_GT(CountOf(*Call(&request, 0)), stored);
    const int restored = CountOf(*Call(&request, 0)); // stored at kStart + kDay

    now = kStart + kDay + 7 * kDay - 3600; // 6 days and 23 hours later
    const auto cached = Call(&request, 7);
    EXPECT_EQ(CountOf(*cached), restored);
    EXPECT_EQ(W(cached->FindChild(L"text")->GetValue()), L"gr\u00fc\u00dfe");

    now = kStart + kDay + 7 * kDay; // exactly 7 days
    EXPECT_GT(CountOf(*Call(&request, 7)), restored);
}

TEST_F(XmlWebCallTest, EachRequestDocumentHasItsOwnEntry)
{
    SimpleXMLElement other(L"q", 2);
    const int one = CountOf(*Call(&request, 7));
    const int two = CountOf(*Call(&other, 7));
    EXPECT_NE(one, two);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(AnswerFile(&request))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(AnswerFile(&other))));
    // Both answered from the cache now, each its own.
    EXPECT_EQ(CountOf(*Call(&request, 7)), one);
    EXPECT_EQ(CountOf(*Call(&other, 7)), two);

    SimpleXMLElement index;
    ASSERT_TRUE(index.LoadFromFile((cacheFolder() + L"entries.chc").c_str()));
    ASSERT_EQ(index.GetChildCount(), 1u);
    EXPECT_EQ(index.GetChild(0)->GetChildCount(), 2u);
}

TEST_F(XmlWebCallTest, AnIndexOfAnotherVersionIsEmptied)
{
    const int stored = CountOf(*Call(&request, 7));
    const std::wstring indexPath = cacheFolder() + L"entries.chc";
    std::string index = ReadFileBytes(indexPath);
    index.replace(index.find("Version = \"1\""), 13, "Version = \"2\"");
    std::ofstream(std::filesystem::path(indexPath), std::ios::binary) << index;

    // The answer file is still there, but the index no longer leads to it.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(AnswerFile(&request))));
    EXPECT_GT(CountOf(*Call(&request, 7)), stored);
    SimpleXMLElement reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(indexPath.c_str()));
    EXPECT_EQ(W(reloaded.GetAttribute(L"Version")), L"1");
}

TEST_F(XmlWebCallTest, FailedCallsAreNeverStored)
{
    const auto missing = http.PostXML(WebTest::Url(L"/status/404"), &request, port, cacheName, 7);
    folder = cacheFolder();
    EXPECT_EQ(http.GetState(), 404);
    EXPECT_EQ(W(missing->GetName()), L"SimpleXMLElement");
    EXPECT_EQ(W(missing->GetValue()), L"");

    CZoSimpleXMLHTTPComunicator unreachable;
    const auto failed = unreachable.PostXML(WebTest::Url(L"/xml"), &request, 1, cacheName, 7);
    EXPECT_EQ(unreachable.GetState(), 3);
    EXPECT_EQ(W(failed->GetName()), L"SimpleXMLElement");
    EXPECT_EQ(failed->GetChildCount(), 0u);
    EXPECT_EQ(W(failed->GetValue()), L"");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(AnswerFile(&request))));
}

TEST_F(XmlWebCallTest, WithoutRequestItIsAGet)
{
    const auto answer = Call(nullptr, 0);
    EXPECT_EQ(http.GetState(), 0);
    EXPECT_EQ(answer->FindChild(L"got")->GetValueInt(), 0);
}

// The main program, the tray and the modules each hold a cache object on the
// same folder: what one stores must survive another's later store.
TEST_F(XmlWebCallTest, CacheObjectsOnOneFolderKeepEachOthersEntries)
{
    CRequestCache first([this] { return now; });
    CRequestCache second([this] { return now; });
    first.SetName(cacheName);
    second.SetName(cacheName);
    folder = cacheFolder();
    // Both have read the empty index before either stores.
    ASSERT_EQ(first.GetAgeDays(url, L"a"), CRequestCache::kNoEntry);
    ASSERT_EQ(second.GetAgeDays(url, L"b"), CRequestCache::kNoEntry);
    first.StoreAnswer(url, L"a", L"<a/>");
    second.StoreAnswer(url, L"b", L"<b/>");

    const auto storedAge = [this](const CString& request) {
        CRequestCache reader([this] { return now; });
        reader.SetName(cacheName);
        return reader.GetAgeDays(url, request);
    };
    EXPECT_EQ(storedAge(L"a"), 0);
    EXPECT_EQ(storedAge(L"b"), 0);

    // Threads storing at once lose nothing either.
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([this, i] {
            CRequestCache cache([this] { return now; });
            cache.SetName(cacheName);
            cache.StoreAnswer(url, std::to_wstring(i).c_str(), L"<x/>");
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(storedAge(std::to_wstring(i).c_str()), 0) << i;
}
