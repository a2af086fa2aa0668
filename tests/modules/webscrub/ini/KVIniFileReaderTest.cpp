/*
 * Drives the INI reader through its whole cycle: contents come in from a string or a file, lookups
 * answer in caller buffers, edits change the entries, and the result goes out as composed text or
 * as saved bytes. Tests that need no file build a reader with FromText and compare ComposeText.
 * The others write their files into a SandboxFolder, load, save and compare the bytes on disk,
 * often with a second reader that loads the result again. Lookup and Items turn the raw buffers
 * into values that can be compared. Loads and saves that later checks depend on are asserted, so a
 * failed one ends the test at once.
 */
#include "modules/webscrub/ini/KVIniFileReader.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace webscrub;

using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{
std::wstring Lookup(CKVIniFileReader& ini, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[512] = {};
    ini.GetPrivateProfileString(section, key, L"<none>", buffer, 512);
    return buffer;
}

// A double-zero list as its items.
std::vector<std::wstring> Items(const wchar_t* list)
{
    // The walk stops at the first empty item, so the buffer must end in two zeros: "A", zero, "B",
    // zero, zero gives A and B. A list that starts with a zero gives no items.
    std::vector<std::wstring> items;
    for (const wchar_t* p = list; *p; p += wcslen(p) + 1)
        items.push_back(p);
    return items;
}

// The length -1 goes with a zero-terminated text, so the text cannot hold a zero of its own. A
// failed load is reported with EXPECT because the ASSERT macros return without a value and do not
// compile in a function that returns one.
std::unique_ptr<CKVIniFileReader> FromText(const wchar_t* text)
{
    auto ini = std::make_unique<CKVIniFileReader>();
    EXPECT_TRUE(ini->LoadFromText(text, -1));
    return ini;
}
} // namespace

TEST(KVIniFileReaderTest, ReadThenWriteKeepsTheFileInEachEncoding)
{
    struct Case
    {
        const wchar_t* fixture;
        int encoding;
        const wchar_t* name;
    };
    // Only the two UTF-16 names carry an omega beside the accented letter. With the byte orders
    // told apart by GetEncoding, a mix-up of encodings shows both there and in the name read back.
    const Case cases[] = {
        {L"profiles.ansi.ini", IniEncoding::kAnsi, L"d\u00e9fault"},
        {L"profiles.utf16le.ini", IniEncoding::kUtf16Le, L"d\u00e9fault \u03a9"},
        {L"profiles.utf16be.ini", IniEncoding::kUtf16Be, L"d\u00e9fault \u03a9"},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own folder because all of them use the names profiles.ini and
        // extra.ini. The included file must lie beside the main one before the load, or the Extra
        // section would be missing.
        SandboxFolder sandbox;
        const std::string extra = ReadGoldenFile(L"ini\\extra.ini");
        sandbox.Create(L"extra.ini", extra);
        const std::wstring path = sandbox.Create(L"profiles.ini", ReadGoldenFile(std::wstring(L"ini\\") + c.fixture));
        {
            CKVIniFileReader ini;
            ASSERT_TRUE(ini.Load(path.c_str())) << c.fixture;
            EXPECT_EQ(ini.GetEncoding(), c.encoding) << c.fixture;
            // The file spells this section General, as the name list below shows, so this lookup
            // also proves that section names match whatever their case.
            EXPECT_EQ(Lookup(ini, L"general", L"StartWithLastProfile"), L"1");
            EXPECT_EQ(Lookup(ini, L"Profile0", L"Name"), c.name);
            EXPECT_EQ(Lookup(ini, L"Profile0", L"Path"), L"Profiles/xyz.default") << "the last value wins";
            EXPECT_EQ(Lookup(ini, L"PROFILE0", L"Locked"), L"1") << "a repeated header adds to the first section";
            EXPECT_EQ(Lookup(ini, L"Install", L"Default"), L"Profiles/xyz.default");
            EXPECT_EQ(Lookup(ini, L"Extra", L"FromInclude"), L"yes");
            wchar_t names[256] = {};
            ini.GetPrivateProfileSectionNames(names, 256);
            // Names come in the order of their first appearance, each once: the repeated Profile0
            // header adds no second item, the included Extra stands between its neighbours, and
            // Empty is listed although it has no keys.
            EXPECT_EQ(Items(names),
                      (std::vector<std::wstring>{L"General", L"Profile0", L"Extra", L"Install", L"Empty"}));
            // The null path means the file that was loaded, and kNone keeps the encoding it was
            // read in. The last argument is true in the saves of this suite that follow no change,
            // and false in those that follow one.
            ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, true));
        }
        const std::wstring golden = std::wstring(L"ini\\") + c.fixture + L".saved";
        EXPECT_TRUE(MatchesGolden(golden, ReadWholeFile(path))) << c.fixture;
        EXPECT_EQ(ReadWholeFile(sandbox.Path(L"extra.ini")), extra) << "nothing is written into an included file";

        // The kept text serves a later load in this process, in the same encoding.
        CKVIniFileReader again;
        ASSERT_TRUE(again.Load(path.c_str()));
        EXPECT_EQ(again.GetEncoding(), c.encoding);
        EXPECT_EQ(Lookup(again, L"Extra", L"FromInclude"), L"yes");
        ASSERT_TRUE(again.Save(nullptr, IniEncoding::kNone, nullptr, true));
        EXPECT_TRUE(MatchesGolden(golden, ReadWholeFile(path))) << "a second round changes nothing";
    }
}

// What decides is whether a section was read, not whether the file has bytes. A lone empty section
// makes the save succeed and leaves nothing but the byte order mark, if there was one. With no
// section at all, the save returns false and the bytes stay as they were.
TEST(KVIniFileReaderTest, ContentsWithNothingOrOnlyAnEmptySection)
{
    struct Case
    {
        std::string bytes;
        bool saved;
        std::string after;
    };
    // The UTF-16 text needs its explicit length of 8, two bytes of mark and three characters of
    // two bytes, since a string built from the bare literal would end at the first zero.
    const Case cases[] = {
        {"[Empty]\r\n", true, ""},
        {std::string("\xFF\xFE[\0E\0]\0", 8), true, "\xFF\xFE"},
        {"", false, ""},
        {"\xFE\xFF", false, "\xFE\xFF"},
        {"\r\n  \r\n", false, "\r\n  \r\n"},
    };
    for (const Case& c : cases)
    {
        SandboxFolder sandbox;
        const std::wstring path = sandbox.Create(L"x.ini", c.bytes);
        CKVIniFileReader ini;
        ASSERT_TRUE(ini.Load(path.c_str()));
        EXPECT_EQ(ini.Save(nullptr, IniEncoding::kNone, nullptr, true), c.saved) << c.bytes;
        EXPECT_EQ(ReadWholeFile(path), c.after) << c.bytes;
    }

    // A missing file is an empty content; saving it creates nothing.
    SandboxFolder sandbox;
    const std::wstring missing = sandbox.Path(L"missing.ini");
    CKVIniFileReader ini;
    ASSERT_TRUE(ini.Load(missing.c_str()));
    EXPECT_FALSE(ini.Save(nullptr, IniEncoding::kNone, nullptr, true));
    EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    // The first change makes it a file, UTF-16LE by default.
    EXPECT_EQ(ini.WritePrivateProfileString(L"S", L"k", L"v"), 1);
    ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, false));
    // 12 characters of two bytes and the two bytes of the mark make 26: five for the header line,
    // five for the key line and two for the empty line that closes the section.
    EXPECT_EQ(ReadWholeFile(missing), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0\r\0\n\0", 26));
}

TEST(KVIniFileReaderTest, LookupsAnswerInTheProfileFunctionsForms)
{
    auto ini = FromText(L"[A]\r\nEmpty=\r\nk=\"quoted\"\r\n; note\r\nn= 42x\r\n[B]\r\n[C]\r\nc=1\r\n");
    wchar_t buffer[66];
    struct Case
    {
        const wchar_t* section;
        const wchar_t* key;
        DWORD size;
        DWORD result;
        std::vector<std::wstring> items;
    };
    // Results count in two ways. A list counts its zeros: A, B and C with one zero each and the
    // closing zero make 7. A single value does not: "quoted" is 6. When the buffer is too small, a
    // list returns the size less two, so 6 gives 4 and C is dropped whole, and a value returns the
    // size less one, so 4 gives 3 and "quo".
    const Case cases[] = {
        {nullptr, nullptr, 64, 7, {L"A", L"B", L"C"}},
        {nullptr, nullptr, 6, 4, {L"A", L"B"}},
        {L"a", nullptr, 64, 14, {L"Empty", L"k", L"#0", L"n"}},
        {L"A", L"K", 64, 6, {L"quoted"}},
        {L"A", L"k", 4, 3, {L"quo"}},
        {L"A", L"missing", 64, 6, {L"<none>"}},
        {L"Z", L"k", 64, 6, {L"<none>"}},
        {L"A", L"k", 1, 0, {}},
    };
    for (const Case& c : cases)
    {
        // The filler wipes out the answer of the case before, so a call that writes nothing cannot
        // pass on old contents.
        std::fill(std::begin(buffer), std::end(buffer), L'\x7F');
        // Two zeros just past the size given to the call stop the comparison inside the array if
        // the call leaves its own end out. The largest size is 64, which is why the buffer has 66
        // characters.
        buffer[c.size] = L'\0';
        buffer[c.size + 1] = L'\0';
        EXPECT_EQ(ini->GetPrivateProfileString(c.section, c.key, L"<none>", buffer, c.size), c.result)
            << (c.section ? c.section : L"-") << " " << (c.key ? c.key : L"-") << " " << c.size;
        if (c.section && c.key)
            EXPECT_EQ(std::wstring(buffer), c.items.empty() ? std::wstring() : c.items[0]) << c.key << " " << c.size;
        else
            EXPECT_EQ(Items(buffer), c.items) << (c.section ? c.section : L"-") << " " << c.size;
    }

    // The four entries take 7, 9, 10 and 6 characters with their zeros, and the closing zero makes
    // 33. A null buffer of size 0 asks for the same count without copying.
    EXPECT_EQ(ini->GetPrivateProfileSection(L"A", nullptr, 0), 33u);
    ASSERT_EQ(ini->GetPrivateProfileSection(L"A", buffer, 64), 33u);
    EXPECT_EQ(Items(buffer), (std::vector<std::wstring>{L"Empty=", L"k=quoted", L"#0=; note", L"n=42x"}));
    // A section that exists but holds no entries answers 0, not 1 for a lone closing zero.
    EXPECT_EQ(ini->GetPrivateProfileSection(L"B", buffer, 64), 0u);
    EXPECT_EQ(ini->GetPrivateProfileSectionNames(nullptr, 0), 7u);
    // The number is read from the leading digits, so 42x gives 42; the default 7 is for a missing
    // key.
    EXPECT_EQ(ini->GetPrivateProfileInt(L"A", L"n", 7), 42);
    EXPECT_EQ(ini->GetPrivateProfileInt(L"A", L"gone", 7), 7);

    KvString text;
    ini->GetString(L"A", L"k", L"d", text);
    EXPECT_STREQ(text.GetString(), L"quoted");
    // With neither section nor key the answer is the list of sections. The comparison ends at the
    // first zero, so only the first name is checked.
    ini->GetString(nullptr, nullptr, L"d", text);
    EXPECT_STREQ(text.GetString(), L"A");
    CKVIniFileReader unloaded;
    unloaded.GetStringShort(L"A", L"k", L"fallback", text);
    EXPECT_STREQ(text.GetString(), L"fallback");
}

TEST(KVIniFileReaderTest, LinesAreParsedByTheirClasses)
{
    // A header is trimmed inside its brackets and loses what follows them. Brackets with nothing
    // or only blanks between them make no section, so those lines stay as plain lines under Name.
    // Keys and values lose the blanks around them but keep those within, as in "v v".
    auto ini = FromText(L"before=section\r\n[ Name ] tail\r\n[]\r\n[  ]x\r\n =v\r\n\t k \t=\t v v \t\r\n"
                        L"q=\"\"\r\nqq=\"\"\"\"\r\n$ include <\r\n$Include <x>\r\n");
    EXPECT_EQ(Lookup(*ini, L"Name", L"k"), L"v v");
    EXPECT_EQ(Lookup(*ini, L"Name", L"q"), L"");
    EXPECT_EQ(Lookup(*ini, L"Name", L"qq"), L"") << "quotes come off once when read and once when looked up";
    EXPECT_EQ(ini->ComposeText(), L"before=section\r\n\r\n[Name]\r\n[]\r\n[  ]x\r\n=v\r\nk=v v\r\nq=\r\nqq=\"\"\r\n"
                                  L"$ include <\r\n$Include <x>\r\n\r\n");
}

// Edits match names whatever their case but keep the spelling of the file, so writing X under a
// changes x under [A]. An empty value keeps the key, while a null value removes it. Removing what
// is not there still returns 1 and creates no section; only a null section is refused with 0.
TEST(KVIniFileReaderTest, WritesAndMergeChangeTheFlatText)
{
    auto ini = FromText(L"[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    EXPECT_EQ(ini->WritePrivateProfileString(L"a", L"X", L"one"), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"A", L"new", L""), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"A", L"y", nullptr), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"A", L"absent", nullptr), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"Gone", L"k", nullptr), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"C", L"c", L"3"), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(L"B", nullptr, nullptr), 1);
    EXPECT_EQ(ini->WritePrivateProfileString(nullptr, L"k", L"v"), 0);
    EXPECT_TRUE(ini->IsDirty());
    EXPECT_EQ(ini->ComposeText(), L"[A]\r\nx=one\r\nnew=\r\n\r\n[C]\r\nc=3\r\n\r\n");

    // The literal's own terminator supplies the second zero that ends the list. The repeated p
    // takes its last value but keeps its first place, so the section is written as p=3, q=2.
    EXPECT_TRUE(ini->WritePrivateProfileSection(L"D", L"p=1\0q=2\0p=3\0"));
    EXPECT_FALSE(ini->WritePrivateProfileSection(L"D", L"ok=1\0no equals\0"));
    EXPECT_FALSE(ini->WritePrivateProfileSection(L"D", L"\0"));
    EXPECT_EQ(Lookup(*ini, L"D", L"p"), L"3");
    EXPECT_EQ(Lookup(*ini, L"D", L"ok"), L"<none>") << "a refused section text changes nothing";

    // Merging overwrites x where it stands, puts extra behind the keys already there and adds E at
    // the end. The section Empty, having no keys, leaves no trace in the composed text.
    auto other = FromText(L"[a]\r\nx=merged\r\nextra=1\r\n[E]\r\ne=5\r\n[Empty]\r\n");
    ASSERT_TRUE(ini->Merge(*other));
    EXPECT_EQ(ini->ComposeText(), L"[A]\r\nx=merged\r\nnew=\r\nextra=1\r\n\r\n[C]\r\nc=3\r\n\r\n[D]\r\np=3\r\nq=2\r\n"
                                  L"\r\n[E]\r\ne=5\r\n\r\n");
    CKVIniFileReader unloaded;
    EXPECT_FALSE(ini->Merge(unloaded));
}

TEST(KVIniFileReaderTest, IncludesOutsideTheFolderOrOfDevicesAreNotRead)
{
    SandboxFolder sandbox;
    // The file really exists, so when its section is not found, the directive was refused for
    // where it points and not because the file is missing.
    sandbox.Create(L"outside.ini", "[Outside]\r\nk=1\r\n");
    sandbox.Create(L"inner\\sub\\deeper.ini", "[Deeper]\r\nk=1\r\n");
    const std::string main = "[Main]\r\n$include <..\\outside.ini>\r\n$include <" + Ascii(sandbox.Path()) +
                             "outside.ini>\r\n$include <NUL>\r\n$include <com1.ini>\r\n$include <sub\\deeper.ini>\r\n"
                             "$include <deeper.ini:stream>\r\nm=v\r\n";
    const std::wstring path = sandbox.Create(L"inner\\main.ini", main);
    {
        CKVIniFileReader ini;
        ASSERT_TRUE(ini.Load(path.c_str()));
        EXPECT_EQ(Lookup(ini, L"Outside", L"k"), L"<none>");
        EXPECT_EQ(Lookup(ini, L"Deeper", L"k"), L"1") << "a subfolder of the including file's folder is read";
        ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, true));
    }
    // Refused directives are written back word for word, so a save does not lose them. For the one
    // that was followed, the directive is written and not the entries it brought in.
    EXPECT_EQ(ReadWholeFile(path), "[Main]\r\n$include <..\\outside.ini>\r\n$include <" + Ascii(sandbox.Path()) +
                                       "outside.ini>\r\n$include <NUL>\r\n$include <com1.ini>\r\n\r\n"
                                       "$include <sub\\deeper.ini>\r\n$include <deeper.ini:stream>\r\nm=v\r\n\r\n");
}

TEST(KVIniFileReaderTest, BadInputGetsALogLineAndASafeResult)
{
    SandboxFolder sandbox;
    // The watch is set up ahead of the loads whose log lines it is asked for.
    TestSupport::TraceLogWatch log;

    // A file that includes itself twice per level would grow without end.
    const std::wstring loop =
        sandbox.Create(L"loop.ini", "[L]\r\n$include <loop.ini>\r\n$include <loop.ini>\r\na=1\r\n");
    {
        CKVIniFileReader ini;
        ASSERT_TRUE(ini.Load(loop.c_str()));
        EXPECT_EQ(Lookup(ini, L"L", L"a"), L"1");
        ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, true));
    }
    EXPECT_EQ(ReadWholeFile(loop), "[L]\r\n$include <loop.ini>\r\n$include <loop.ini>\r\na=1\r\n\r\n");
    EXPECT_TRUE(log.Contains(L"includes itself"));

    // A chain deeper than the include stack stops at its bound.
    for (int i = 0; i < 300; ++i)
        sandbox.Create(L"c" + std::to_wstring(i) + L".ini",
                       "$include <c" + std::to_string(i + 1) + ".ini>\r\n[S" + std::to_string(i) + "]\r\nk=1\r\n");
    {
        // Each file includes the next before its own section, so S250 is read only once the reader
        // has gone 250 files down. 250 lies below the bound of 256 and 299 above it; the exact
        // edge is not tested here.
        CKVIniFileReader chain;
        ASSERT_TRUE(chain.Load(sandbox.Path(L"c0.ini").c_str()));
        EXPECT_EQ(Lookup(chain, L"S250", L"k"), L"1");
        EXPECT_EQ(Lookup(chain, L"S299", L"k"), L"<none>");
    }
    EXPECT_TRUE(log.Contains(L"nested deeper than 256"));

    // An odd byte count in UTF-16 loses its last byte only.
    const std::wstring odd = sandbox.Create(L"odd.ini", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0\x0A", 17));
    // The mark and seven characters fill 16 bytes, and the 17th is the first half of a line feed.
    // Dropping it leaves "k=v" whole, as a last line without a line end.
    CKVIniFileReader oddIni;
    ASSERT_TRUE(oddIni.Load(odd.c_str()));
    EXPECT_EQ(Lookup(oddIni, L"S", L"k"), L"v");
    EXPECT_TRUE(log.Contains(L"odd byte count"));
}

// The first reader is still alive when the file changes, so neither it nor the text kept from its
// load may answer for the second.
TEST(KVIniFileReaderTest, TheTextStoreReadsAChangedFileAgain)
{
    SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"t.ini", "[S]\r\nk=old\r\n");
    CKVIniFileReader first;
    ASSERT_TRUE(first.Load(path.c_str()));
    EXPECT_EQ(Lookup(first, L"S", L"k"), L"old");
    TestSupport::WriteWholeFile(path, "[S]\r\nk=changed by another\r\n");
    CKVIniFileReader second;
    ASSERT_TRUE(second.Load(path.c_str()));
    EXPECT_EQ(Lookup(second, L"S", L"k"), L"changed by another");

    // A save with a title suffix goes beside the file and leaves the file itself alone.
    EXPECT_EQ(second.WritePrivateProfileString(L"S", L"k", L"copy"), 1);
    // The suffix goes between title and extension, so t.ini is saved as t.bak.ini.
    ASSERT_TRUE(second.Save(nullptr, IniEncoding::kAnsi, L".bak", false));
    EXPECT_EQ(ReadWholeFile(sandbox.Path(L"t.bak.ini")), "[S]\r\nk=copy\r\n\r\n");
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=changed by another\r\n");
}

TEST(KVIniFileReaderTest, ChangesAroundIncludedEntriesKeepTheDirectiveAndTheNewValues)
{
    SandboxFolder sandbox;
    sandbox.Create(L"inc.ini", "x=2\r\n");
    const std::wstring path =
        sandbox.Create(L"main.ini", "[A]\r\na=1\r\n$include <inc.ini>\r\n[B]\r\nb=1\r\n[a]\r\nm=1\r\n");
    {
        CKVIniFileReader ini;
        ASSERT_TRUE(ini.Load(path.c_str()));
        EXPECT_EQ(Lookup(ini, L"A", L"x"), L"2");
        // Behind an included entry and a merged one: still written, in the first block.
        EXPECT_EQ(ini.WritePrivateProfileString(L"A", L"new", L"3"), 1);
        // The included entry's block goes on at the entry after it.
        EXPECT_EQ(ini.WritePrivateProfileString(L"A", L"x", nullptr), 1);
        ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, false));
    }
    EXPECT_EQ(ReadWholeFile(path), "[A]\r\na=1\r\n$include <inc.ini>\r\nnew=3\r\n\r\n[B]\r\nb=1\r\n[a]\r\nm=1\r\n\r\n");
    CKVIniFileReader again;
    ASSERT_TRUE(again.Load(path.c_str()));
    EXPECT_EQ(Lookup(again, L"A", L"new"), L"3");
    // Removing an included key lasts only as long as the reader: the directive stays in the main
    // file and inc.ini is not touched, so the next load brings x=2 back.
    EXPECT_EQ(Lookup(again, L"A", L"x"), L"2");
    EXPECT_EQ(Lookup(again, L"A", L"m"), L"1");
}

TEST(KVIniFileReaderTest, AChangedFileReadsBackAsItWasSaved)
{
    struct Edit
    {
        const wchar_t* section;
        const wchar_t* key;   // null: the section goes
        const wchar_t* value; // null: the key goes
    };
    struct Case
    {
        const char* name;
        const char* file;
        std::vector<Edit> edits;
        const char* saved;
        // Section, key and the value read back ("<none>" for missing).
        std::vector<std::vector<std::wstring>> reads;
    };
    // In the first case writing K=3 changes the first k and drops the later k=2; if that line
    // stayed, it would win at the next load and undo the edit. For the same reason a key first
    // seen under a repeated header moves to the section's first block, and removing a section
    // takes its later blocks too, so b does not return when A is written again. Comments are
    // listed under names such as #0, but a lookup by that name finds nothing.
    const Case cases[] = {
        {"a repeated key is changed once",
         "[S]\r\nk=1\r\nj=0\r\nk=2\r\n",
         {{L"S", L"K", L"3"}},
         "[S]\r\nk=3\r\nj=0\r\n\r\n",
         {{L"S", L"k", L"3"}}},
        {"a repeated key is removed with its repeats",
         "[S]\r\nk=1\r\nj=0\r\nk=2\r\n",
         {{L"S", L"k", nullptr}},
         "[S]\r\nj=0\r\n\r\n",
         {{L"S", L"k", L"<none>"}, {L"S", L"j", L"0"}}},
        {"a repeated section is removed with its later block",
         "[A]\r\na=1\r\n[B]\r\nb=1\r\n[a]\r\nc=2\r\n; about c\r\na=3\r\n",
         {{L"A", nullptr, nullptr}},
         "[B]\r\nb=1\r\n\r\n",
         {{L"A", L"a", L"<none>"}, {L"A", L"c", L"<none>"}, {L"B", L"b", L"1"}}},
        {"a key first seen under a repeated header is changed where the section starts",
         "[A]\r\na=1\r\n[B]\r\nb=1\r\n[A]\r\nc=2\r\n; about c\r\n",
         {{L"A", L"c", L"3"}},
         "[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=1\r\n[A]\r\n; about c\r\n\r\n",
         {{L"A", L"c", L"3"}, {L"A", L"a", L"1"}}},
        {"a key repeated under a repeated header",
         "[A]\r\na=1\r\n[B]\r\n[A]\r\na=2\r\n",
         {{L"A", L"a", L"5"}},
         "[A]\r\na=5\r\n\r\n[B]\r\n[A]\r\n\r\n",
         {{L"A", L"a", L"5"}}},
        {"comments stay comments",
         "; top\r\n[S]\r\n# one\r\nk=1\r\n; two\r\n",
         {{L"S", L"n", L"2"}},
         "; top\r\n\r\n[S]\r\n# one\r\nk=1\r\n; two\r\nn=2\r\n\r\n",
         {{L"S", L"n", L"2"}, {L"S", L"#0", L"<none>"}}},
        {"comments of a removed section go with it",
         "; top\r\n[S]\r\n# one\r\nk=1\r\n[T]\r\nt=1\r\n",
         {{L"S", nullptr, nullptr}},
         "; top\r\n\r\n[T]\r\nt=1\r\n\r\n",
         {{L"T", L"t", L"1"}}},
        {"an empty section takes a key",
         "[E]\r\n[S]\r\nk=1\r\n",
         {{L"e", L"x", L"1"}, {L"S", L"k", nullptr}},
         "[E]\r\nx=1\r\n\r\n",
         {{L"E", L"x", L"1"}, {L"S", L"k", L"<none>"}}},
        {"a removed section comes back by a later write",
         "[A]\r\na=1\r\n[B]\r\n[A]\r\nb=2\r\n",
         {{L"A", nullptr, nullptr}, {L"A", L"z", L"9"}},
         "[A]\r\nz=9\r\n\r\n",
         {{L"A", L"z", L"9"}, {L"A", L"b", L"<none>"}}},
    };
    for (const Case& c : cases)
    {
        SandboxFolder sandbox;
        const std::wstring path = sandbox.Create(L"edit.ini", c.file);
        {
            // The edits run in the order given, which matters where a section is removed and then
            // written again.
            CKVIniFileReader ini;
            ASSERT_TRUE(ini.Load(path.c_str())) << c.name;
            for (const Edit& edit : c.edits)
                EXPECT_EQ(ini.WritePrivateProfileString(edit.section, edit.key, edit.value), 1) << c.name;
            ASSERT_TRUE(ini.Save(nullptr, IniEncoding::kNone, nullptr, false)) << c.name;
        }
        EXPECT_EQ(ReadWholeFile(path), c.saved) << c.name;
        CKVIniFileReader again;
        ASSERT_TRUE(again.Load(path.c_str())) << c.name;
        for (const auto& read : c.reads)
            EXPECT_EQ(Lookup(again, read[0].c_str(), read[1].c_str()), read[2]) << c.name << ": " << read[1];
        // Composing the text just read must give the saved text again, so another save would
        // change nothing. The bytes are widened one by one, which is right only while the expected
        // texts are plain ASCII.
        EXPECT_EQ(again.ComposeText(), std::wstring(c.saved, c.saved + strlen(c.saved))) << c.name;
    }
}
