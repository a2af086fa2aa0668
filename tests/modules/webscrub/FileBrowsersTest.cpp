// The file-based back-ends on trees planted below C:\webscrub-browsers\: the
// Edge package's masks and exclusions, the Flash folder's stored objects
// (never settings.sol) and the Silverlight storage with its LocalLow
// fallback; the folders a clear empties, and decoys (some behind links planted
// from the Linux side) that stay byte for byte.
#include "modules/webscrub/browsers/Edge.h"
#include "modules/webscrub/browsers/Flash.h"
#include "modules/webscrub/browsers/Silverlight.h"

#include "tests/modules/webscrub/ProfileFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::ItemList;
using namespace WebscrubTests;

constexpr wchar_t kRoot[] = L"C:\\webscrub-browsers\\";
constexpr wchar_t kDecoyFolder[] = L"C:\\webscrub-browsers-decoy\\";

// The links are made outside these tests, and this file behind them tells whether that happened.
// Without it the tests still run on plain files and expect fewer items, or skip.
bool LinksPlanted()
{
    return Exists(std::wstring(kDecoyFolder) + L"files\\keep.bin");
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Files that must come through every read and clear as they were.
class Decoys
{
  public:
    // Adds the two link targets on its own when they are there, so an empty list still guards
    // them. Only files that do not exist yet are written; the bytes of the others are taken as
    // found, and the comparison later is against that state.
    explicit Decoys(std::vector<std::wstring> paths) : m_paths(std::move(paths))
    {
        if (LinksPlanted())
        {
            m_paths.push_back(std::wstring(kDecoyFolder) + L"files\\keep.bin");
            m_paths.push_back(std::wstring(kDecoyFolder) + L"keep-file.bin");
        }
        for (const std::wstring& path : m_paths)
        {
            if (!Exists(path))
            {
                EXPECT_TRUE(WriteBytes(path, "decoy")) << path;
            }
            m_bytes[path] = ReadBytes(path);
        }
    }
    void ExpectUnchanged() const
    {
        for (const std::wstring& path : m_paths)
            EXPECT_EQ(ReadBytes(path), m_bytes.at(path)) << path;
    }

  private:
    std::vector<std::wstring> m_paths;
    std::map<std::wstring, std::string> m_bytes;
};

// Items are keyed by path. With distinct expected paths, the same size plus one hit for each path
// means that the two sets are equal, so a decoy that was listed by mistake shows up as a wrong
// size.
void ExpectItems(const ItemList& items, const std::vector<std::wstring>& expected, const wchar_t* category)
{
    EXPECT_EQ(items.size(), expected.size()) << category;
    for (const std::wstring& path : expected)
        EXPECT_EQ(items.count(path), 1u) << category << L": " << path;
}

void Plant(const std::vector<std::wstring>& files)
{
    for (const std::wstring& file : files)
        ASSERT_TRUE(WriteBytes(file, "trace")) << file;
}

// Plants files of four categories among decoys, checks that each category lists exactly its own,
// then clears all four and checks that only the planted files went.
TEST(EdgeTest, MasksSortTheFilesAndExclusionsKeepTheirs)
{
    webscrub::CEdge edge(std::wstring(kRoot) + L"Local\\");
    const std::wstring package = edge.GetPackageFolder();
    ASSERT_EQ(package, std::wstring(kRoot) + L"Local\\Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\");
    const std::wstring edgeData = package + L"AC\\MicrosoftEdge\\";
    const std::vector<std::wstring> cookies = {edgeData + L"Cookies\\me@a[1].txt", package + L"AC\\INetCookies\\b.txt"};
    const std::vector<std::wstring> downloads = {edgeData + L"User\\Default\\DownloadHistory\\d1.xml"};
    const std::vector<std::wstring> history = {edgeData + L"History\\History.IE5\\container.dat"};
    const std::vector<std::wstring> cache = {edgeData + L"Cache\\ABCD1234\\page[1].htm",
                                             package + L"AC\\INetCache\\x.js"};
    for (const auto* files : {&cookies, &downloads, &history, &cache})
        Plant(*files);
    // Several decoys lie right inside folders that are read, such as cookie.dat beside the cookies
    // and IECompat below INetCache. They must be neither listed nor deleted, so the list has to be
    // sorted by mask and exclusion and not by folder alone.
    const Decoys decoys({edgeData + L"Cookies\\cookie.dat", edgeData + L"Cookies\\desktop.ini",
                         edgeData + L"History\\desktop.ini", package + L"AC\\INetCache\\IECompat\\compat.xml",
                         package + L"AC\\CryptnetUrlCache\\Content\\c1", edgeData + L"User\\Default\\Cache\\u.dat",
                         edgeData + L"Settings\\settings.dat", package + L"LocalState\\state.dat"});
    EXPECT_TRUE(edge.IsInstalled());

    std::vector<std::wstring> expectedCache = cache;
    // Files reached through a link are listed like the others, but the clear leaves them, which is
    // why they are added to the expected list and not to cache.
    if (LinksPlanted())
    {
        expectedCache.push_back(edgeData + L"Cache\\Linked\\keep.bin");
        expectedCache.push_back(edgeData + L"Cache\\linked-file");
    }
    // Browse history lists its paths in lower case, while the other categories keep the spelling
    // on disk.
    std::vector<std::wstring> lowered;
    for (const std::wstring& path : history)
        lowered.push_back(Lower(path));
    ExpectItems(edge.GetCookies(true), cookies, L"cookies");
    ExpectItems(edge.GetDownloadHistory(true), downloads, L"downloads");
    ExpectItems(edge.GetBrowseHistory(true), lowered, L"browse history");
    ExpectItems(edge.GetCache(true), expectedCache, L"cache");
    EXPECT_EQ(edge.GetCache(false).begin()->second, L"1");
    EXPECT_FALSE(edge.SupportsFormHistory());

    edge.ClearCookies();
    edge.ClearDownloadHistory();
    edge.ClearBrowseHistory();
    edge.ClearCache();
    for (const auto* files : {&cookies, &downloads, &history, &cache})
        for (const std::wstring& file : *files)
            EXPECT_FALSE(Exists(file)) << file;
    // With the links planted, 4 items less the 2 real files leave 2; without them, 2 less 2 leave
    // 0.
    EXPECT_EQ(edge.GetCache(true).size(), expectedCache.size() - cache.size()) << "what a link leads to stays";
    decoys.ExpectUnchanged();
}

TEST(EdgeTest, APackageFolderThatIsALinkIsListedButNeverCleared)
{
    if (!LinksPlanted())
        GTEST_SKIP() << "the links are planted from the Linux side by the test fixture";
    // Here the link is the package folder itself, so each path below it leads out of the tree. The
    // file is checked twice after the clear: through the link, and by its bytes at the real place.
    webscrub::CEdge edge(std::wstring(kRoot) + L"linkroot\\Local\\");
    const std::wstring behind = edge.GetPackageFolder() + L"AC\\MicrosoftEdge\\Cache\\keep.bin";
    const Decoys decoys({std::wstring(kDecoyFolder) + L"edge-package\\AC\\MicrosoftEdge\\Cache\\keep.bin"});
    ExpectItems(edge.GetCache(true), {behind}, L"cache");
    edge.ClearCache();
    EXPECT_TRUE(Exists(behind));
    decoys.ExpectUnchanged();
}

TEST(FlashTest, StoredObjectsGoWithTheFoldersTheyEmptiedButNeverSettingsOrTheTopFolders)
{
    webscrub::CFlash flash(std::wstring(kRoot) + L"Roaming\\");
    const std::wstring folder = flash.GetFlashFolder();
    ASSERT_EQ(folder, std::wstring(kRoot) + L"Roaming\\macromedia\\flash player\\");
    const std::wstring shared = folder + L"#SharedObjects\\";
    // The paths differ in depth on purpose: a folder of its own, nested folders, a one-letter
    // folder, the root itself, and a stored object in a folder that has to stay.
    const std::vector<std::wstring> stored = {shared + L"X7Q\\site.test\\game.sol", shared + L"Y8R\\deep\\er\\f.sol",
                                              folder + L"A\\one.sol", folder + L"root.sol",
                                              folder + L"macromedia.com\\support\\flashplayer\\sys\\other.sol"};
    Plant(stored);
    const Decoys decoys({flash.GetSettingsFile()});
    EXPECT_EQ(flash.GetExeName(), L"");
    EXPECT_FALSE(flash.IsRunning());

    std::vector<std::wstring> expected = stored;
    if (LinksPlanted())
    {
        expected.push_back(shared + L"X7Q\\Linked\\keep.bin");
        expected.push_back(shared + L"X7Q\\linked-file");
    }
    ExpectItems(flash.GetBrowseHistory(true), expected, L"stored objects");
    // Even listed by someone else, the settings file is never deleted.
    flash.ClearBrowseHistory();
    // The path is given in lower case, although the real one contains Roaming, so a guard that
    // compared the spelling exactly would miss it. Calling the Intern method directly passes a
    // list that the back-end did not build itself.
    ItemList withSettings{{Lower(flash.GetSettingsFile()), L"1"}};
    flash.ClearBrowseHistoryIntern(withSettings);

    for (const std::wstring& file : stored)
        EXPECT_FALSE(Exists(file)) << file;
    EXPECT_FALSE(Exists(shared + L"X7Q\\site.test\\"));
    EXPECT_FALSE(Exists(shared + L"Y8R\\")) << "every emptied level goes";
    // X7Q loses site.test, but the two links in it stay where they were planted, and a folder that
    // is not empty cannot go. Without links it is emptied and removed like Y8R.
    EXPECT_EQ(Exists(shared + L"X7Q\\"), LinksPlanted()) << "a folder still holding links stays";
    EXPECT_TRUE(Exists(folder + L"A\\")) << "two characters below the root: kept";
    EXPECT_TRUE(Exists(folder));
    EXPECT_TRUE(Exists(folder + L"macromedia.com\\support\\flashplayer\\sys\\"));
    EXPECT_EQ(flash.GetBrowseHistory(true).size(), expected.size() - stored.size());
    decoys.ExpectUnchanged();
    // The back-end keeps this emptied folder, so the test removes it.
    RemoveDirectoryW((folder + L"A").c_str());
}

TEST(SilverlightTest, LocalStorageFirstThenLocalLowWhichGoesOnceEmptied)
{
    const std::wstring linkedLocal = std::wstring(kRoot) + L"Local\\";
    // This storage lies below Local, so it is preferred to LocalLow. The object is used again at
    // the end, where its items are the ones behind links.
    webscrub::CSilverlight linked(linkedLocal);
    ASSERT_EQ(linked.GetStorageFolder(), linkedLocal + L"Microsoft\\Silverlight\\is\\")
        << "the fixture plants this storage";
    EXPECT_FALSE(linked.IsRunning());

    // Only a LocalLow storage: that one is used, emptied and removed.
    const std::wstring root = std::wstring(kRoot) + L"silverlight\\";
    const std::wstring storage = root + L"LocalLow\\Microsoft\\Silverlight\\is\\";
    const std::vector<std::wstring> files = {storage + L"ab12\\cd34\\s\\id.dat", storage + L"ab12\\cd34\\f\\app.dat",
                                             storage + L"top.dat"};
    Plant(files);
    // Local exists but has no Silverlight storage, so the back-end, given only root\Local\, has to
    // turn to LocalLow beside it.
    MakeFolders(root + L"Local\\");
    const Decoys decoys({root + L"LocalLow\\Microsoft\\Silverlight\\keep.cfg", root + L"Local\\keep.txt"});
    webscrub::CSilverlight silverlight(root + L"Local\\");
    ASSERT_EQ(silverlight.GetStorageFolder(), storage);
    // The stored files are reported as cookies, so GetCookies and ClearCookies are the calls that
    // reach them.
    ExpectItems(silverlight.GetCookies(true), files, L"storage");
    silverlight.ClearCookies();
    for (const std::wstring& file : files)
        EXPECT_FALSE(Exists(file)) << file;
    // The storage folder goes once it is empty, but its parent stays, together with the keep.cfg
    // in it.
    EXPECT_FALSE(Exists(storage));
    EXPECT_TRUE(Exists(root + L"LocalLow\\Microsoft\\Silverlight\\"));
    decoys.ExpectUnchanged();

    // Neither storage: nothing at all.
    webscrub::CSilverlight none(root + L"Local\\");
    // The same Local folder as before, but the clear above removed its fallback. A back-end with
    // no storage has an empty folder path and lists nothing.
    EXPECT_EQ(none.GetStorageFolder(), L"");
    EXPECT_EQ(none.GetCookies(true).size(), 0u);

    // Behind the planted links: listed, never deleted, and the storage stays.
    if (LinksPlanted())
    {
        // The empty list is enough, since the constructor adds both link targets itself.
        const Decoys linkedDecoys({});
        const ItemList items = linked.GetCookies(true);
        EXPECT_EQ(items.size(), 2u);
        linked.ClearCookies();
        // Both items lie behind links, so the clear deletes neither, and a storage folder that was
        // not emptied must not be removed.
        EXPECT_EQ(linked.GetCookies(true).size(), 2u);
        EXPECT_TRUE(Exists(linked.GetStorageFolder()));
        linkedDecoys.ExpectUnchanged();
    }
}
} // namespace
