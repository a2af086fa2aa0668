/*
 * Drives CleaningAge and RecordCleaning with made-up clocks and in-memory lists, so no registry or
 * real date takes part. A result of 1 means the entry is left alone for now, and 0 means it may be
 * reported. RecordCleaning writes to the ignore list, and a later CleaningAge call reads that
 * record's count, day and boot signature to decide how long to wait. The black list is consulted
 * through the same view, and both a match and a list that cannot be locked give 1.
 */
#include "modules/regscrub/lists/CleaningAge.h"
#include "modules/regscrub/lists/RegListFile.h"
#include "platform/Handles.h"
#include "tests/support/SlowWaits.h"

#include <gtest/gtest.h>

#include <thread>

using regscrub::CleaningAge;
using regscrub::CleaningClock;
using regscrub::CleaningLists;
using regscrub::ListRecord;
using regscrub::RecordCleaning;
using regscrub::RecordStringList;

namespace
{

constexpr wchar_t kRoot[] = L"HKEY_CURRENT_USER";
constexpr wchar_t kKey[] = L"Software\\Sandbox\\Gone";
constexpr uint32_t kToday = 154000;
constexpr uint32_t kBootNow = 0x02000000;

// The view holds the addresses of this object's own two lists, so it can be used only while the
// Lists object lives.
struct Lists
{
    RecordStringList ignore;
    RecordStringList black;
    CleaningLists view;
    Lists()
    {
        // A constructor cannot use the ASSERT macros, because they return from the function, so a
        // failed Init is recorded and the test goes on.
        EXPECT_TRUE(ignore.Init(256, "IgnoreList"));
        EXPECT_TRUE(black.Init(64, "BlackList"));
        view.ignoreList = &ignore;
        view.blackList = &black;
    }
};

} // namespace

TEST(CleaningAge, BackOffGrowsWithTheCleanCount)
{
    struct Case
    {
        uint32_t count;
        int32_t daysSinceCleaning;
        int expected;
    };
    // From the second cleaning on the wait doubles: 1 day for count 2, then 2, 4 and 8 days for
    // count 5. Doubling again would make count 6 wait 16 days, yet day 15 already gives 0, because
    // the record is dropped by then.
    const Case cases[] = {
        {1, 0, 0}, {2, 0, 1}, {2, 1, 0}, {3, 1, 1},  {3, 2, 0}, {4, 3, 1},
        {4, 4, 0}, {5, 7, 1}, {5, 8, 0}, {6, 14, 1}, {9, 0, 1}, {6, 15, 0},
    };
    for (const Case& c : cases)
    {
        Lists lists;
        // The fields are day, clean count, boot signature and flags. The signature differs from
        // kBootNow, so the same-session rule stays out of the way and the day count alone decides.
        const ListRecord record{kToday - static_cast<uint32_t>(c.daysSinceCleaning), c.count, kBootNow - 5000, 1};
        lists.ignore.Add(regscrub::CleaningEntryText(kRoot, kKey, L"").c_str(), record);
        EXPECT_EQ(CleaningAge(lists.view, {kToday, kBootNow}, kRoot, kKey, L""), c.expected)
            << "count " << c.count << ", " << c.daysSinceCleaning << " days";
        if (c.daysSinceCleaning > 14)
        {
            EXPECT_EQ(lists.ignore.GetLiveCount(), 0) << "an old record is forgotten";
        }
    }
}

TEST(CleaningAge, RecordCleaningCountsAndTheSameBootSessionLeavesTheEntry)
{
    Lists lists;
    const CleaningClock first{kToday, kBootNow};
    EXPECT_EQ(CleaningAge(lists.view, first, kRoot, kKey, L"Path"), 0);
    RecordCleaning(lists.view, first, kRoot, kKey, L"Path");
    ListRecord record;
    ASSERT_EQ(lists.ignore.FindExact(L"HKEY_CURRENT_USER\\Software\\Sandbox\\Gone Val:Path", &record), 0);
    EXPECT_EQ(record.cleanCount, 1u);
    EXPECT_EQ(record.flags, regscrub::kCleanedFlag);
    EXPECT_EQ(CleaningAge(lists.view, first, kRoot, kKey, L"Path"), 1) << "same boot session";
    // The day is unchanged, and a count of 1 brings no waiting days, so the new boot signature
    // alone turns the 1 into 0.
    EXPECT_EQ(CleaningAge(lists.view, {kToday, kBootNow + 600}, kRoot, kKey, L"Path"), 0) << "after a restart";

    // Case differences share one record.
    RecordCleaning(lists.view, {kToday + 1, kBootNow + 600}, kRoot, L"SOFTWARE\\SANDBOX\\GONE", L"path");
    EXPECT_EQ(lists.ignore.GetEntryCount(), 1);
    EXPECT_EQ(lists.ignore.GetRecord(0).cleanCount, 2u);
    EXPECT_EQ(lists.ignore.GetRecord(0).day, kToday + 1);
}

TEST(CleaningAge, BlackListedEntriesAreNeverProblems)
{
    struct Case
    {
        const wchar_t* line;
        const wchar_t* key;
        const wchar_t* value;
        int expected;
    };
    // The star needs at least one character, so "Vendor\*" covers "Vendor\App" but neither
    // "Vendor\" nor "Vendor". Matching ignores case unless the line carries -case. A plain key
    // covers its subkeys only at a backslash, which is why "Keep" does not cover "Keeper".
    const Case cases[] = {
        {L"HKEY_CURRENT_USER\\Software\\Keep", L"software\\keep", L"", 1},
        {L"HKEY_CURRENT_USER\\Software\\Keep,,-case", L"software\\keep", L"", 0},
        {L"HKEY_CURRENT_USER\\Software\\Keep,,-case", L"Software\\Keep", L"", 1},
        {L"HKEY_CURRENT_USER\\Software\\Vendor\\*", L"Software\\Vendor\\App", L"", 1},
        {L"HKEY_CURRENT_USER\\Software\\Vendor\\*", L"Software\\Vendor\\", L"", 0},
        {L"HKEY_CURRENT_USER\\Software\\Vendor\\*", L"Software\\Vendor", L"", 0},
        {L"HKEY_CURRENT_USER\\Software\\Run,Updater*", L"Software\\Run", L"UpdaterX", 1},
        {L"HKEY_CURRENT_USER\\Software\\Run,Updater*", L"Software\\Run", L"Other", 0},
        {L"HKEY_CURRENT_USER\\Software\\?ox,,-placeholder", L"Software\\Box", L"", 1},
        {L"HKEY_CURRENT_USER\\Software\\Keep,*", L"Software\\Keep", L"", 1},
        {L"**", L"Anything", L"At all", 1},
        // A listed key stands for its values and everything below it.
        {L"HKEY_CURRENT_USER\\Software\\Keep", L"Software\\Keep", L"AnyValue", 1},
        {L"HKEY_CURRENT_USER\\Software\\Keep", L"Software\\Keep\\Below\\Deeper", L"", 1},
        {L"HKEY_CURRENT_USER\\Software\\Keep", L"Software\\Keep\\Below", L"Value", 1},
        {L"HKEY_CURRENT_USER\\Software\\Keep", L"Software\\Keeper", L"", 0},
        {L"HKEY_CURRENT_USER\\Software\\Keep\\Below", L"Software\\Keep", L"", 0},
        // A backslash in a value name is no key boundary.
        {L"HKEY_CURRENT_USER\\Software\\Keep,a", L"Software\\Keep", L"a\\b", 0},
    };
    for (const Case& c : cases)
    {
        Lists lists;
        const regscrub::RegListEntry entry = regscrub::ParseRegListLine(c.line);
        lists.black.Add(entry.text.c_str(), ListRecord{0, 0, 0, entry.matchType});
        EXPECT_EQ(CleaningAge(lists.view, {kToday, kBootNow}, kRoot, c.key, c.value), c.expected) << c.line;
    }
}

// A black list that cannot be read leaves the entry alone, and says so.
TEST(CleaningAge, BlackListThatCannotBeLockedProtectsEverything)
{
    Lists lists;
    // The listed key is a different one, so the 1 expected while the lock is held cannot come from
    // a match. The 0 after the release confirms it.
    lists.black.Add(L"HKEY_CURRENT_USER\\Software\\Other", ListRecord{0, 0, 0, 1});
    const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        RecordStringList::Hold hold(lists.black);
        SetEvent(held.Get());
        WaitForSingleObject(release.Get(), INFINITE);
    });
    // CleaningAge may run only once the other thread owns the lock; without this wait it could
    // read the list first and return 0.
    ASSERT_EQ(WaitForSingleObject(held.Get(), TestSupport::kHangGuardMs), WAIT_OBJECT_0);
    EXPECT_EQ(CleaningAge(lists.view, {kToday, kBootNow}, kRoot, kKey, L""), 1);
    SetEvent(release.Get());
    holder.join();
    EXPECT_EQ(CleaningAge(lists.view, {kToday, kBootNow}, kRoot, kKey, L""), 0);
}
