// The undelete page's rules without windows: the category view, the name
// search with its narrowing, the partitions' order, what a restore takes, and
// the source-volume test the page and the module share.
#include "modules/filerescue/page/FilerescuePageRules.h"
#include "modules/filerescue/restore/SourceVolumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>

using namespace filerescue;

namespace
{
// Found items by sort key, category and volume; the list owns them.
class Items
{
  public:
    FoundItem* Add(const std::wstring& name, FileCategory category, uint32_t volume = 0, int64_t size = 1)
    {
        auto item = std::make_unique<FoundItem>(FoundItemKind::File, name);
        item->category = category;
        item->volumeIndex = volume;
        item->size = size;
        m_owned.push_back(std::move(item));
        list.push_back(m_owned.back().get());
        return list.back();
    }
    std::vector<FoundItem*> list;

  private:
    std::vector<std::unique_ptr<FoundItem>> m_owned;
};

std::vector<int> All(const std::vector<FoundItem*>& items)
{
    return CategoryView(items, FileCategory::Photo, 0, false);
}
} // namespace

TEST(UndeletePageRules, TheCategoryViewHoldsTheListedItemsOfOneCategoryAndVolumeAndReversesOnDemand)
{
    Items items;
    items.Add(L"a.jpg", FileCategory::Photo);
    items.Add(L"b.mp4", FileCategory::Video);
    items.Add(L"c.jpg", FileCategory::Photo, 1);
    items.Add(L"d.jpg", FileCategory::Photo);
    items.Add(L"e.jpg", FileCategory::Photo);
    items.list[3] = nullptr; // restored
    EXPECT_EQ(CategoryView(items.list, FileCategory::Photo, 0, false), (std::vector<int>{0, 4}));
    EXPECT_EQ(CategoryView(items.list, FileCategory::Photo, 0, true), (std::vector<int>{4, 0}));
    EXPECT_EQ(CategoryView(items.list, FileCategory::Photo, 1, false), (std::vector<int>{2}));
    EXPECT_EQ(CategoryView(items.list, FileCategory::Audio, 0, false), (std::vector<int>{}));
    // Clicked twice, the name header gives the first order back.
    std::vector<int> twice = CategoryView(items.list, FileCategory::Photo, 0, true);
    std::reverse(twice.begin(), twice.end());
    EXPECT_EQ(twice, CategoryView(items.list, FileCategory::Photo, 0, false));
}

TEST(UndeletePageRules, SearchPatternsMatchTheUpperCasedSortKeyWithWildcards)
{
    Items items;
    items.Add(L"Beach.jpg", FileCategory::Photo);
    items.Add(L"bear.jpg", FileCategory::Photo);
    items.Add(L"C:\\Users\\Ann\\Abc.jpg", FileCategory::Photo); // a display path is the sort key
    items.Add(L"straße.jpg", FileCategory::Photo);
    const std::vector<int> view = All(items.list);
    const struct
    {
        const wchar_t* text;
        std::vector<int> listed;
    } cases[] = {
        {L"", {0, 1, 2, 3}},   // "**" lists the whole view
        {L"bea", {0, 1}},      // case does not matter
        {L"be?r", {1}},        // "?" is one character
        {L"b*jpg", {0, 1, 2}}, // "*" any run
        {L"ann\\", {2}},       // the folder part of a display path
        {L"STRASSE", {}},      // upper-casing does not expand letters
        {L"ß", {3}},           {L"x", {}},
    };
    for (const auto& c : cases)
    {
        SearchState search;
        search.Apply(items.list, view, SearchPattern(c.text));
        EXPECT_EQ(search.listed, c.listed) << "search \"" << std::string(c.text, c.text + wcslen(c.text)) << "\"";
    }
    EXPECT_EQ(SearchPattern(L""), L"**");
    EXPECT_EQ(SearchPattern(L"ab"), L"*AB*");
}

TEST(UndeletePageRules, TypingOnNarrowsTheListedViewAndDeletingALetterSearchesTheCategoryViewAgain)
{
    Items items;
    items.Add(L"a.txt", FileCategory::Photo);
    items.Add(L"ab.txt", FileCategory::Photo);
    items.Add(L"abc.txt", FileCategory::Photo);
    const std::vector<int> view = All(items.list);
    SearchState search;
    search.Apply(items.list, view, SearchPattern(L"A"));
    EXPECT_EQ(search.listed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(search.previous, L"A");
    // What is listed now is what "AB" filters: a row left out here stays out.
    search.listed = {2};
    search.Apply(items.list, view, SearchPattern(L"AB"));
    EXPECT_EQ(search.listed, (std::vector<int>{2}));
    // Back to "A": the category view again.
    search.Apply(items.list, view, SearchPattern(L"A"));
    EXPECT_EQ(search.listed, (std::vector<int>{0, 1, 2}));
    // A rebuilt category view starts the search over.
    search.listed = {};
    search.Reset();
    search.Apply(items.list, view, SearchPattern(L"AB"));
    EXPECT_EQ(search.listed, (std::vector<int>{1, 2}));
    // The empty pattern (no search yet) copies the view.
    search.Apply(items.list, view, L"");
    EXPECT_EQ(search.listed, view);
}

TEST(UndeletePageRules, PartitionsSortByCodeUnitsWithAPrefixFirstAndKeepTheirVolumeIndices)
{
    const std::vector<std::wstring> names = {L"D:", L"C:\\Mount", L"c:", L"C:", L"D:"};
    // "C:" before "C:\Mount" (a prefix), upper case before lower case, equal names in meeting order.
    EXPECT_EQ(VolumeDisplayOrder(names), (std::vector<int>{3, 1, 0, 4, 2}));
    EXPECT_EQ(VolumeDisplayOrder({}), (std::vector<int>{}));
    EXPECT_EQ(VolumeDisplayOrder({L"E:"}), (std::vector<int>{0}));
}

TEST(UndeletePageRules, ARestoreTakesTheCheckedItemsInCheckingOrderWithTheirVolumesAndTotal)
{
    Items items;
    items.Add(L"a.jpg", FileCategory::Photo, 0, 100);
    items.Add(L"b.mp4", FileCategory::Video, 2, 2000);
    items.Add(L"c.mp3", FileCategory::Audio, 0, 30);
    items.Add(L"gone.jpg", FileCategory::Photo, 1, 5000);
    items.Add(L"empty.txt", FileCategory::Other, 1, -1);
    items.list[3] = nullptr;
    const RestoreSelection selection = SelectForRestore(items.list, {2, 1, 3, 0, 4, 99});
    ASSERT_EQ(selection.items.size(), 4u);
    EXPECT_EQ(selection.items[0]->Name(), L"c.mp3");
    EXPECT_EQ(selection.items[1]->Name(), L"b.mp4");
    EXPECT_EQ(selection.items[2]->Name(), L"a.jpg");
    EXPECT_EQ(selection.volumes, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(selection.totalBytes, 2130u);
}

TEST(UndeletePageRules, TheFirstRowNeverPassesTheLastFullPage)
{
    EXPECT_EQ(ClampFirstVisible(50, 20, 5), 14);
    EXPECT_EQ(ClampFirstVisible(3, 20, 5), 3);
    EXPECT_EQ(ClampFirstVisible(3, 2, 5), 0);
    EXPECT_EQ(ClampFirstVisible(-1, 20, 5), 0);
}

TEST(UndeletePageRules, ATargetOnASourceVolumeIsKnownByItsIdentityNotItsLetter)
{
    // S: is mounted at C:\Mount\S and substituted as X:; T: is another volume; U: has no identity.
    const std::map<std::wstring, std::wstring> identities = {{L"S:\\", L"vol-s"},
                                                             {L"C:\\MOUNT\\S\\", L"vol-s"},
                                                             {L"X:\\", L"vol-s"},
                                                             {L"T:\\", L"vol-t"},
                                                             {L"C:\\", L"vol-c"}};
    const VolumeIdentityReader identity = [&](const std::wstring& path) {
        // The volume of the longest mount root the path lies below.
        const std::wstring upper = UpperText(path);
        std::wstring best;
        size_t bestLength = 0;
        for (const auto& [root, name] : identities)
            if (upper.rfind(root, 0) == 0 && root.size() > bestLength)
            {
                best = name;
                bestLength = root.size();
            }
        return best;
    };
    const struct
    {
        const wchar_t* target;
        std::vector<std::wstring> sources;
        bool refused;
    } cases[] = {
        {L"S:\\Restored\\", {L"S:\\"}, true},
        {L"s:\\restored\\", {L"S:\\"}, true},
        {L"C:\\Mount\\S\\Restored\\", {L"S:\\"}, true}, // a mount point onto S:
        {L"X:\\Restored\\", {L"S:\\"}, true},           // a substituted drive onto S:
        {L"T:\\Restored\\", {L"S:\\"}, false},
        {L"T:\\Restored\\", {L"S:\\", L"T:\\"}, true},
        {L"C:\\Restored\\", {L"S:\\"}, false},
        {L"U:\\Restored\\", {L"S:\\"}, true}, // unknown volume: refused
        {L"U:\\Restored\\", {}, false},       // nothing to overwrite
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiesOnASourceVolume(c.target, c.sources, identity), c.refused)
            << std::string(c.target, c.target + wcslen(c.target));
}
