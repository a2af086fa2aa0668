// Firefox preference settings: the profile Firefox starts with (and the ones
// refused), lines replaced and appended for each value kind against golden
// files, and a reset that gives prefs.js its bytes back in every encoding.
#include "modules/netboost/engine/FirefoxSetting.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "tests/modules/netboost/FileSettingFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace netboost;
using NetboostTest::MakeSetting;
using NetboostTest::MappedFolders;
using TestSupport::ReadWholeFile;

namespace
{
// Relative to the sandbox root, below the folder that MappedFolders answers for csidl 26. The
// closing backslash lets file names be appended directly.
constexpr wchar_t kFirefox[] = L"Roaming\\Mozilla\\Firefox\\";

// The arguments go into the XML as they are, without escaping, so they must not contain characters
// such as & or <.
std::wstring PrefSetting(const wchar_t* id, const wchar_t* name, const wchar_t* kind, const wchar_t* optimal)
{
    return std::wstring(L"<setting type=\"Firefox\" id=\"") + id + L"\"><settingName>" + name +
           L"</settingName><optimalValue type=\"" + kind + L"\">" + optimal + L"</optimalValue></setting>";
}

// The cast is unchecked: pass only settings made from PrefSetting's text. The unique_ptr keeps the
// ownership.
CFirefoxSetting* AsFirefox(const std::unique_ptr<CInternetSetting>& setting)
{
    return static_cast<CFirefoxSetting*>(setting.get());
}

// Columns are id, preference name, value kind and optimal value, in PrefSetting's order. INT and
// String are spelled that way so that the kind is matched without regard to case. The tests pick
// rows 2 and 3 by index, so new rows belong at the end.
const wchar_t* const kSettings[][4] = {
    {L"prefetch", L"network.prefetch-next", L"bool", L"false"},
    {L"connections", L"network.http.max-connections", L"INT", L"900"},
    {L"autoconfig", L"network.proxy.autoconfig_url", L"string", L"http://new.example/"},
    {L"dns_prefetch", L"network.dns.disablePrefetch", L"bool", L"true"},
    {L"per_server", L"network.http.max-persistent-connections-per-server", L"int", L"10"},
    {L"trr", L"network.trr.uri", L"String", L"https://dns.example/"},
};
} // namespace

TEST(NetboostFirefoxSettings, LinesReplacedAndAppendedAndEveryEncodingBack)
{
    const MappedFolders folders;
    // The path in the ini file is relative and uses a forward slash; the settings are expected to
    // give it back as a full path with backslashes.
    folders.folder.Create(std::wstring(kFirefox) + L"profiles.ini",
                          "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
                          "Path=Profiles/abc.default\r\nDefault=1\r\n");
    const std::string before = ReadGoldenFile(L"netboost\\firefox\\prefs.before");
    // UTF-16 with the low byte first, after the mark FF FE: the letter u (0x0075) becomes the
    // bytes 75 00.
    std::string utf16 = "\xFF\xFE";
    for (const wchar_t c : FromUtf8(before))
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    struct Encoding
    {
        const char* name;
        std::string bytes;
    };
    for (const Encoding& encoding :
         {Encoding{"plain", before}, Encoding{"utf-8 mark", "\xEF\xBB\xBF" + before}, Encoding{"utf-16", utf16}})
    {
        SCOPED_TRACE(encoding.name);
        // Writes the starting bytes anew for each encoding, so no round depends on what the one
        // before left behind.
        const std::wstring prefs =
            folders.folder.Create(std::wstring(kFirefox) + L"Profiles\\abc.default\\prefs.js", encoding.bytes);
        std::vector<std::unique_ptr<CInternetSetting>> settings;
        // All six settings are made and checked before the first one changes the file, so each
        // Check sees the original content.
        for (const auto& s : kSettings)
        {
            settings.push_back(MakeSetting(PrefSetting(s[0], s[1], s[2], s[3])));
            ASSERT_EQ(std::wstring(AsFirefox(settings.back())->GetPrefsPath().GetString()), prefs);
            ASSERT_TRUE(settings.back()->Check()) << Utf8(s[0]);
        }
        KvString current;
        EXPECT_EQ(settings[2]->ReadCurrentValue(current, true), kRead);
        EXPECT_EQ(std::wstring(current.GetString()), L"http://old.example/") << "without its quotes";
        // dns_prefetch has no line in the original file, so its optimise has to append one and its
        // reset has to take it away again.
        EXPECT_EQ(settings[3]->ReadCurrentValue(current, true), kAbsent);

        // Six edits of one file in a row. Each setting keeps only its own earlier state, taken
        // from a file the settings before it have already changed.
        for (const auto& setting : settings)
            EXPECT_TRUE(setting->Optimize()) << Utf8(setting->GetId().GetString());
        // Only the plain file can be held against the golden bytes. The other two differ in their
        // mark or in every character; for them the checks below and the reset must do.
        if (encoding.bytes == before)
        {
            EXPECT_TRUE(MatchesGolden(L"netboost\\firefox\\prefs.after", ReadWholeFile(prefs)));
        }
        for (const auto& setting : settings)
            EXPECT_FALSE(setting->Check()) << Utf8(setting->GetId().GetString());

        // Put back by another process from what each kept, the last change first.
        for (size_t i = std::size(kSettings); i-- > 0;)
        {
            // The kept value goes through XML text and into a new setting that never ran an
            // optimise. Whatever the store entry failed to carry would show as a difference in the
            // file.
            const std::unique_ptr<SimpleXMLElement> entry = settings[i]->MakeStoreEntry();
            ASSERT_NE(entry, nullptr);
            SimpleXMLElement copy(SimpleXMLElement::kFromText, entry->ToXML(CString(), true));
            auto fresh = MakeSetting(PrefSetting(kSettings[i][0], kSettings[i][1], kSettings[i][2], kSettings[i][3]));
            fresh->LoadOriginal(&copy);
            EXPECT_TRUE(fresh->Reset()) << Utf8(kSettings[i][0]);
        }
        // Compares whole files, so the mark, the line ends and the lines no setting touched have
        // to be back as well.
        EXPECT_EQ(ReadWholeFile(prefs), encoding.bytes);
    }
}

TEST(NetboostFirefoxSettings, TheProfileFirefoxStartsWithAndNoOther)
{
    const MappedFolders folders;
    const std::wstring user = folders.folder.Path(L"User\\");
    // A neighbour of the user's folder: inside the sandbox, but outside what MappedFolders gives
    // for csidl 40.
    const std::wstring elsewhere = folders.folder.Path(L"Elsewhere\\");
    struct Case
    {
        const char* name;
        std::string ini;
        std::wstring expected; // below the sandbox; empty: refused
    };
    // The first case has two candidates, and the install section's Default wins over the profile
    // with Default=1. A section without IsRelative counts as relative, as the second case shows.
    // The path that climbs out starts with the text of the user's folder, so comparing beginnings
    // alone would accept it; resolved, User\..\Elsewhere\abs is Elsewhere\abs. A lone profile
    // without Default=1 is not taken as a guess.
    const Case cases[] = {
        {"install section first",
         "[Install4F96D1932A9F858E]\r\nDefault=Profiles/inst.default\r\nLocked=1\r\n\r\n[Profile0]\r\nName=a\r\n"
         "IsRelative=1\r\nPath=Profiles/other\r\nDefault=1\r\n",
         std::wstring(kFirefox) + L"Profiles\\inst.default\\prefs.js"},
        {"Default=1", "[Profile0]\r\nPath=Profiles/first\r\n\r\n[Profile1]\r\nPath=Profiles/second\r\nDefault=1\r\n",
         std::wstring(kFirefox) + L"Profiles\\second\\prefs.js"},
        {"absolute inside the user's folder",
         "[Profile0]\r\nIsRelative=0\r\nPath=" + Utf8(user) + "Firefox\\abs\r\nDefault=1\r\n",
         L"User\\Firefox\\abs\\prefs.js"},
        {"absolute elsewhere", "[Profile0]\r\nIsRelative=0\r\nPath=" + Utf8(elsewhere) + "abs\r\nDefault=1\r\n", L""},
        {"absolute climbing out",
         "[Profile0]\r\nIsRelative=0\r\nPath=" + Utf8(user) + "..\\Elsewhere\\abs\r\nDefault=1\r\n", L""},
        {"relative climbing out", "[Profile0]\r\nPath=../../Elsewhere/abs\r\nDefault=1\r\n", L""},
        {"no default", "[Profile0]\r\nPath=Profiles/first\r\n", L""},
    };
    const std::string line = "user_pref(\"network.prefetch-next\", true);\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        folders.folder.Create(std::wstring(kFirefox) + L"profiles.ini", c.ini);
        // Files that a wrong choice would land in. They hold the very line the setting looks for,
        // so an optimise of the wrong profile would change them.
        const std::wstring decoys[] = {
            folders.folder.Create(std::wstring(kFirefox) + L"Profiles\\other\\prefs.js", line),
            folders.folder.Create(std::wstring(kFirefox) + L"Profiles\\first\\prefs.js", line),
            folders.folder.Create(L"Elsewhere\\abs\\prefs.js", line),
        };
        // Only accepted cases get a file at the expected place.
        if (!c.expected.empty())
            folders.folder.Create(c.expected, line);
        auto setting = MakeSetting(PrefSetting(L"p", L"network.prefetch-next", L"bool", L"false"));
        const std::wstring chosen = AsFirefox(setting)->GetPrefsPath().GetString();
        if (c.expected.empty())
        {
            EXPECT_TRUE(chosen.empty()) << Utf8(chosen);
            KvString current;
            // A refused profile reads as unusable, not as absent: absent would mean that the line
            // may be appended.
            EXPECT_EQ(setting->ReadCurrentValue(current, true), kUnusable);
            EXPECT_FALSE(setting->Check()) << "counted optimal";
            EXPECT_FALSE(setting->Optimize());
        }
        else
        {
            EXPECT_EQ(chosen, folders.folder.Path(c.expected));
            EXPECT_TRUE(setting->Check());
            EXPECT_TRUE(setting->Optimize());
            // The rest of the line and its line feed stay; only the value between the comma and
            // the bracket changes.
            EXPECT_EQ(ReadWholeFile(chosen), "user_pref(\"network.prefetch-next\", false);\n");
            // Removed so that the next case starts without this file.
            DeleteFileW(chosen.c_str());
        }
        // Checked after accepted cases too: changing the right file must not touch the others.
        for (const std::wstring& decoy : decoys)
            EXPECT_EQ(ReadWholeFile(decoy), line) << Utf8(decoy);
    }
}

TEST(NetboostFirefoxSettings, MissingPrefsStaysMissingAndLineReaderEdges)
{
    const MappedFolders folders;
    folders.folder.Create(std::wstring(kFirefox) + L"profiles.ini", "[Profile0]\r\nPath=Profiles/x\r\nDefault=1\r\n");
    auto setting = MakeSetting(PrefSetting(L"p", L"network.prefetch-next", L"bool", L"false"));
    KvString current;
    // The profile is accepted here and only its prefs.js is missing. That gives the same answer as
    // a refused profile, and the optimise must not create the file.
    EXPECT_EQ(setting->ReadCurrentValue(current, true), kUnusable);
    EXPECT_FALSE(setting->Check());
    EXPECT_FALSE(setting->Optimize());
    EXPECT_EQ(GetFileAttributesW(folders.folder.Path(std::wstring(kFirefox) + L"Profiles\\x\\prefs.js").c_str()),
              INVALID_FILE_ATTRIBUTES);

    // Lines keep their own terminators; a short line has no value.
    const std::wstring text = L"a\r\nb\nc\rd";
    const std::vector<PrefsLine> lines = SplitPrefsLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].terminator, L"\r\n");
    EXPECT_EQ(lines[2].terminator, L"\r");
    EXPECT_TRUE(lines[3].terminator.empty());
    // Joining has to give the exact text back; a reset that restores the file's bytes relies on
    // it.
    EXPECT_EQ(JoinPrefsLines(lines), text);
    const std::wstring prefix = PrefPrefix(L"x");
    // A line with no value and a string preference holding "" both give an empty text. The last
    // argument is true for a string value, whose quotes are taken off; with false the 5 comes back
    // as written.
    EXPECT_TRUE(PrefLineValue(L"user_pref(\"x\");", prefix, false).empty());
    EXPECT_EQ(PrefLineValue(L"user_pref(\"x\", \"\");", prefix, true), L"");
    EXPECT_EQ(PrefLineValue(L"user_pref(\"x\", 5);", prefix, false), L"5");
}

TEST(NetboostFirefoxSettings, BytesOutsideUtf8ComeBackByteForByte)
{
    const MappedFolders folders;
    folders.folder.Create(std::wstring(kFirefox) + L"profiles.ini", "[Profile0]\r\nPath=Profiles/x\r\nDefault=1\r\n");
    const std::wstring prefs = std::wstring(kFirefox) + L"Profiles\\x\\prefs.js";
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // A lone lead byte (C3) is no UTF-8: the file is read in the ANSI code page.
    const Case cases[] = {
        {"only in the value the optimise replaces",
         "user_pref(\"network.proxy.autoconfig_url\", \"http://old.example/\xC3\");\nuser_pref(\"a\", 1);\n"},
        {"in another line",
         "user_pref(\"network.proxy.autoconfig_url\", \"http://old/\");\nuser_pref(\"b\", \"\xC3\");\n"},
        {"at the end of a file without the line", "user_pref(\"a\", 1);\n// \xC3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::wstring path = folders.folder.Create(prefs, c.bytes);
        auto setting = MakeSetting(PrefSetting(kSettings[2][0], kSettings[2][1], kSettings[2][2], kSettings[2][3]));
        // The third file has no line for this preference; an absent line also counts as something
        // to optimise.
        ASSERT_TRUE(setting->Check());
        ASSERT_TRUE(setting->Optimize());
        EXPECT_NE(ReadWholeFile(path).find("http://new.example/"), std::string::npos);
        // Put back by another process, from the store.
        const std::unique_ptr<SimpleXMLElement> entry = setting->MakeStoreEntry();
        ASSERT_NE(entry, nullptr);
        SimpleXMLElement copy(SimpleXMLElement::kFromText, entry->ToXML(CString(), true));
        auto fresh = MakeSetting(PrefSetting(kSettings[2][0], kSettings[2][1], kSettings[2][2], kSettings[2][3]));
        fresh->LoadOriginal(&copy);
        EXPECT_TRUE(fresh->Reset());
        // In the first case the odd byte was gone from the file after the optimise, so it can only
        // come back by way of the stored XML text.
        EXPECT_EQ(ReadWholeFile(path), c.bytes);
    }
}
