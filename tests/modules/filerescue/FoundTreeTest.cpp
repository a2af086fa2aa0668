/*
 * Builds small trees of found items in memory and checks how they sort into categories, hang
 * together, spell their paths and list in order. Items enter a tree through AddChild, whose
 * returned pointer the tests keep using, since the item passed in has been moved from. The flat
 * found list holds such pointers into the tree, so sorting it reorders pointers and leaves the
 * tree as it is.
 */
#include "modules/filerescue/engine/FoundItem.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace filerescue;

TEST(FoundTree, CategoriesComeFromTheUpperCasedTextAfterTheLastDot)
{
    const struct
    {
        FoundItemKind kind;
        const wchar_t* name;
        FileCategory category;
    } cases[] = {
        {FoundItemKind::File, L"PHOTO.Jpeg", FileCategory::Photo},
        {FoundItemKind::File, L"song.mp3", FileCategory::Audio},
        {FoundItemKind::File, L"clip.ts", FileCategory::Video},
        // Video here, not audio: these lists are the module's own.
        {FoundItemKind::File, L"a.m4b", FileCategory::Video},
        {FoundItemKind::File, L"a.tar.gz", FileCategory::Other},
        {FoundItemKind::File, L"README", FileCategory::Other},
        // "#" would otherwise bridge two entries of a list.
        {FoundItemKind::File, L"x.MP3#MPA", FileCategory::Other},
        {FoundItemKind::File, L"x.", FileCategory::Other},
        {FoundItemKind::Volume, L"C:", FileCategory::None},
        {FoundItemKind::Folder, L"Pictures.jpg", FileCategory::None},
    };
    // The constructor alone sets the category, from kind and name: "a.tar.gz" is judged by "GZ"
    // only, and a folder gets None even when its name ends in ".jpg".
    for (const auto& c : cases)
        EXPECT_EQ(FoundItem(c.kind, c.name).category, c.category) << c.name;
}

TEST(FoundTree, AddChildKeepsTheFirstItemOfANameAndNamesAreCaseSensitive)
{
    FoundTree tree;
    FoundItem* volume = tree.root.AddChild(FoundItem(FoundItemKind::Volume, L"C:"));
    FoundItem first(FoundItemKind::File, L"a.txt");
    first.size = 1;
    FoundItem* stored = volume->AddChild(std::move(first));
    FoundItem second(FoundItemKind::File, L"a.txt");
    second.size = 2;
    // The second "a.txt" is dropped, not merged: the call returns the stored item, whose size
    // stays 1.
    EXPECT_EQ(volume->AddChild(std::move(second)), stored);
    EXPECT_EQ(stored->size, 1);
    EXPECT_NE(volume->AddChild(FoundItem(FoundItemKind::File, L"A.txt")), stored);
    EXPECT_EQ(volume->Children().size(), 2u);
    EXPECT_EQ(stored->Parent(), volume);

    // A moved item with children keeps them hung under its new place.
    FoundItem folder(FoundItemKind::Folder, L"Docs");
    folder.AddChild(FoundItem(FoundItemKind::File, L"b.txt"));
    FoundItem* docs = volume->AddChild(std::move(folder));
    FoundItem* b = docs->FindChild(L"b.txt");
    // Stops the test here on null, because the lines below dereference b.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Parent(), docs);
    // The full path is upper-cased, while the folder path keeps its case and ends in a backslash.
    // The components leave out the volume.
    EXPECT_EQ(b->GetFullPath(), L"C:\\DOCS\\B.TXT");
    EXPECT_EQ(b->GetFolderPath(), L"C:\\Docs\\");
    EXPECT_EQ(b->GetVolumeRoot(), L"C:");
    EXPECT_EQ(b->GetPathComponents(), (std::vector<std::wstring>{L"Docs", L"b.txt"}));
    EXPECT_EQ(tree.root.GetFullPath(), L"");
}

TEST(FoundTree, VolumeNamesKeepMeetingOrderAndTheFoundListSortsStablyWithoutCase)
{
    FoundTree tree;
    EXPECT_EQ(tree.GetVolumeIndex(L"E:"), 0u);
    EXPECT_EQ(tree.GetVolumeIndex(L"C:"), 1u);
    // Volume lookup ignores case, unlike AddChild: "e:" finds index 0 and adds no third name.
    EXPECT_EQ(tree.GetVolumeIndex(L"e:"), 0u);
    EXPECT_EQ(tree.volumeNames, (std::vector<std::wstring>{L"E:", L"C:"}));

    FoundItem* volume = tree.root.AddChild(FoundItem(FoundItemKind::Volume, L"C:"));
    for (const wchar_t* folder : {L"one", L"two"})
    {
        FoundItem* at = volume->AddChild(FoundItem(FoundItemKind::Folder, folder));
        for (const wchar_t* name : {L"b.txt", L"A.txt", L"same.txt"})
            tree.found.push_back(at->AddChild(FoundItem(FoundItemKind::File, name)));
    }
    tree.SortFound();
    std::vector<std::wstring> order;
    for (const FoundItem* item : tree.found)
        order.push_back(item->GetFolderPath() + item->Name());
    // Names that tie stay in the order they were pushed, so folder "one" precedes "two" in each
    // pair.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"C:\\one\\A.txt", L"C:\\two\\A.txt", L"C:\\one\\b.txt",
                                                L"C:\\two\\b.txt", L"C:\\one\\same.txt", L"C:\\two\\same.txt"}));
    tree.Clear();
    EXPECT_TRUE(tree.found.empty());
    EXPECT_TRUE(tree.root.Children().empty());
}
