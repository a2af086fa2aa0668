/*
 * Checks the string containers that keep keys, and a map's values, as zero-terminated texts in one
 * buffer and find them through an item array sorted by hash. The buffer keeps the order of
 * addition, while items refer to it by offset, so changes to an entry must keep the later offsets
 * right. What a position number means depends on the position mode: insertion order, key order or
 * the item array. The object map adds one pointer per entry and may own what it points to.
 */
#include "modules/webscrub/ini/KvStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace webscrub;

namespace
{
// The entries of a map's buffer as "key=value", in buffer order.
std::vector<std::wstring> WalkMap(const CKvStringMap& map)
{
    // Steps over each text and its terminator, key and value in turn. The count ends the walk,
    // because an empty value looks just like the end of a double-zero list. A null buffer gives no
    // entries.
    std::vector<std::wstring> entries;
    const wchar_t* p = map.GetBuffer();
    for (int i = 0; p && i < map.GetCount(); ++i)
    {
        std::wstring key = p;
        p += key.size() + 1;
        std::wstring value = p;
        p += value.size() + 1;
        entries.push_back(key + L"=" + value);
    }
    return entries;
}

// The result follows the position mode in force, so the same list can give different orders.
std::vector<std::wstring> KeysByPosition(const CKvStringList& list)
{
    std::vector<std::wstring> keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys.push_back(list.GetKeyAt(i));
    return keys;
}

// "bgrn" and "wkha" share the hash 0x60858B11.
constexpr const wchar_t* kCollisionA = L"bgrn";
constexpr const wchar_t* kCollisionB = L"wkha";
} // namespace

TEST(KvStringListTest, ItemsAreSortedByHashOfTheLowerCasedKey)
{
    EXPECT_EQ(KvStringHash(L"a", 1), 0x61u);
    // A step multiplies the hash so far by 0x811C9DC5 and then mixes in the next character with an
    // exclusive or. For one character only its own code is left, 0x61 for "a".
    EXPECT_EQ(KvStringHash(L"ab", 2), (0x61u * 0x811C9DC5u) ^ 0x62u);
    EXPECT_EQ(KvStringHash(kCollisionA, 4), 0x60858B11u);
    EXPECT_EQ(KvStringHash(kCollisionB, 4), 0x60858B11u);

    CKvStringList list(true);
    for (const wchar_t* key : {L"Profile0", L"General", L"PATH", L"x", L"Install4F96D1932A9F858E"})
        ASSERT_TRUE(list.Add(key, -1));
    const auto& items = list.GetItems();
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].hash, items[i].hash);
    // Find gives a position, whose meaning depends on the mode, so it has to be converted before
    // it can index the item array.
    const int path = list.ItemOfPosition(list.Find(L"path"));
    ASSERT_GE(path, 0);
    // Added as PATH but hashed as path: lowering the key first is what lets other spellings land
    // on the same hash.
    EXPECT_EQ(items[path].hash, KvStringHash(L"path", 4));
}

TEST(KvStringListTest, CaseIgnoringMapFindsAnyCaseAndKeepsTheFirstSpelling)
{
    CKvStringMap map(true);
    ASSERT_TRUE(map.AddWithValue(L"IsRelative", -1, L"1", -1));
    for (const wchar_t* key : {L"isrelative", L"ISRELATIVE", L"IsRelative"})
        EXPECT_STREQ(map.GetValue(key), L"1") << key;
    // The lookup ignores case, yet the stored key keeps the spelling it was added with.
    EXPECT_STREQ(map.GetKeyAt(map.Find(L"ISRELATIVE")), L"IsRelative");

    CKvStringMap exact(false);
    ASSERT_TRUE(exact.AddWithValue(L"Key", -1, L"v", -1));
    EXPECT_EQ(exact.Find(L"key"), -1);
    EXPECT_EQ(exact.Find(L"Key"), 0);
    // Counted keys: only the given characters take part.
    EXPECT_EQ(exact.Find(L"Keyboard", 3), 0);
    // An empty key is not found, whether its length is given as 0 or counted through -1. A null
    // key gives -1 as well.
    for (int length : {0, -1})
        EXPECT_EQ(exact.Find(L"", length), -1);
    EXPECT_EQ(exact.Find(nullptr), -1);
}

TEST(KvStringListTest, EqualHashesAreMarkedAndBothFound)
{
    CKvStringMap map(false);
    ASSERT_TRUE(map.AddWithValue(L"m", -1, L"0", -1));
    ASSERT_TRUE(map.AddWithValue(kCollisionA, -1, L"A", -1));
    ASSERT_TRUE(map.AddWithValue(kCollisionB, -1, L"B", -1));
    ASSERT_TRUE(map.AddWithValue(L"z", -1, L"9", -1));
    EXPECT_STREQ(map.GetValue(kCollisionA), L"A");
    EXPECT_STREQ(map.GetValue(kCollisionB), L"B");

    const auto& items = map.GetItems();
    int marked = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // The marks are worked out again from the neighbouring hashes, so a mark that is missing
        // or left over shows at its index.
        const bool nextSame = i + 1 < items.size() && items[i + 1].hash == items[i].hash;
        const bool previousSame = i > 0 && items[i - 1].hash == items[i].hash;
        EXPECT_EQ(items[i].sameHashAsNext, nextSame ? 1 : 0) << i;
        EXPECT_EQ(items[i].sameHashAsPrevious, previousSame ? 1 : 0) << i;
        marked += items[i].sameHashAsNext;
    }
    // One pair has one item marked towards the next; its partner carries the other mark.
    EXPECT_EQ(marked, 1);

    // Removing one of the pair clears the marks of the other, which stays findable.
    ASSERT_TRUE(map.Remove(kCollisionA, -1));
    EXPECT_STREQ(map.GetValue(kCollisionB), L"B");
    EXPECT_EQ(map.GetValue(kCollisionA), nullptr);
    for (const auto& item : map.GetItems())
        EXPECT_EQ(item.sameHashAsNext + item.sameHashAsPrevious, 0);
}

TEST(KvStringListTest, BufferKeepsTheOrderOfFirstAdditionThroughChanges)
{
    CKvStringMap map(true);
    for (const wchar_t* key : {L"Name", L"IsRelative", L"Path", L"Default"})
        ASSERT_TRUE(map.AddWithValue(key, -1, L"v", -1));
    // The new value is longer than the old one, so the texts behind it move. Lookups of later keys
    // work only if their offsets move too, which the read of "default" confirms.
    ASSERT_TRUE(map.SetValue(L"isrelative", L"a much longer value", -1));
    ASSERT_TRUE(map.SetValue(L"path", L"", 0));
    // Takes out the first entry, so the remaining ones move to the front without changing their
    // order.
    ASSERT_TRUE(map.Remove(L"NAME", -1));
    ASSERT_TRUE(map.AddWithValue(L"Locked", -1, L"1", -1));
    EXPECT_EQ(WalkMap(map),
              (std::vector<std::wstring>{L"IsRelative=a much longer value", L"Path=", L"Default=v", L"Locked=1"}));
    EXPECT_STREQ(map.GetValue(L"default"), L"v");
    // The last character in use is a zero, so the buffer remains a terminated list after growing
    // and shrinking.
    EXPECT_EQ(map.GetBuffer()[map.GetUsed() - 1], L'\0');
    // SetValue changes existing entries only; it does not add a missing key.
    EXPECT_FALSE(map.SetValue(L"missing", L"x", -1));
}

TEST(KvStringListTest, RemovingTheLastEntryEmptiesTheBuffer)
{
    CKvStringList list(false);
    ASSERT_TRUE(list.Add(L"one", -1));
    ASSERT_TRUE(list.Add(L"two", -1));
    // A list that respects case starts in insertion order, so position 0 is "one" and "two" is
    // left.
    ASSERT_TRUE(list.RemoveAt(0));
    ASSERT_TRUE(list.Remove(L"two", -1));
    EXPECT_EQ(list.GetUsed(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.Remove(L"two", -1));
    ASSERT_TRUE(list.Add(L"three", -1));
    EXPECT_STREQ(list.GetBuffer(), L"three");
    // Five letters, the terminator of the text and the final zero of the list make 7. An emptied
    // list uses 0, without even the final zero.
    EXPECT_EQ(list.GetUsed(), 7);
}

TEST(KvStringListTest, PositionModesReadInsertionKeyAndItemOrder)
{
    CKvStringList list(true);
    for (const wchar_t* key : {L"delta", L"Alpha", L"charlie", L"Bravo"})
        ASSERT_TRUE(list.Add(key, -1));

    // A list that ignores case starts in key order, one that respects it in insertion order, as
    // the end of this test shows.
    EXPECT_EQ(list.GetPositionMode(), CKvStringList::kModeKeyOrder);
    EXPECT_EQ(KeysByPosition(list), (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));
    list.SetPositionMode(CKvStringList::kModeInsertionOrder);
    EXPECT_EQ(KeysByPosition(list), (std::vector<std::wstring>{L"delta", L"Alpha", L"charlie", L"Bravo"}));
    EXPECT_EQ(list.Find(L"CHARLIE"), 2);
    // Position 1 is Alpha in the mode now set; in key order the same number would have removed
    // Bravo.
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_EQ(KeysByPosition(list), (std::vector<std::wstring>{L"delta", L"charlie", L"Bravo"}));
    EXPECT_EQ(list.GetKeyAt(3), nullptr);
    EXPECT_EQ(list.GetKeyAt(-1), nullptr);

    // Positions now index the hash-sorted items directly. The loop compares pointers, so it proves
    // that a key is the text at its item's offset in the buffer.
    list.SetOrderIndexes(true);
    EXPECT_EQ(list.GetPositionMode(), CKvStringList::kModeItems);
    const auto& items = list.GetItems();
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetKeyAt(i), list.GetBuffer() + items[i].offset);
    list.SetOrderIndexes(false);
    list.SetPositionMode(CKvStringList::kModeInsertionOrder);
    // The insertion order is still available after the time without it.
    EXPECT_EQ(KeysByPosition(list), (std::vector<std::wstring>{L"delta", L"charlie", L"Bravo"}));

    CKvStringList exact(false);
    EXPECT_EQ(exact.GetPositionMode(), CKvStringList::kModeInsertionOrder);
}

TEST(KvStringListTest, InsertBeforePlacesTheEntryInFrontOfTheOther)
{
    struct Case
    {
        const wchar_t* other;
        std::vector<std::wstring> expected;
    };
    // The other key is found without regard to case. If it is missing, the call still succeeds and
    // the new entry goes to the end. Its value starts out empty.
    const Case cases[] = {
        {L"second", {L"first=", L"new=", L"second=1", L"third=2"}},
        {L"FIRST", {L"new=", L"first=", L"second=1", L"third=2"}},
        {L"missing", {L"first=", L"second=1", L"third=2", L"new="}},
    };
    for (const Case& c : cases)
    {
        CKvStringMap map(true);
        ASSERT_TRUE(map.AddWithValue(L"first", -1, L"", 0));
        ASSERT_TRUE(map.AddWithValue(L"second", -1, L"1", -1));
        ASSERT_TRUE(map.AddWithValue(L"third", -1, L"2", -1));
        ASSERT_TRUE(map.InsertBefore(L"new", -1, c.other, -1));
        EXPECT_EQ(WalkMap(map), c.expected) << c.other;
        // The order by position has to agree with the order in the buffer, so the insertion is
        // checked both ways.
        map.SetPositionMode(CKvStringList::kModeInsertionOrder);
        for (int i = 0; i < map.GetCount(); ++i)
            EXPECT_EQ(std::wstring(map.GetKeyAt(i)) + L"=" + map.GetValueAt(i), c.expected[i]) << c.other;
        EXPECT_STREQ(map.GetValue(L"third"), L"2");
    }
}

TEST(KvStringListTest, AttachBufferTakesADoubleZeroList)
{
    CKvStringMap map(true);
    // An octal escape takes at most three digits, so \0001 is a zero followed by the digit 1. Path
    // has an empty value, whose two zeros in a row must not be taken for the end of the list.
    const wchar_t pairs[] = L"Name\0default\0Path\0\0IsRelative\0001\0";
    // The size counts the literal's own terminator, which supplies the second zero at the end: 33
    // characters in all.
    map.SetAttachBuffer(pairs, static_cast<int>(sizeof(pairs) / sizeof(wchar_t)));
    ASSERT_TRUE(map.AttachBuffer());
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_STREQ(map.GetValue(L"name"), L"default");
    EXPECT_STREQ(map.GetValue(L"PATH"), L"");
    EXPECT_STREQ(map.GetValue(L"isrelative"), L"1");
    EXPECT_EQ(WalkMap(map), (std::vector<std::wstring>{L"Name=default", L"Path=", L"IsRelative=1"}));
    const auto& items = map.GetItems();
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].hash, items[i].hash);
    map.SetPositionMode(CKvStringList::kModeInsertionOrder);
    EXPECT_STREQ(map.GetKeyAt(2), L"IsRelative");

    // An empty list leaves the map empty; a later add starts a fresh buffer.
    map.SetAttachBuffer(L"\0", 2);
    ASSERT_TRUE(map.AttachBuffer());
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetUsed(), 0);
}

namespace
{
// Counts its living instances in a variable of the test, so a missing or a doubled delete shows as
// a wrong number.
struct Counted
{
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
};
} // namespace

TEST(KvStringListTest, OwningObjectMapDeletesItsObjects)
{
    int alive = 0;
    {
        // With both flags set the map ignores case and owns its objects. Removing an entry,
        // clearing the map and destroying it each have to delete them.
        CKvStringObjMap<Counted> map(true, true);
        for (const wchar_t* key : {L"a", L"b", L"c", L"d"})
            ASSERT_TRUE(map.AddObject(key, -1, new Counted(alive)));
        // An entry must have an object, so both a null pointer and a plain Add without one are
        // refused, and the count stays at 4.
        EXPECT_FALSE(map.AddObject(L"null", -1, nullptr));
        EXPECT_FALSE(map.Add(L"plain", -1));
        EXPECT_EQ(alive, 4);
        Counted* b = map.GetObject(L"B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(map.GetObjectAt(map.Find(L"b")), b);
        EXPECT_EQ(map.GetObjectAt(99), nullptr);
        ASSERT_TRUE(map.Remove(L"b", -1));
        EXPECT_EQ(alive, 3);
        ASSERT_TRUE(map.RemoveAt(0));
        EXPECT_EQ(alive, 2);
        map.Clear();
        EXPECT_EQ(alive, 0);

        // Adds the key with a shared placeholder, which SetObjectAt then replaces. Asking again in
        // another case finds the same slot and adds nothing.
        const int slot = map.GetOrAdd(L"late", -1);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(map.GetObjectAt(slot), CKvStringObjMap<Counted>::DefaultObject());
        ASSERT_TRUE(map.SetObjectAt(slot, new Counted(alive)));
        EXPECT_EQ(map.GetOrAdd(L"LATE", -1), slot);
        ASSERT_TRUE(map.AddObject(L"other", -1, new Counted(alive)));
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);

    // Lives on the stack, so a map that does not own its objects must leave it alone; the count is
    // still 1 after the map is gone.
    Counted kept(alive);
    {
        CKvStringObjMap<Counted> borrowing(false, false);
        ASSERT_TRUE(borrowing.AddObject(L"k", -1, &kept));
    }
    EXPECT_EQ(alive, 1);
}
