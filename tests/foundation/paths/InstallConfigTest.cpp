/*
 * Checks how an installation's settings are read and how its files are located: ini values, the
 * choice between install.cfg and product.cfg, the uninstall list and the grafix image. The ini
 * tests call the functions directly in this process. The others lay out a folder tree with
 * InstallFixture, have a program or module in it carry out one command and compare the text it
 * answers, because the result depends on where that program and module lie. Each test, or each
 * table row, has its own fixture, and a file must be written before the run that is meant to see
 * it.
 */
#include "foundation/paths/InstallConfig.h"
#include "tests/support/InstallFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr wchar_t kHost[] = L"Host.exe";
constexpr wchar_t kModule[] = L"modules\\Sample\\Sample.dll";
// A host in a folder next to modules, not above it, so that looking beside the program does not
// find the files meant for the module.
constexpr wchar_t kHostElsewhere[] = L"host\\Host.exe";

// Gives a std::wstring, so that the checks compare and print the characters themselves.
std::wstring W(const KvString& text)
{
    return text.GetString();
}

} // namespace

TEST(IniFile, ValuesOfAnyLengthAndDefaults)
{
    InstallFixture fixture;
    const std::wstring file = fixture.PathOf(L"settings.ini");
    const std::wstring exactlyFull(254, L'a'); // fills the first buffer: a second read must confirm it
    const std::wstring longer(300, L'b');
    const std::wstring muchLonger(5000, L'c');
    fixture.WriteText(L"settings.ini", L"[s]\r\nfull=" + exactlyFull + L"\r\nlong=" + longer + L"\r\nhuge=" +
                                           muchLonger + L"\r\nempty=\r\n");

    // The system's profile read returns the buffer size less one both for a value that just fits
    // and for one that was cut. The lengths 254, 300 and 5000 cover the exact fit, a value
    // somewhat too long and one that needs a much larger buffer.
    EXPECT_EQ(W(ReadIniString(L"s", L"full", L"d", file.c_str())), exactlyFull);
    EXPECT_EQ(W(ReadIniString(L"s", L"long", L"d", file.c_str())), longer);
    EXPECT_EQ(W(ReadIniString(L"s", L"huge", L"d", file.c_str())), muchLonger);
    // A key that is present but empty gives an empty value. The default is for a missing key,
    // section or file, as the next three reads show.
    EXPECT_EQ(W(ReadIniString(L"s", L"empty", L"d", file.c_str())), L"");
    EXPECT_EQ(W(ReadIniString(L"s", L"missing", L"d", file.c_str())), L"d");
    EXPECT_EQ(W(ReadIniString(L"other", L"full", L"d", file.c_str())), L"d");
    EXPECT_EQ(W(ReadIniString(L"s", L"full", L"d", fixture.PathOf(L"none.ini").c_str())), L"d");

    // The section does not exist yet, so the write has to add it. The 300 characters must come
    // back uncut.
    ASSERT_TRUE(WriteIniString(L"t", L"k", longer.c_str(), file.c_str()));
    EXPECT_EQ(W(ReadIniString(L"t", L"k", L"", file.c_str())), longer);
}

TEST(IniFile, WholeNumbersAsTheSystemReadsThem)
{
    InstallFixture fixture;
    const std::wstring file = fixture.PathOf(L"numbers.ini");
    fixture.WriteText(L"numbers.ini", L"[n]\r\nplain=42\r\nnegative=-7\r\ntrailing=12abc\r\ntext=abc\r\n");
    // Reading stops at the first character that is not a digit: 12abc gives 12. The text abc gives
    // 0 and not the default 5, which stands in only when the key or the file is missing.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"plain", 42}, {L"negative", -7}, {L"trailing", 12}, {L"text", 0}, {L"missing", 5}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ReadIniInt(L"n", key, 5, file.c_str()), expected) << key;
    EXPECT_EQ(ReadIniInt(L"n", L"plain", 5, fixture.PathOf(L"none.ini").c_str()), 5);
}

TEST(InstallCfg, FoundBesideTheProgramFirst)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    fixture.AddModule(kModule);
    // The two files name different languages, so the value read tells which of them was used.
    fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=de_DE\r\n");
    fixture.WriteText(L"modules\\Sample\\install.cfg", L"[install]\r\nLanguage=fr_FR\r\n");

    EXPECT_EQ(fixture.Run(kHost, {L"installcfg"}), fixture.PathOf(L"install.cfg"));
    // Even when a module with its own install.cfg asks, the file beside the program wins, hence
    // de_DE and not fr_FR.
    EXPECT_EQ(fixture.RunInModule(kHost, kModule, {L"installcfg"}), fixture.PathOf(L"install.cfg"));
    EXPECT_EQ(fixture.RunInModule(kHost, kModule, {L"read", L"install", L"Language", L"x"}), L"de_DE");
}

TEST(InstallCfg, AModuleHostedElsewhereLooksBesideItselfThenUpward)
{
    struct Case
    {
        std::wstring cfg; // where install.cfg is written, empty for nowhere
        std::wstring expected;
    };
    // Each row with a file puts it one folder higher: beside the module, in modules, then at the
    // top. Just one file exists at a time, so the rows show how far the search reaches, not which
    // of two files wins.
    const Case cases[] = {
        {L"modules\\Sample\\install.cfg", L"modules\\Sample\\install.cfg"},
        {L"modules\\install.cfg", L"modules\\install.cfg"},
        {L"install.cfg", L"install.cfg"},
        {L"", L"install.cfg"}, // the last place looked at, though missing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cfg);
        // A new tree for each row; otherwise the file of an earlier row could still be found.
        InstallFixture fixture;
        fixture.AddProgram(kHostElsewhere);
        fixture.AddModule(kModule);
        if (!c.cfg.empty())
            fixture.WriteText(c.cfg, L"[ipc]\r\nServiceChannelName=chan\r\n");
        // Confirms that the code takes its own place to be the module's, not the host's, on which
        // the upward search rests.
        EXPECT_EQ(fixture.RunInModule(kHostElsewhere, kModule, {L"ownpath"}), fixture.PathOf(kModule));
        EXPECT_EQ(fixture.RunInModule(kHostElsewhere, kModule, {L"installcfg"}), fixture.PathOf(c.expected));
        // The path is answered even for a missing file, so only the value read from it shows
        // whether the file was there.
        EXPECT_EQ(fixture.RunInModule(kHostElsewhere, kModule, {L"channel"}), c.cfg.empty() ? L"" : L"chan");
    }
}

TEST(InstallCfg, MissingFileOrKeyGivesTheDefaults)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    EXPECT_EQ(fixture.Run(kHost, {L"read", L"install", L"Language", L"en_II"}), L"en_II");
    EXPECT_EQ(fixture.Run(kHost, {L"channel"}), L"");

    // Now the file and section exist but the key does not, and the same defaults must come back.
    fixture.WriteText(L"install.cfg", L"[install]\r\nother=1\r\n");
    EXPECT_EQ(fixture.Run(kHost, {L"read", L"install", L"Language", L"en_II"}), L"en_II");
    EXPECT_EQ(fixture.Run(kHost, {L"channel"}), L"");
}

TEST(ProductConfig, LocalisedProductCfgElseInstallCfg)
{
    struct Case
    {
        std::wstring file; // written besides install.cfg, empty for none
        std::wstring expected;
    };
    // With Language=de_AT the full code is looked for in the language folder, while the short code
    // de and the plain name are looked for beside the program. install.cfg is the fallback. At
    // most one of the three is present, so their order among each other is not tested.
    const Case cases[] = {
        {L"", L"install.cfg"},
        {L"product.cfg", L"product.cfg"},
        {L"product_de.cfg", L"product_de.cfg"},
        {L"language\\product_de_AT.cfg", L"language\\product_de_AT.cfg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        InstallFixture fixture;
        fixture.AddProgram(kHost);
        fixture.WriteText(L"install.cfg", L"[install]\r\nLanguage=de_AT\r\n");
        if (!c.file.empty())
            fixture.WriteText(c.file, L"[install]\r\n");
        EXPECT_EQ(fixture.Run(kHost, {L"productcfg"}), fixture.PathOf(c.expected));
    }
}

TEST(Uninstall, AFileIsRegisteredOnce)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    // The user folder is set to an absolute path inside the fixture, so the list can be read back
    // from there.
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user\\") + L"\r\n");
    const std::wstring file = L"C:\\Somewhere\\added.dll";

    EXPECT_EQ(fixture.Run(kHost, {L"uninstall", file}), L"done");
    // Answers the same as the first time; only the log tells the two calls apart.
    EXPECT_EQ(fixture.Run(kHost, {L"uninstall", file}), L"done");

    // The file's path is the key and the value is 1, so registering it again cannot need a second
    // line.
    EXPECT_EQ(W(ReadIniString(L"uninstall", file.c_str(), L"", fixture.PathOf(L"user\\ToBeUninstalled.dat").c_str())),
              L"1");
    const std::wstring list = fixture.ReadText(L"user\\ToBeUninstalled.dat");
    // The first and the last occurrence are the same only if there is no second one. That there is
    // one at all was shown by the read above, as two failed searches would be equal too.
    EXPECT_EQ(list.find(file), list.rfind(file)) << "one entry only";
    const std::wstring log = fixture.TraceLog();
    const size_t registered = log.find(L"File registered for uninstall: " + file);
    const size_t again = log.find(L"File already registered for uninstall: " + file);
    // Both must be found before their positions are compared, since npos is the largest value and
    // would upset the order check.
    ASSERT_NE(registered, std::wstring::npos) << log;
    ASSERT_NE(again, std::wstring::npos) << log;
    EXPECT_LT(registered, again);
}

TEST(Uninstall, ARelativeUserFolderIsBelowTheProgram)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    // Neither a drive nor a closing backslash: the value has to be joined to the program's folder
    // and separated from the file name.
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=user\r\n");
    EXPECT_EQ(fixture.Run(kHost, {L"uninstall", L"C:\\x\\f.txt"}), L"done");
    EXPECT_TRUE(fixture.Exists(L"user\\ToBeUninstalled.dat"));
}

TEST(GrafixImage, FoundInTheProgramFolderOrLogged)
{
    InstallFixture fixture;
    fixture.AddProgram(kHost);
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user\\") + L"\r\n");
    const std::wstring image = fixture.PathOf(L"grafix\\all.png");

    // The full path is answered although the image is missing, and the trace log alone reports the
    // error. A caller cannot tell from the answer whether the file exists.
    EXPECT_EQ(fixture.Run(kHost, {L"grafix"}), image);
    EXPECT_NE(fixture.TraceLog().find(L"ERROR: Can not find all.png in " + image), std::wstring::npos);

    fixture.WriteText(L"grafix\\all.png", L"png");
    EXPECT_EQ(fixture.Run(kHost, {L"grafix"}), image);
}
