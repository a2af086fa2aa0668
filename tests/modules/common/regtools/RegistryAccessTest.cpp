// Registry access in a sandbox key under HKCU of the test prefix, in both
// registry views.
#include "modules/common/regtools/RegistryAccess.h"
#include "modules/common/regtools/RegToolsState.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <string>
#include <vector>

using namespace regtools;
using TestSupport::RegistrySandbox;

namespace
{
// One callback call in compact form: "K:path" for a key, "V:path:name=data" for a value, with the
// flags exactly as the walk passed them.
struct Visit
{
    std::wstring text;
    unsigned flags;
};

// The context handed through the walk to Record. It collects the visits and also tells Record when
// to request a stop or throw, so one callback serves the tests of order, stopping and failure.
struct Recorder
{
    explicit Recorder(std::wstring prefix) : sandbox(std::move(prefix)) {}
    std::wstring sandbox; // cut off the front of reported paths
    std::vector<Visit> visits;
    size_t stopAfter = 0; // request a stop after that many visits
    bool throwOnValue = false;
};

// Returns 1 for each call that ends normally. The walk adds these results up, so its return value
// in the tests is the number of visits that did not throw.
int Record(HKEY, const wchar_t* keyPath, const wchar_t* valueName, const void* data, DWORD, DWORD, unsigned flags,
           void* context)
{
    auto& recorder = *static_cast<Recorder*>(context);
    std::wstring path = keyPath;
    // The prefix ends with a backslash, so "<sandbox>\A\B" becomes "A\B". A path that does not
    // start with it is kept whole and would show up in the comparison.
    if (path.compare(0, recorder.sandbox.size(), recorder.sandbox) == 0)
    {
        path.erase(0, recorder.sandbox.size());
    }
    // A null value name marks a key. The data is read as a terminated wide string, so the tests
    // that walk values with this callback store strings only and rely on the walk to terminate
    // them.
    std::wstring text =
        valueName ? L"V:" + path + L":" + valueName + L"=" + static_cast<const wchar_t*>(data) : L"K:" + path;
    recorder.visits.push_back({text, flags});
    // The visit is stored before the stop is requested, so the visit that triggers the stop is
    // part of the list. A stopAfter of 0 means no stop.
    if (recorder.stopAfter && recorder.visits.size() >= recorder.stopAfter)
    {
        SetStopScan(true);
    }
    // The throw comes after the visit was stored: the failing value appears in the list but adds
    // nothing to the walk's sum.
    if (valueName && recorder.throwOnValue)
    {
        throw std::runtime_error("callback failure");
    }
    return 1;
}

std::vector<std::wstring> Texts(const Recorder& recorder)
{
    std::vector<std::wstring> texts;
    for (const Visit& visit : recorder.visits)
    {
        texts.push_back(visit.text);
    }
    return texts;
}

// Context for DeleteKey. The view flags must name the view that the walk reads, or the deletion
// would look for the reported path in the other view.
struct DeleteContext
{
    unsigned viewFlags;
    int failures = 0;
};

// Deletes every key it is told about: with the reverse order the children
// come first, so each key is empty when its turn comes.
int DeleteKey(HKEY root, const wchar_t* keyPath, const wchar_t*, const void*, DWORD, DWORD, unsigned flags,
              void* context)
{
    auto& deletion = *static_cast<DeleteContext*>(context);
    // Values need no step of their own, because deleting a key removes its values too.
    if (flags & EnumFlags::kIsKey)
    {
        // A failure does not change the return value of 1, so the walk's sum counts the keys
        // visited and the failures have to be checked separately.
        if (DeleteRegistryKey(root, keyPath, deletion.viewFlags) != ERROR_SUCCESS)
        {
            ++deletion.failures;
        }
    }
    return 1;
}

// The stop request is state outside the fixture and outlives a test. It is cleared before each
// test so that an old request cannot cut a walk short, and afterwards so that none is left for
// tests outside this fixture.
class RegistryAccessTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        SetStopScan(false);
        ASSERT_TRUE(sandbox.KeyExists(L"")) << "the sandbox key could not be created";
    }
    void TearDown() override { SetStopScan(false); }

    // Makes the sandbox a key whose 32-bit view is its own Wow6432Node child,
    // as HKLM\Software is on 64-bit Windows.
    void MakeTwoViewSandbox() { ASSERT_TRUE(sandbox.CreateKey(L"Wow6432Node", KEY_WOW64_64KEY)); }

    // GoogleTest builds a new fixture object for each test, so each test gets its own sandbox
    // object.
    RegistrySandbox sandbox;
};

// Values are not part of this set. Tests that want them add kValues, and the others see keys
// alone.
constexpr unsigned kWalk = EnumFlags::kKeys | EnumFlags::kRecurse;
} // namespace

TEST_F(RegistryAccessTest, WalksKeysAndValuesInBothOrders)
{
    ASSERT_TRUE(sandbox.SetString(L"A", L"a1", L"x"));
    ASSERT_TRUE(sandbox.SetString(L"A", L"a2", L"y"));
    ASSERT_TRUE(sandbox.SetString(L"A\\B\\C", L"c1", L"z"));
    Recorder recorder{sandbox.Path() + L"\\"};

    // The sum of 6 is three keys (A, B, C) and three values (a1, a2, c1).
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"A").c_str(), GetReadAccessMask(), Record,
                                   kWalk | EnumFlags::kValues, &recorder),
              6);
    // In the forward order a key comes first, then its values, then its subkeys with everything
    // below them. B has no values and is still reported.
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"K:A", L"V:A:a1=x", L"V:A:a2=y", L"K:A\\B", L"K:A\\B\\C",
                                                          L"V:A\\B\\C:c1=z"}));
    // The callback gets the flags of the request plus one bit that tells what the visit is, kIsKey
    // or kIsValue.
    EXPECT_EQ(recorder.visits[0].flags, kWalk | EnumFlags::kValues | EnumFlags::kIsKey);
    EXPECT_EQ(recorder.visits[1].flags, kWalk | EnumFlags::kValues | EnumFlags::kIsValue);

    recorder.visits.clear();
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"A").c_str(), GetReadAccessMask(), Record,
                                   kWalk | EnumFlags::kValues | EnumFlags::kReverse, &recorder),
              6);
    // The reverse order is the exact mirror of the forward list: subkeys, then values from last to
    // first, then the key itself. Deleting during the walk depends on this.
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"V:A\\B\\C:c1=z", L"K:A\\B\\C", L"K:A\\B", L"V:A:a2=y",
                                                          L"V:A:a1=x", L"K:A"}));
    EXPECT_EQ(recorder.visits[1].flags, kWalk | EnumFlags::kValues | EnumFlags::kReverse | EnumFlags::kIsKey);

    recorder.visits.clear();
    // A start key that does not exist is no error to the caller: the sum is 0 and the callback is
    // not called.
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"missing").c_str(), GetReadAccessMask(), Record,
                                   kWalk, &recorder),
              0);
    EXPECT_TRUE(recorder.visits.empty());
}

TEST_F(RegistryAccessTest, SkipsWow6432NodeInAnyCase)
{
    ASSERT_TRUE(sandbox.CreateKey(L"Root\\Child"));
    // The name is written in lower case on purpose, and the key has a child: neither the node nor
    // anything below it may be reported.
    ASSERT_TRUE(sandbox.CreateKey(L"Root\\wow6432node\\Hidden"));
    Recorder recorder{sandbox.Path() + L"\\"};
    EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Root").c_str(), GetReadAccessMask(), Record, kWalk,
                         &recorder);
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"K:Root", L"K:Root\\Child"}));
}

// Four subkeys and two values leave plenty to visit after the stop, so a walk that ignored the
// request would return a larger sum.
TEST_F(RegistryAccessTest, StopRequestEndsTheWalkWithTheSumSoFar)
{
    for (const wchar_t* name : {L"T\\1", L"T\\2", L"T\\3", L"T\\4"})
    {
        ASSERT_TRUE(sandbox.CreateKey(name));
    }
    ASSERT_TRUE(sandbox.SetString(L"T", L"v1", L"1"));
    ASSERT_TRUE(sandbox.SetString(L"T", L"v2", L"2"));
    Recorder recorder{sandbox.Path() + L"\\"};
    recorder.stopAfter = 2;
    // The key T and its first value make 2 visits. The request made during the second keeps v2 and
    // all four subkeys out.
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"T").c_str(), GetReadAccessMask(), Record,
                                   kWalk | EnumFlags::kValues, &recorder),
              2);
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"K:T", L"V:T:v1=1"}));

    // Children first: a stop before the parent's turn leaves the parent out.
    SetStopScan(false);
    // The first walk left its request set, hence the reset above. Its visits must go as well,
    // because the list is compared as a whole.
    recorder.visits.clear();
    recorder.stopAfter = 1;
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"T").c_str(), GetReadAccessMask(), Record,
                                   kWalk | EnumFlags::kReverse, &recorder),
              1);
    // Reverse order takes the subkeys from the last one, so T\4 is the first visit. The stop then
    // leaves out the other three and T itself.
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"K:T\\4"}));
}

TEST_F(RegistryAccessTest, FailingCallbackCountsNothingAndTheWalkGoesOn)
{
    ASSERT_TRUE(sandbox.SetString(L"E", L"v", L"1"));
    ASSERT_TRUE(sandbox.CreateKey(L"E\\Child"));
    Recorder recorder{sandbox.Path() + L"\\"};
    recorder.throwOnValue = true;
    // Three visits give a sum of 2: one each for E and Child, nothing for the value whose callback
    // threw. The walk catches the exception itself, or it would end this test.
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"E").c_str(), GetReadAccessMask(), Record,
                                   kWalk | EnumFlags::kValues, &recorder),
              2);
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"K:E", L"V:E:v=1", L"K:E\\Child"}));
}

TEST_F(RegistryAccessTest, ValueDataEndsEvenWhenStoredWithoutTerminator)
{
    // A long value first, then a short one stored without its terminator:
    // the callback must not see the long value's tail behind the short one.
    const std::wstring longText = L"a long text that fills the buffer";
    // The size is the 33 characters without their terminator, 66 bytes, so this value is stored
    // unterminated too.
    ASSERT_TRUE(sandbox.SetValue(L"D", L"1long", REG_SZ, longText.c_str(),
                                 static_cast<DWORD>(longText.size() * sizeof(wchar_t))));
    // Only 6 bytes are stored. If they were read over the long text without a terminator behind
    // them, the callback would see "abcong text that fills the buffer".
    ASSERT_TRUE(sandbox.SetValue(L"D", L"2short", REG_SZ, L"abc", 3 * sizeof(wchar_t)));
    Recorder recorder{sandbox.Path() + L"\\"};
    // EnumerateRegistryValues reports the values of the one key and not the key itself, so the
    // list has no "K:D".
    EnumerateRegistryValues(HKEY_CURRENT_USER, sandbox.Below(L"D").c_str(), GetReadAccessMask(), Record,
                            EnumFlags::kValues, &recorder);
    EXPECT_EQ(Texts(recorder), (std::vector<std::wstring>{L"V:D:1long=" + longText, L"V:D:2short=abc"}));
}

TEST_F(RegistryAccessTest, ReadRegistryStringExpandsAndJoins)
{
    wchar_t windows[MAX_PATH] = {};
    // The expected text is expanded by Windows itself, since the Windows folder differs between
    // machines.
    ASSERT_GT(ExpandEnvironmentStringsW(L"%windir%\\notepad.exe", windows, MAX_PATH), 0u);
    // With the terminator the compiler adds, the array is a, 0, b, 0, 0: two strings and the empty
    // one that ends a REG_MULTI_SZ list. sizeof takes in all five characters.
    const wchar_t multi[] = L"a\0b\0";
    const wchar_t multiExpand[] = L"%windir%\0rest\0";
    const wchar_t unterminated[] = {L'x', L'y', L'z'};
    const DWORD number = 7;
    ASSERT_TRUE(sandbox.SetString(L"R", L"expand", L"%windir%\\notepad.exe", REG_EXPAND_SZ));
    // The same text stored as plain REG_SZ. The table expects it expanded as well, so the
    // expansion does not depend on the value type.
    ASSERT_TRUE(sandbox.SetString(L"R", L"percent", L"%windir%\\notepad.exe", REG_SZ));
    ASSERT_TRUE(sandbox.SetString(L"R", L"plain", L"plain text"));
    ASSERT_TRUE(sandbox.SetValue(L"R", L"multi", REG_MULTI_SZ, multi, sizeof(multi)));
    ASSERT_TRUE(sandbox.SetValue(L"R", L"multiExpand", REG_MULTI_SZ, multiExpand, sizeof(multiExpand)));
    ASSERT_TRUE(sandbox.SetValue(L"R", L"unterminated", REG_SZ, unterminated, sizeof(unterminated)));
    ASSERT_TRUE(sandbox.SetValue(L"R", L"number", REG_DWORD, &number, sizeof(number)));

    struct Case
    {
        const wchar_t* value;
        std::wstring expected;
    };
    // Cutting at the last backslash removes "\notepad.exe" and leaves the bare Windows folder, as
    // in C:\Windows.
    const std::wstring windowsDir = std::wstring(windows).substr(0, std::wstring(windows).rfind(L'\\'));
    // Each string of a list is followed by a space, the last one too, so a and b become "a b "
    // with length 4. A number and an absent value both give the empty string, which the caller
    // cannot tell apart.
    const Case cases[] = {
        {L"expand", windows},
        {L"percent", windows},
        {L"plain", L"plain text"},
        {L"multi", L"a b "},
        {L"multiExpand", windowsDir + L" rest "},
        {L"unterminated", L"xyz"},
        {L"number", L""},
        {L"absent", L""},
    };
    const std::wstring key = sandbox.Below(L"R");
    for (const Case& c : cases)
    {
        wchar_t buffer[512];
        // The filler shows a missing terminator: without one, '#' characters would follow the
        // text, and for the absent value the buffer would not read as empty.
        wmemset(buffer, L'#', 512);
        // The buffer size goes in as bytes (1024 here), while the result counts characters without
        // the terminator.
        const size_t length =
            ReadRegistryString(HKEY_CURRENT_USER, key.c_str(), c.value, GetReadAccessMask(), buffer, sizeof(buffer));
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.value;
        EXPECT_EQ(length, c.expected.size()) << c.value;
    }
    // Room for 4 characters, but "plain text" needs 11 with its terminator. The result is an empty
    // string and 0, not a shortened text.
    wchar_t tooSmall[4];
    EXPECT_EQ(
        ReadRegistryString(HKEY_CURRENT_USER, key.c_str(), L"plain", GetReadAccessMask(), tooSmall, sizeof(tooSmall)),
        0u);
    EXPECT_EQ(tooSmall[0], 0);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key.c_str(), L"plain", GetReadAccessMask(), nullptr, 64), 0u);
}

TEST_F(RegistryAccessTest, DeletesKeysInTheChosenView)
{
    MakeTwoViewSandbox();
    ASSERT_TRUE(sandbox.CreateKey(L"Item", KEY_WOW64_64KEY));
    // The same relative path is created once per view. The check that follows proves that these
    // are two keys, without which the deletions below would prove nothing.
    ASSERT_TRUE(sandbox.CreateKey(L"Item", KEY_WOW64_32KEY));
    ASSERT_TRUE(sandbox.KeyExists(L"Wow6432Node\\Item")) << "the 32-bit view lands in Wow6432Node";

    // The path does not mention Wow6432Node. The view flag alone directs the deletion there, and
    // the key of the same name in the 64-bit view has to survive.
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Item").c_str(), EnumFlags::kView32), ERROR_SUCCESS);
    EXPECT_FALSE(sandbox.KeyExists(L"Wow6432Node\\Item"));
    EXPECT_TRUE(sandbox.KeyExists(L"Item"));

    // The 32-bit key is created again so that both exist once more and the next call shows which
    // one it picks.
    ASSERT_TRUE(sandbox.CreateKey(L"Item", KEY_WOW64_32KEY));
    EXPECT_EQ(
        DeleteRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Item").c_str(), EnumFlags::kView64 | EnumFlags::kView32),
        ERROR_SUCCESS)
        << "both view bits: the 64-bit view wins";
    EXPECT_FALSE(sandbox.KeyExists(L"Item"));
    EXPECT_TRUE(sandbox.KeyExists(L"Wow6432Node\\Item"));

    // The 64-bit key is already gone, so this deletion must report an error and not fall back to
    // the 32-bit key that still exists.
    EXPECT_NE(DeleteRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Item").c_str(), EnumFlags::kView64), ERROR_SUCCESS);
    // An empty or null path is refused before anything is deleted, as it would name the root key
    // itself.
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, L"", EnumFlags::kView64), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, nullptr, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryAccessTest, ReverseWalkDeletesWholeTreesChildrenFirstInEachView)
{
    MakeTwoViewSandbox();
    // The same tree is built in both views, so deleting one can be checked against the other.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
    {
        ASSERT_TRUE(sandbox.CreateKey(L"Tree\\A\\B\\C", view));
        ASSERT_TRUE(sandbox.CreateKey(L"Tree\\A\\D", view));
        ASSERT_TRUE(sandbox.SetString(L"Tree\\A", L"v", L"1", REG_SZ, view));
    }
    DeleteContext native{EnumFlags::kView64};
    // The five keys go in the order D, C, B, A, Tree, each one empty of subkeys when its turn
    // comes. The value in A is not visited, because kWalk has no kValues, and vanishes with its
    // key.
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Tree").c_str(), GetReadAccessMask(), DeleteKey,
                                   kWalk | EnumFlags::kReverse, &native),
              5);
    EXPECT_EQ(native.failures, 0);
    EXPECT_FALSE(sandbox.KeyExists(L"Tree"));
    EXPECT_TRUE(sandbox.KeyExists(L"Wow6432Node\\Tree\\A\\B\\C")) << "the 32-bit tree is untouched";

    // The 64-bit view is right here as well: the path below spells out Wow6432Node and so reaches
    // the 32-bit tree without redirection.
    DeleteContext wow{EnumFlags::kView64};
    // The walk skips a Wow6432Node it meets among the subkeys, but not one that is part of the
    // path it starts from.
    EXPECT_EQ(EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Wow6432Node\\Tree").c_str(), GetReadAccessMask(),
                                   DeleteKey, kWalk | EnumFlags::kReverse, &wow),
              5);
    EXPECT_EQ(wow.failures, 0);
    EXPECT_FALSE(sandbox.KeyExists(L"Wow6432Node\\Tree"));
}

TEST_F(RegistryAccessTest, NativeRowsReadTheNativeViewWhateverTheProcessBitness)
{
    // A 32-bit build reads native rows with KEY_WOW64_64KEY; this 64-bit
    // build must read the same keys, and find the 32-bit ones only through
    // the explicit Wow6432Node rows.
    ASSERT_TRUE(RunningOn64BitWindows());
    // The explicit 64-bit flag makes the view independent of the process. Without it a 32-bit
    // process would be redirected to Wow6432Node.
    EXPECT_EQ(GetReadAccessMask(), static_cast<REGSAM>(KEY_READ | KEY_WOW64_64KEY));
    EXPECT_EQ(GetWriteAccessMask(), static_cast<REGSAM>(0x2011F));

    MakeTwoViewSandbox();
    // Each view gets a key that the other lacks, so the lists below show which view was read.
    ASSERT_TRUE(sandbox.CreateKey(L"Rows\\native-only", KEY_WOW64_64KEY));
    ASSERT_TRUE(sandbox.CreateKey(L"Rows\\wow-only", KEY_WOW64_32KEY));
    Recorder nativeRow{sandbox.Path() + L"\\"};
    EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Rows").c_str(), GetReadAccessMask(), Record, kWalk,
                         &nativeRow);
    EXPECT_EQ(Texts(nativeRow), (std::vector<std::wstring>{L"K:Rows", L"K:Rows\\native-only"}));

    Recorder wowRow{sandbox.Path() + L"\\"};
    EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Wow6432Node\\Rows").c_str(), GetReadAccessMask(), Record,
                         kWalk, &wowRow);
    EXPECT_EQ(Texts(wowRow), (std::vector<std::wstring>{L"K:Wow6432Node\\Rows", L"K:Wow6432Node\\Rows\\wow-only"}));

    // What the 32-bit view would have shown on the native row instead.
    Recorder redirected{sandbox.Path() + L"\\"};
    // The path is that of the first walk and just the access mask differs, so the mask decides
    // which of the two trees is listed.
    EnumerateRegistryKey(HKEY_CURRENT_USER, sandbox.Below(L"Rows").c_str(), KEY_READ | KEY_WOW64_32KEY, Record, kWalk,
                         &redirected);
    EXPECT_EQ(Texts(redirected), (std::vector<std::wstring>{L"K:Rows", L"K:Rows\\wow-only"}));
}

TEST(RegistryAccess, PredefinedKeyNames)
{
    EXPECT_STREQ(GetHKeyName(HKEY_CLASSES_ROOT), L"HKEY_CLASSES_ROOT");
    EXPECT_STREQ(GetHKeyName(HKEY_LOCAL_MACHINE), L"HKEY_LOCAL_MACHINE");
    // The predefined handles are 32-bit numbers extended with their sign. The cast through LONG
    // makes the value negative first, so on 64-bit Windows it widens to 0xFFFFFFFF80000005, as the
    // SDK headers define such handles.
    EXPECT_STREQ(GetHKeyName(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000005)))),
                 L"HKEY_CURRENT_CONFIG");
    EXPECT_STREQ(GetHKeyName(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000006)))),
                 L"HKEY_DYN_DATA");
    EXPECT_STREQ(GetHKeyNameA(HKEY_USERS), "HKEY_USERS");
    // An ordinary opened handle is not one of the predefined values. It gets the placeholder
    // "...", and so does null, so callers can print the result without a check.
    UniqueKey opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, opened.Receive()), ERROR_SUCCESS);
    EXPECT_STREQ(GetHKeyName(opened.Get()), L"...");
    EXPECT_STREQ(GetHKeyNameA(nullptr), "...");
}

TEST(RegistryAccess, StackRoomAndProtection)
{
    EXPECT_TRUE(HasStackRoom(8192));
    // A request for half the address range cannot be met by any stack. It also shows that the size
    // calculation does not wrap around and report room.
    EXPECT_FALSE(HasStackRoom(SIZE_MAX / 2));
    // The generation is state shared with other tests, so it is saved here and put back at the
    // end. The check in between is a non-fatal EXPECT, so the restore runs even if it fails.
    const int generation = GetOSGeneration();
    SetOSGeneration(OsGeneration::kLegacy);
    EXPECT_FALSE(IsKeyProtectedBySfc(HKEY_LOCAL_MACHINE, L"Software\\Microsoft", KEY_WOW64_64KEY))
        << "never protected before Vista";
    SetOSGeneration(generation);
}
