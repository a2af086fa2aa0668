// The Internet Explorer back-end: the files of its three folders (never a
// desktop.ini, never what lies behind a planted link) and the purge of the
// prefix's own internet cache, which keeps the cookie entries.
#include "modules/webscrub/browsers/InternetExplorer.h"

#include "tests/modules/webscrub/ProfileFiles.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <map>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::CInternetExplorer;
using webscrub::ItemList;
using namespace WebscrubTests;

// The trailing backslash lets folder names be appended directly. It also matters for the cleanup
// below: kDecoyFolder begins with the same letters, but has a hyphen where this path has a
// backslash, so a starts-with test on kRoot tells the two apart.
constexpr wchar_t kRoot[] = L"C:\\webscrub-browsers\\IE\\";
constexpr wchar_t kDecoyFolder[] = L"C:\\webscrub-browsers-decoy\\";

// A plain entry of the internet cache with a file of its own.
bool CommitEntry(const std::wstring& url)
{
    // CreateUrlCacheEntryW picks the file name and writes the path here, which is why the buffer
    // must hold MAX_PATH characters. The URL is not in the cache yet; only the commit below enters
    // it, so the file is filled first.
    wchar_t file[MAX_PATH] = {};
    if (!CreateUrlCacheEntryW(url.c_str(), 0, L"htm", file, 0))
        return false;
    if (!WriteBytes(file, "<html></html>"))
        return false;
    // A zero FILETIME tells WinINet that the expiry and last-modified times are unknown.
    FILETIME never{};
    return CommitUrlCacheEntryW(url.c_str(), file, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr) !=
           FALSE;
}

bool InCache(const std::wstring& url)
{
    // With no buffer and a size of 0 the call cannot return the entry, so an existing one is
    // recognised by ERROR_INSUFFICIENT_BUFFER. Another error, such as the one for an unknown URL,
    // counts as absent.
    DWORD size = 0;
    if (GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size))
        return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The cookie entries of the cache, by the URL names the enumeration gives.
std::vector<std::wstring> CookieEntries()
{
    std::vector<std::wstring> found;
    // The buffer has to hold the longest entry, since a call that fails for lack of room ends the
    // walk like the end of the list does. The long URL used below takes about 6 KB as wide
    // characters and fits.
    std::vector<BYTE> buffer(65536);
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    DWORD size = static_cast<DWORD>(buffer.size());
    HANDLE find = FindFirstUrlCacheEntryW(nullptr, entry, &size);
    if (!find)
        return found;
    do
    {
        // The type is a set of flags, so the cookie bit is tested with a mask rather than by
        // equality.
        if (entry->CacheEntryType & COOKIE_CACHE_ENTRY)
            found.emplace_back(entry->lpszSourceUrlName);
        // The size goes in as the room available and comes back as the room used. Without this
        // reset the next call would see only the length of the previous entry.
        size = static_cast<DWORD>(buffer.size());
    } while (FindNextUrlCacheEntryW(find, entry, &size));
    FindCloseUrlCache(find);
    return found;
}

TEST(InternetExplorerTest, PurgeKeepsCookieEntriesAndGrowsItsBufferForLongEntries)
{
    const std::wstring plain = L"http://127.0.0.1/webscrub-purge/plain.htm";
    // Its name alone needs more than the first 4096 bytes of the entry buffer.
    const std::wstring longUrl = L"http://127.0.0.1/webscrub-purge/" + std::wstring(3000, L'x') + L".htm";
    ASSERT_TRUE(CommitEntry(plain));
    ASSERT_TRUE(CommitEntry(longUrl));
    // The expiry makes this a persistent cookie. A session cookie would stay in memory and would
    // give the cache no cookie entry to keep.
    ASSERT_TRUE(InternetSetCookieW(L"http://127.0.0.1/webscrub-purge/", L"kept",
                                   L"yes; expires=Fri, 31 Dec 2049 23:59:59 GMT"));
    // The snapshot takes in cookies that were there before the test too, so the comparison after
    // the purge covers them all, in enumeration order.
    const std::vector<std::wstring> cookiesBefore = CookieEntries();
    ASSERT_FALSE(cookiesBefore.empty()) << "the cookie is an entry of the cache";

    // A lower bound, because the cache may hold entries from elsewhere besides the two committed
    // here.
    EXPECT_GE(CInternetExplorer::PurgeInternetCache(), 2u);
    EXPECT_FALSE(InCache(plain));
    EXPECT_FALSE(InCache(longUrl));
    EXPECT_EQ(CookieEntries(), cookiesBefore);
    wchar_t cookie[256] = {};
    DWORD length = ARRAYSIZE(cookie);
    ASSERT_TRUE(InternetGetCookieW(L"http://127.0.0.1/webscrub-purge/", nullptr, cookie, &length));
    EXPECT_NE(std::wstring(cookie).find(L"kept=yes"), std::wstring::npos) << cookie;
}

TEST(InternetExplorerTest, EveryFileOfTheThreeFoldersButDesktopIni)
{
    const std::wstring cookies = std::wstring(kRoot) + L"Cookies\\";
    const std::wstring history = std::wstring(kRoot) + L"History\\";
    const std::wstring cache = std::wstring(kRoot) + L"Temporary Internet Files\\";
    // One file lies directly in its folder and the others one or two levels down, so the listing
    // has to descend.
    const std::vector<std::wstring> files = {cookies + L"me@a.test.txt", cookies + L"low\\me@b.test.txt",
                                             history + L"History.IE5\\index.dat",
                                             cache + L"Content.IE5\\ABCD1234\\page[1].htm"};
    for (const std::wstring& file : files)
        ASSERT_TRUE(WriteBytes(file, "trace"));
    // Three spellings of desktop.ini require a comparison that ignores case. The last decoy lies
    // in the root beside the three folders, outside what the back-end was given.
    std::vector<std::wstring> decoys = {
        cookies + L"desktop.ini", cookies + L"low\\Desktop.INI", history + L"History.IE5\\desktop.ini",
        cache + L"Content.IE5\\ABCD1234\\DESKTOP.ini", std::wstring(kRoot) + L"keep.txt"};
    for (const std::wstring& decoy : decoys)
        ASSERT_TRUE(WriteBytes(decoy, "[.ShellClassInfo]"));
    std::vector<std::wstring> expected = files;
    // The links are not made here. If their target exists, the two linked paths are expected in
    // the listing, while the files they lead to join the decoys whose bytes must survive.
    if (Exists(std::wstring(kDecoyFolder) + L"files\\keep.bin"))
    {
        expected.push_back(cookies + L"Linked\\keep.bin");
        expected.push_back(cookies + L"linked-file");
        decoys.push_back(std::wstring(kDecoyFolder) + L"files\\keep.bin");
        decoys.push_back(std::wstring(kDecoyFolder) + L"keep-file.bin");
    }
    std::map<std::wstring, std::string> decoyBytes;
    for (const std::wstring& decoy : decoys)
        decoyBytes[decoy] = ReadBytes(decoy);

    CInternetExplorer explorer(cookies, history, cache);
    EXPECT_FALSE(explorer.SupportsCookies());
    EXPECT_FALSE(explorer.SupportsBrowseHistory());
    const ItemList items = explorer.GetCache(true);
    // Equal sizes together with one hit for each expected path prove that the two sets are the
    // same, with no extra item.
    EXPECT_EQ(items.size(), expected.size());
    for (const std::wstring& file : expected)
        EXPECT_EQ(items.count(file), 1u) << file;

    explorer.ClearCache();
    for (const std::wstring& file : files)
        EXPECT_FALSE(Exists(file)) << file;
    // With the links present this is 6 - 4 = 2, the two linked paths; without them it is 0.
    EXPECT_EQ(explorer.GetCache(true).size(), expected.size() - files.size()) << "what a link leads to stays";
    for (const std::wstring& decoy : decoys)
        EXPECT_EQ(ReadBytes(decoy), decoyBytes[decoy]) << decoy;
    // Only decoys whose path starts with kRoot are deleted. The targets in the decoy folder stay,
    // so a later run still finds the links leading somewhere.
    for (const std::wstring& decoy : decoys)
    {
        if (decoy.rfind(kRoot, 0) == 0)
            DeleteFileW(decoy.c_str());
    }
}
} // namespace
