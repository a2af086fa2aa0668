/*
 * Checks how localized texts are found, which language file is read, how placeholders are expanded
 * and how language codes are formed. The lookup tests set up an installation through
 * InstallFixture: they add the program, write install.cfg and the text files, then run a command
 * such as "text", "rawtext", "expand" or "localize" and compare its output. The files must be
 * written before the run that is to see them. The tests of language codes, regions and
 * multi-strings call their functions directly and need no installation.
 */
#include "foundation/paths/LocalizedTexts.h"
#include "tests/support/InstallFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The file titles of these two names match the sections [HOST] and [sAmPlE] of the text file,
// whatever the case; renaming one means renaming its section.
constexpr wchar_t kHost[] = L"Host.exe";
constexpr wchar_t kModule[] = L"modules\\Sample\\Sample.dll";

std::wstring W(const KvString& text)
{
    return text.GetString();
}

// An installation in German (Austria) with a module Sample and its texts.
class LocalizedTexts : public ::testing::Test
{
  protected:
    // The language is de_AT but only Texts_de.ini is written, so the tests of this fixture also
    // depend on the fallback from the region to the plain language.
    void SetUp() override
    {
        m_fixture.AddProgram(kHost);
        m_fixture.AddModule(kModule);
        m_fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=de_AT\r\nUserContentPath=" +
                                                m_fixture.PathOf(L"user\\") +
                                                L"\r\ncompany=Acme\r\npro1=Acme Suite\r\n");
        // IDS_BOTH stands in two sections with different values and the other keys in one section
        // each, so an answer tells which section it came from. The "\\n" reaches the file as a
        // backslash and an "n", not as a line break.
        m_fixture.WriteText(L"language\\Texts_de.ini",
                            L"[sAmPlE]\r\n"
                            L"IDS_TITLE=%pro1% f\x00FCr %Company% (%COMPANY%)\r\n"
                            L"IDS_BOTH=from module\r\n"
                            L"Ids_Lines=first\\nsecond\r\n"
                            L"[general]\r\n"
                            L"IDS_ONLY_GENERAL=general text\r\n"
                            L"IDS_BOTH=from general\r\n"
                            L"[HOST]\r\n"
                            L"IDS_PROGRAM=program text\r\n",
                            true);
    }

    std::wstring ModuleText(const std::wstring& key) const
    {
        return m_fixture.RunInModule(kHost, kModule, {L"text", key});
    }

    // gtest builds a new test object for each test, so no test sees files or traces left by
    // another.
    InstallFixture m_fixture;
};
} // namespace

// The spelling of a placeholder decides the case of its value: %Company% gives it as configured,
// %COMPANY% in capitals. Keys are found in any case, "text" turns the written \n into a line
// break, and "rawtext" leaves placeholders as they stand.
TEST_F(LocalizedTexts, ModuleTitleWithPlaceholdersExpanded)
{
    EXPECT_EQ(ModuleText(L"IDS_TITLE"), L"Acme Suite f\x00FCr Acme (ACME)");
    EXPECT_EQ(ModuleText(L"ids_title"), L"Acme Suite f\x00FCr Acme (ACME)");
    EXPECT_EQ(m_fixture.RunInModule(kHost, kModule, {L"rawtext", L"IDS_TITLE"}),
              L"%pro1% f\x00FCr %Company% (%COMPANY%)");
    EXPECT_EQ(ModuleText(L"IDS_LINES"), L"first\nsecond");
}

TEST_F(LocalizedTexts, ModuleSectionThenProgramSectionThenGeneral)
{
    EXPECT_EQ(ModuleText(L"IDS_BOTH"), L"from module");
    EXPECT_EQ(ModuleText(L"IDS_PROGRAM"), L"program text");
    EXPECT_EQ(ModuleText(L"IDS_ONLY_GENERAL"), L"general text");
    // Asked by the program itself, the module's section is not searched and [HOST] lacks the key,
    // so the general text wins. Naming Sample as a further argument brings the module's text back.
    EXPECT_EQ(m_fixture.Run(kHost, {L"text", L"IDS_BOTH"}), L"from general");
    EXPECT_EQ(m_fixture.Run(kHost, {L"text", L"IDS_BOTH", L"Sample"}), L"from module");
}

TEST_F(LocalizedTexts, AMissingKeyIsEmptyAndTraced)
{
    EXPECT_EQ(ModuleText(L"IDS_MISSING"), L"");
    // The trace names Host although the module asked. The whole log is printed on failure, as the
    // search alone would not show what was traced instead.
    EXPECT_NE(m_fixture.TraceLog().find(
                  L"LoadLocalizedString ## ERROR: Result is empty ## ModuleName: Host ## StringID: IDS_MISSING"),
              std::wstring::npos)
        << m_fixture.TraceLog();
}

// SetUp only writes files, so no text has been loaded when the threads start, and they meet the
// first load together.
TEST_F(LocalizedTexts, FirstTextsAskedByManyThreadsAtOnce)
{
    EXPECT_EQ(m_fixture.RunInModule(kHost, kModule, {L"threads", L"IDS_TITLE"}), L"Acme Suite f\x00FCr Acme (ACME)");
}

// Which text file an installation in de_AT reads, by the files present in
// the program's language folder.
TEST(TextFile, ChosenByTheInstallationLanguage)
{
    struct Case
    {
        std::vector<std::wstring> files; // below language\ .
        std::wstring chosen;
    };
    // The order is language with region, language alone, no suffix, then EN; the first four rows
    // each leave out the winner of the row before. The fifth shows that a file in a nested
    // language folder still goes before the English one. Without a file the text is empty.
    const Case cases[] = {
        {{L"Texts_de_AT.ini", L"Texts_de.ini", L"Texts.ini"}, L"Texts_de_AT.ini"},
        {{L"Texts_de.ini", L"Texts.ini", L"Texts_EN.ini"}, L"Texts_de.ini"},
        {{L"Texts.ini", L"Texts_EN.ini"}, L"Texts.ini"},
        {{L"Texts_EN.ini"}, L"Texts_EN.ini"},
        {{L"language\\language\\Texts_de.ini", L"Texts_EN.ini"}, L"language\\language\\Texts_de.ini"},
        {{}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // A fresh installation per row, since a file left from an earlier row could be chosen
        // instead.
        InstallFixture fixture;
        fixture.AddProgram(kHost);
        fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=de_AT\r\n");
        // The text in each file is the file's own name, so the output tells which one was read.
        for (const std::wstring& file : c.files)
            fixture.WriteText(L"language\\" + file, L"[general]\r\nIDS_WHICH=" + file + L"\r\n");
        EXPECT_EQ(fixture.Run(kHost, {L"rawtext", L"IDS_WHICH"}), c.chosen);
    }
}

// The output is 1 or 0 for found or not, then the path. Help.txt itself does not exist, only
// Help_de.txt; Plain.txt is found without a suffix; for None.txt the path comes back as it was
// given.
TEST(TextFile, LocalizeFilePathReportsWhatItFound)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=de\r\n");
    fixture.WriteText(L"data\\Help_de.txt", L"x");
    fixture.WriteText(L"data\\Plain.txt", L"x");

    EXPECT_EQ(fixture.Run(kHost, {L"localize", fixture.PathOf(L"data\\Help.txt")}),
              L"1 " + fixture.PathOf(L"data\\Help_de.txt"));
    EXPECT_EQ(fixture.Run(kHost, {L"localize", fixture.PathOf(L"data\\Plain.txt")}),
              L"1 " + fixture.PathOf(L"data\\Plain.txt"));
    EXPECT_EQ(fixture.Run(kHost, {L"localize", fixture.PathOf(L"data\\None.txt")}),
              L"0 " + fixture.PathOf(L"data\\None.txt"));

    // A language that would lead out of the folder names no file.
    fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=..\\..\\x\r\n");
    // Help_de.txt is still there, so the 0 comes from the changed language alone.
    EXPECT_EQ(fixture.Run(kHost, {L"localize", fixture.PathOf(L"data\\Help.txt")}),
              L"0 " + fixture.PathOf(L"data\\Help.txt"));
}

TEST(Placeholders, ValuesSourcesAndReplacementOrder)
{
    struct Case
    {
        std::wstring installCfg; // [install] lines, or none
        std::wstring productCfg;
        std::wstring text;
        std::wstring expected;
    };
    // An entry in the configuration replaces the built-in word: pro2 set to "Fast One" gives that
    // for %pro2% and "FAST ONE" for %PRO2%. Module outweighs norviproduct when both are given. In
    // the row with %company% inside pro1 the text stays, because company has been replaced before
    // pro1 brings it in. In "%%pro2%%" only the inner placeholder is replaced, and the outer
    // percent signs remain.
    const Case cases[] = {
        {L"", L"", L"%company%|%COMPANYFULL%|%prosilver%|%Promobile%|%function_vidararid%|%pro3%",
         L"corvanti|CORVANTI GMBH|corvanti Altivo|norviclean Mobile|Vidararid|norviclean"},
        {L"pro2=Fast One\r\nModule=FAST_AVO", L"", L"%pro2%|%PRO2%|%prosilver%|%Prosilver%",
         L"Fast One|FAST ONE|Fast One|Fast One"},
        {L"norviproduct=safe", L"", L"%prosilver%", L"norvisafe"},
        {L"norviproduct=fast\r\nModule=avo_avo", L"", L"%prosilver%", L"corvanti Altivo"},
        // Product words come from product.cfg; the product choice from install.cfg alone.
        {L"company=InstCo", L"company=ProdCo\r\nnorviproduct=clean", L"%company%|%prosilver%",
         L"ProdCo|corvanti Altivo"},
        // Lower-case placeholders first, then capitalised, then capitals.
        {L"company=Acme\r\npro1=%Company% Suite", L"", L"%pro1%", L"Acme Suite"},
        {L"company=Acme\r\npro1=%company% Suite", L"", L"%pro1%", L"%company% Suite"},
        {L"", L"", L"100% %unknown% %pro1 %%pro2%%", L"100% %unknown% %pro1 %norvifast%"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + L" with " + c.installCfg);
        InstallFixture fixture;
        fixture.AddProgram(kHost);
        // An empty column writes no file at all, so those rows test the built-in values and not an
        // empty section.
        if (!c.installCfg.empty())
            fixture.WriteText(L"install.cfg", L"[install]\r\n" + c.installCfg + L"\r\n");
        if (!c.productCfg.empty())
            fixture.WriteText(L"product.cfg", L"[install]\r\n" + c.productCfg + L"\r\n");
        EXPECT_EQ(fixture.Run(kHost, {L"expand", c.text}), c.expected);
    }
}

TEST(LanguageCode, FromTheLanguageIdentifier)
{
    struct Case
    {
        LANGID id;
        std::wstring code;
    };
    // An identifier without a code gives its hex value in brackets, in capitals and without
    // leading zeros: 0x0433 becomes "[433]". Some languages, such as gd and yi, have no region
    // part.
    const Case cases[] = {
        {1025, L"ar_SA"}, {1031, L"de_DE"}, {1051, L"sk_K"},   {1084, L"gd"},      {1085, L"yi"}, {2057, L"en_UK"},
        {3079, L"de_AT"}, {3098, L"sr_SP"}, {21514, L"es_US"}, {0x0433, L"[433]"}, {0, L"[0]"},   {0xFFFF, L"[FFFF]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W(GetLanguageCode(c.id)), c.code) << c.id;
    EXPECT_EQ(W(GetUserLanguageCode()), W(GetLanguageCode(GetUserDefaultLangID())));
}

TEST(SplitMultiString, NonEmptyPartsLowerCased)
{
    const wchar_t list[] = L"General\0IDS_Title\0\x00C4x\0\0Ignored\0";
    // The length of 22 takes in the three parts with their terminators (8 + 10 + 3) and one more
    // null, which makes an empty part that is dropped. "Ignored" lies behind that length.
    const std::vector<CString> parts = SplitMultiString(list, 22);
    // An ASSERT, because the lines below index into the parts.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_STREQ(parts[0].GetString(), L"general");
    EXPECT_STREQ(parts[1].GetString(), L"ids_title");
    EXPECT_STREQ(parts[2].GetString(), L"\x00C4x"); // only A-Z change case
    EXPECT_TRUE(SplitMultiString(L"", 0).empty());
    EXPECT_EQ(SplitMultiString(L"a\0b", 3).size(), 2u); // the last part ends with the list
}

// The comparison ignores case and accepts a beginning: "D" and "de" match the region DE, the
// longer "DEU" does not. An empty text matches if there is a region at all, which takes an
// underscore with a language before it; "gd", "[2C0A]" and "_DE" therefore fail.
TEST(LanguageRegion, TheRegionPartBeginsWithTheGivenText)
{
    const struct
    {
        const wchar_t* code;
        const wchar_t* region;
        bool matches;
    } cases[] = {
        {L"de_DE", L"DE", true},   {L"de_DE", L"de", true}, {L"de_DE", L"D", true},  {L"de_DE", L"AT", false},
        {L"de_DE", L"DEU", false}, {L"de_DE", L"", true},   {L"[2C0A]", L"", false}, {L"[2C0A]", L"2C", false},
        {L"_DE", L"DE", false},    {L"gd", L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.region);
        EXPECT_EQ(IsLanguageCodeRegion(KvString(c.code), c.region), c.matches);
    }
    // The user's language differs between machines, so the expected result is derived from the
    // code itself. Find gives -1 without an underscore and 0 for one at the start, and neither
    // counts as a region.
    const KvString user = GetUserLanguageCode();
    const int underscore = user.Find(L'_');
    EXPECT_EQ(IsUserLanguageRegion(L""), underscore > 0);
    if (underscore > 0)
    {
        EXPECT_TRUE(IsUserLanguageRegion(user.MidToEnd(underscore + 1).GetString()));
    }
}
