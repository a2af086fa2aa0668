// Text settings on files in a mapped special folder: the optimise of each kind
// of change against golden files, a reset that gives every file in every
// encoding its own bytes back, the files a search means and the stray ones
// beside them, files that are missing or behind links left alone.
#include "modules/netboost/engine/InternetOptimizer.h"
#include "modules/netboost/engine/PreviousValueStore.h"
#include "modules/netboost/engine/RegExSetting.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "tests/modules/netboost/FileSettingFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace netboost;
using NetboostTest::MakeSetting;
using NetboostTest::MappedFolders;
using TestSupport::ReadWholeFile;

namespace
{
// A connection limit in "name=value" files below the local folder.
std::wstring LimitSetting(const std::wstring& pathAttributes, const std::wstring& addPosition = L"$",
                          const std::wstring& addContent = L"max_connections=16")
{
    // The optional dollar sign in the capture group lets a value such as $4 be read as well as a
    // plain 4. addPosition and addContent matter when the search finds nothing: with the defaults
    // the line goes to the end of the file. The caller's pathAttributes go unescaped into the path
    // element, so they must be well-formed XML attributes.
    return L"<setting type=\"FILE_REGEX\" id=\"limit\">"
           L"<searchPattern>max_connections=(\\$?\\d+)</searchPattern>"
           L"<replacePattern>max_connections=16</replacePattern>"
           L"<currentValuePattern>$1</currentValuePattern>"
           L"<optimalValue>16</optimalValue>"
           L"<addPosition>" +
           addPosition + L"</addPosition><addContent>" + addContent + L"</addContent><path csidl=\"28\" " +
           pathAttributes + L"></path></setting>";
}

std::string Golden(const wchar_t* name)
{
    return ReadGoldenFile(std::wstring(L"netboost\\text\\") + name);
}
} // namespace

// Each case runs the whole cycle on its own file: read, check, optimise, compare with the ".after"
// file, then reset and compare with the ".before" file. The reset thus has to undo a replaced
// value and an added line alike.
TEST(NetboostTextSettings, OptimiseReplacesAppendsOrInsertsAsTheGoldenFilesShow)
{
    const MappedFolders folders;
    struct Case
    {
        // Names the golden pair and the file under App as well: "append" stands for append.before,
        // append.after and append.cfg.
        const wchar_t* name;
        std::wstring addPosition;
        std::wstring addContent;
        const char* current; // status and value read before the optimise
        int status;
    };
    // In the insert case the position pattern matches the section header with its line break, and
    // $& puts that match back in front of the new line. Without $& the header would be replaced by
    // the added text. The marker #_#lbr#_# turns into a line break.
    const Case cases[] = {
        {L"replace", L"$", L"max_connections=16", "4", kRead},
        {L"append", L"$", L"max_connections=16", "", kAbsent},
        {L"insert", L"\\[network\\]\\r?\\n", L"$&max_connections=16#_#lbr#_#", "", kAbsent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring file = std::wstring(c.name) + L".cfg";
        folders.folder.Create(L"Local\\App\\" + file, Golden((std::wstring(c.name) + L".before").c_str()));
        auto setting =
            MakeSetting(LimitSetting(L"folder=\"App\\\" fileName=\"" + file + L"\"", c.addPosition, c.addContent));
        ASSERT_NE(setting, nullptr);
        KvString current;
        // kAbsent means the file was read but holds no such line, and the value stays empty; it is
        // still a case for the optimise, as the check below shows.
        EXPECT_EQ(setting->ReadCurrentValue(current, true), c.status);
        EXPECT_EQ(Utf8(current.GetString()), c.current);
        EXPECT_TRUE(setting->Check());
        EXPECT_TRUE(setting->Optimize());
        EXPECT_TRUE(MatchesGolden(std::wstring(L"netboost\\text\\") + c.name + L".after",
                                  ReadWholeFile(folders.Local(L"App\\" + file))));
        // Check answers whether there is something to change, so false right after the optimise
        // means that the written value is read back as 16.
        EXPECT_FALSE(setting->Check()) << "optimal afterwards";
        EXPECT_TRUE(setting->HasOriginalValue());
        EXPECT_TRUE(setting->Reset());
        EXPECT_EQ(ReadWholeFile(folders.Local(L"App\\" + file)), Golden((std::wstring(c.name) + L".before").c_str()));
        // A successful reset also drops the kept value, so there is nothing left to put back a
        // second time.
        EXPECT_FALSE(setting->HasOriginalValue());
    }
}

// The same text is stored in four encodings, optimised by one setting object and reset by another
// that knows nothing but the stored entry. The comparison is on raw bytes, so a lost mark, a
// changed line break or an added final line feed would fail it.
TEST(NetboostTextSettings, ResetGivesEveryEncodingItsOwnBytesBack)
{
    const MappedFolders folders;
    // CRLF, empty lines, a "$" in the value the reset puts back, no final line feed.
    const std::wstring text =
        L"# Einstellungen f\u00fcr das Netz\r\nmax_connections=$4\r\n\r\n\r\nende=\u00e4\u00f6\u00fc";
    struct Case
    {
        const wchar_t* name;
        std::string bytes;
    };
    // FF FE is the byte order mark of little-endian UTF-16.
    std::string utf16le = "\xFF\xFE";
    for (const wchar_t c : text)
        utf16le += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    std::string ansi;
    for (const wchar_t c : text)
        ansi += static_cast<char>(c); // Latin-1 range: the same bytes in the ANSI code page 1252
    const Case cases[] = {
        {L"ansi.cfg", ansi},
        {L"utf8.cfg", Utf8(text)},
        {L"utf8mark.cfg", "\xEF\xBB\xBF" + Utf8(text)},
        {L"utf16.cfg", utf16le},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring path = folders.folder.Create(std::wstring(L"Local\\Enc\\") + c.name, c.bytes);
        auto setting = MakeSetting(LimitSetting(L"folder=\"Enc\\\" fileName=\"" + std::wstring(c.name) + L"\""));
        KvString current;
        EXPECT_EQ(setting->ReadCurrentValue(current, true), kRead);
        // The dollar sign belongs to the value. Put back as a replacement pattern, "$4" would mean
        // a fourth capture group, which the search pattern does not have, and the user's text
        // would be lost.
        EXPECT_EQ(std::wstring(current.GetString()), L"$4");
        ASSERT_TRUE(setting->Check());
        ASSERT_TRUE(setting->Optimize());
        const std::string optimized = ReadWholeFile(path);
        EXPECT_NE(optimized, c.bytes);
        // Two bytes are the whole UTF-16 mark and the first two of the three in the UTF-8 mark; in
        // the files without a mark they are the "# " the text begins with.
        EXPECT_EQ(optimized.compare(0, 2, c.bytes, 0, 2), 0) << "the mark stays";
        // The reset by another process, from the store.
        auto fresh = MakeSetting(LimitSetting(L"folder=\"Enc\\\" fileName=\"" + std::wstring(c.name) + L"\""));
        // The entry is written out as XML text and parsed again, so the second setting gets just
        // what survives that trip, as it would from a store on disk.
        const std::unique_ptr<SimpleXMLElement> entry = setting->MakeStoreEntry();
        ASSERT_NE(entry, nullptr);
        const std::unique_ptr<SimpleXMLElement> copy =
            std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, entry->ToXML(CString(), true));
        // The second setting was neither checked nor optimised, so the loaded entry is its one
        // source for the old value.
        fresh->LoadOriginal(copy.get());
        EXPECT_TRUE(fresh->Reset());
        EXPECT_EQ(ReadWholeFile(path), c.bytes);
    }
}

// The encoding of the file changes under the setting here: the byte that made it ANSI is cut out
// by the optimise, and what remains is plain ASCII, which is valid UTF-8 too. The encoding for the
// reset therefore cannot be taken from the file as it then stands.
TEST(NetboostTextSettings, AFileReadAsAnsiGetsItsBytesBackThoughTheOptimiseLeftItUtf8)
{
    const MappedFolders folders;
    // A lone lead byte (C3) is no UTF-8, and it lies in the very text the optimise replaces.
    const std::string bytes = "homepage=http://old.example/\xC3\r\nother=1\r\n";
    const std::wstring path = folders.folder.Create(L"Local\\Home\\home.cfg", bytes);
    // The search runs up to the line break, so the match takes in the byte C3 at the end of the
    // address. There is no capture group and no currentValuePattern in this setting.
    const std::wstring setting = L"<setting type=\"file_regex\" id=\"home\">"
                                 L"<searchPattern>homepage=[^\\r\\n]*</searchPattern>"
                                 L"<replacePattern>homepage=about:blank</replacePattern>"
                                 L"<optimalValue>about:blank</optimalValue>"
                                 L"<path csidl=\"28\" folder=\"Home\\\" fileName=\"home.cfg\"></path></setting>";
    auto optimizing = MakeSetting(setting);
    ASSERT_TRUE(optimizing->Check());
    ASSERT_TRUE(optimizing->Optimize());
    // No byte above 7F is left, so nothing in the file tells any more how it was first read.
    EXPECT_EQ(ReadWholeFile(path), "homepage=about:blank\r\nother=1\r\n");
    // The reset by another process, from the store.
    const std::unique_ptr<SimpleXMLElement> entry = optimizing->MakeStoreEntry();
    ASSERT_NE(entry, nullptr);
    SimpleXMLElement copy(SimpleXMLElement::kFromText, entry->ToXML(CString(), true));
    auto fresh = MakeSetting(setting);
    fresh->LoadOriginal(&copy);
    EXPECT_TRUE(fresh->Reset());
    EXPECT_EQ(ReadWholeFile(path), bytes);
}

// One setting covers two files with different values, 4 and 8. A single kept value would give one
// of them the other's number on reset, so the old value has to be kept by file.
TEST(NetboostTextSettings, TwoFilesEachGetTheirOwnValueBack)
{
    const MappedFolders folders;
    const std::string first = "max_connections=4\n", second = "x=1\nmax_connections=8\n";
    folders.folder.Create(L"Local\\Browser\\User Data\\Default\\net.cfg", first);
    // It lies one level deeper than the first file, so the search has to go down through
    // subfolders and not stop at the first level.
    folders.folder.Create(L"Local\\Browser\\User Data\\Profile 1\\deeper\\net.cfg", second);
    // It holds a line that the search pattern matches, but its name is not the searched one. Its
    // bytes are compared at the end to show that the name decides.
    folders.folder.Create(L"Local\\Browser\\User Data\\Profile 1\\notes.txt", "max_connections=2\n");
    auto setting = MakeSetting(LimitSetting(L"folder=\"Browser\\User Data\" searchFileName=\"net.cfg\""));
    ASSERT_TRUE(setting->Check());
    ASSERT_TRUE(setting->Optimize());
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Browser\\User Data\\Default\\net.cfg")), "max_connections=16\n");
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Browser\\User Data\\Profile 1\\deeper\\net.cfg")),
              "x=1\nmax_connections=16\n");
    EXPECT_TRUE(setting->Reset());
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Browser\\User Data\\Default\\net.cfg")), first);
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Browser\\User Data\\Profile 1\\deeper\\net.cfg")), second);
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Browser\\User Data\\Profile 1\\notes.txt")), "max_connections=2\n");
}

// The two files differ in kind: one lacks the line, the other holds 4. Check has to be true
// whichever is met first, and the optimise has to go on through both instead of stopping at the
// first.
TEST(NetboostTextSettings, FirstFileWithoutTheSettingIsReportedAtOnce)
{
    const MappedFolders folders;
    folders.folder.Create(L"Local\\Two\\a\\net.cfg", "other=1\n");
    folders.folder.Create(L"Local\\Two\\b\\net.cfg", "max_connections=4\n");
    auto setting = MakeSetting(LimitSetting(L"folder=\"Two\" searchFileName=\"net.cfg\""));
    EXPECT_TRUE(setting->Check());
    EXPECT_TRUE(setting->Optimize());
    // Whichever came first: the one without the line has it appended, the other replaced.
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Two\\a\\net.cfg")), "other=1\nmax_connections=16\n");
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Two\\b\\net.cfg")), "max_connections=16\n");
    EXPECT_TRUE(setting->Reset());
    // The reset takes the whole added line out again, its line break included, rather than putting
    // some value in its place.
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Two\\a\\net.cfg")), "other=1\n");
    EXPECT_EQ(ReadWholeFile(folders.Local(L"Two\\b\\net.cfg")), "max_connections=4\n");
}

TEST(NetboostTextSettings, MissingFilesBadPatternsAndUnchangedSettingsAreLeftAlone)
{
    const MappedFolders folders;
    // Neither the folder None nor the file in it exists.
    auto missing = MakeSetting(LimitSetting(L"folder=\"None\\\" fileName=\"absent.cfg\""));
    KvString current;
    // A missing file is kUnusable, not kAbsent. The difference matters: kAbsent would invite the
    // optimise to add the line, and so to create the file.
    EXPECT_EQ(missing->ReadCurrentValue(current, true), kUnusable);
    EXPECT_FALSE(missing->Check());
    EXPECT_FALSE(missing->Optimize());
    EXPECT_EQ(GetFileAttributesW(folders.Local(L"None\\absent.cfg").c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring path = folders.folder.Create(L"Local\\Bad\\x.cfg", "max_connections=4\n");
    // The bracket never closes, so the search pattern does not compile. The add position and
    // content are valid on purpose: a broken search must not be taken for one that found nothing,
    // or "x" would be appended to the file.
    auto bad = MakeSetting(L"<setting type=\"file_regex\" id=\"bad\"><searchPattern>([unclosed</searchPattern>"
                           L"<addPosition>$</addPosition><addContent>x</addContent>"
                           L"<path csidl=\"28\" folder=\"Bad\\\" fileName=\"x.cfg\"></path></setting>");
    // The setting is still created; the bad pattern shows when it is used.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetReadStatus(), kUnusable);
    EXPECT_FALSE(bad->Check());
    EXPECT_FALSE(bad->Optimize());

    // Never optimised: a reset touches nothing.
    auto untouched = MakeSetting(LimitSetting(L"folder=\"Bad\\\" fileName=\"x.cfg\""));
    EXPECT_TRUE(untouched->Check());
    // A check alone keeps no old value, so the reset has nothing to write and reports false.
    EXPECT_FALSE(untouched->Reset());
    // This covers the setting with the bad pattern too, as both work on the same x.cfg.
    EXPECT_EQ(ReadWholeFile(path), "max_connections=4\n");

    // An unknown special folder yields no file at all.
    auto unknown = MakeSetting(L"<setting type=\"file_regex\" id=\"u\"><searchPattern>a</searchPattern>"
                               L"<path csidl=\"5\" folder=\"x\\\" fileName=\"y.cfg\"></path></setting>");
    // The cast reaches GetFiles, which shows that the list itself is empty and not just that the
    // check failed. The search pattern "a" plays no part in this.
    EXPECT_TRUE(static_cast<CRegExSetting*>(unknown.get())->GetFiles().files.empty());
}

// The links are tried first by direct path and then by search. A plain file in the same folder is
// optimised in between, which shows that the refusals come from the links and not from a folder
// that cannot be written.
TEST(NetboostTextSettings, LinksAndTheirTargetsAreNeverWritten)
{
    // The planted tree: C:\Altivo\netboost-links\base\ with a file link and a folder link out to decoys.
    const std::wstring root = TestSupport::ProgramFolder() + L"netboost-links\\";
    // Whatever folder number a setting names, it now resolves to the planted base folder.
    netboost::SetSpecialFolderResolver([root](int) { return KvString((root + L"base\\").c_str()); });
    const std::string plain = ReadWholeFile(root + L"base\\plain.cfg");
    const std::string target = ReadWholeFile(root + L"outside\\target.cfg");
    const std::string inner = ReadWholeFile(root + L"outside\\folder\\inner.cfg");
    // If the target could not be read or were empty, comparing it at the end would prove little.
    ASSERT_FALSE(target.empty());

    // The first name is itself a link; the second is an ordinary file reached through a linked
    // folder, so the folders along the path have to be looked at as well as the last name.
    for (const wchar_t* name : {L"linked.cfg", L"linkedfolder\\inner.cfg"})
    {
        auto setting = MakeSetting(LimitSetting(std::wstring(L"fileName=\"") + name + L"\""));
        EXPECT_FALSE(setting->Check()) << name << " is not even read";
        EXPECT_FALSE(setting->Optimize()) << name;
    }
    // The text "plain" has no extension and still finds plain.cfg, by the rule that a search means
    // the name with one extension.
    auto search = MakeSetting(LimitSetting(L"searchFileName=\"plain\""));
    EXPECT_TRUE(search->Check());
    EXPECT_TRUE(search->Optimize()) << "the plain file is written";
    EXPECT_NE(ReadWholeFile(root + L"base\\plain.cfg"), plain);
    // Found by a search, the file link is refused all the same; the folder link is never entered.
    auto linked = MakeSetting(LimitSetting(L"searchFileName=\"linked\""));
    // The search lists the link, so the refusal comes later, when the file is to be read.
    EXPECT_EQ(static_cast<CRegExSetting*>(linked.get())->GetFiles().files.size(), 1u);
    EXPECT_FALSE(linked->Check());
    EXPECT_FALSE(linked->Optimize());
    auto behindFolderLink = MakeSetting(LimitSetting(L"searchFileName=\"inner\""));
    EXPECT_TRUE(static_cast<CRegExSetting*>(behindFolderLink.get())->GetFiles().files.empty());
    EXPECT_EQ(ReadWholeFile(root + L"outside\\target.cfg"), target);
    EXPECT_EQ(ReadWholeFile(root + L"outside\\folder\\inner.cfg"), inner);
    // Besides testing the reset, this puts the planted tree back as it was, since the tree is not
    // rebuilt by the test.
    EXPECT_TRUE(search->Reset());
    EXPECT_EQ(ReadWholeFile(root + L"base\\plain.cfg"), plain);
    netboost::SetSpecialFolderResolver(nullptr);
}

// The table calls SearchNameMeaning directly, without files on disk. The form is the text itself
// or the text, a dot and one extension, with letter case counting: "OperaPrefs.ini" is not meant
// by "operaprefs", and neither is "operaprefs." with its empty extension. A backup extension such
// as .bak is refused even when no other file lies beside it.
TEST(NetboostTextSettings, ASearchMeansTheNameOrTheNameWithOneExtensionAndNothingElse)
{
    constexpr SearchName kMeant = SearchName::Meant;
    constexpr SearchName kNot = SearchName::NotMeant;
    constexpr SearchName kUndecided = SearchName::Undecided;
    const struct
    {
        const wchar_t* text;
        const wchar_t* name;
        std::vector<std::wstring> beside; // the other files of its folder
        // Undecided is an answer of its own: operaprefs.ini beside operaprefs.cfg leaves two equal
        // candidates, and taking either could edit the wrong file.
        SearchName meaning;
    } cases[] = {
        {L"operaprefs", L"operaprefs.ini", {}, kMeant},
        {L"operaprefs", L"operaprefs.ini.bak", {L"operaprefs.ini"}, kNot},
        {L"operaprefs", L"operaprefs.ini.partial", {L"operaprefs.ini"}, kNot},
        {L"operaprefs", L"operaprefs_default.ini", {}, kNot},
        {L"operaprefs", L"old operaprefs.ini", {}, kNot},
        {L"operaprefs", L"OperaPrefs.ini", {}, kNot},
        {L"operaprefs", L"operaprefs.", {}, kNot},
        {L"operaprefs", L"operaprefs", {}, kMeant},
        // The copies an editor or a tool keeps beside the file neither are it nor hide it.
        {L"operaprefs", L"operaprefs.ini", {L"operaprefs.ini~"}, kMeant},
        {L"operaprefs", L"operaprefs.ini", {L"operaprefs.bak", L"operaprefs.OLD", L"operaprefs.tmp"}, kMeant},
        {L"operaprefs", L"operaprefs.ini~", {L"operaprefs.ini"}, kNot},
        {L"operaprefs", L"operaprefs.bak", {L"operaprefs.ini"}, kNot},
        {L"operaprefs", L"operaprefs.bak", {}, kNot},
        // Beside the very name the text means no extension; beside another name of the form, either may be it.
        {L"Preferences", L"Preferences.bak", {L"Preferences"}, kNot},
        {L"Preferences", L"Preferences.json", {L"Preferences"}, kNot},
        {L"operaprefs", L"operaprefs.ini", {L"operaprefs.cfg"}, kUndecided},
        {L"operaprefs", L"operaprefs.cfg", {L"operaprefs.ini", L"operaprefs.ini~"}, kUndecided},
        {L"operaprefs.ini", L"operaprefs.ini", {L"operaprefs.ini.bak"}, kMeant},
        {L"operaprefs.ini", L"operaprefs.ini.bak", {L"operaprefs.ini"}, kNot},
        {L"net.cfg", L"net.cfg.partial", {}, kNot},
        {L"", L"anything", {}, kNot},
    };
    for (const auto& c : cases)
    {
        std::vector<std::wstring> folder = c.beside;
        // A listing of the folder holds the judged file as well, so its own name must not count as
        // a rival to it.
        folder.push_back(c.name);
        // The listing is passed as a function returning the names. The lambda refers to this
        // pass's local vector, which lives until the call has returned.
        EXPECT_EQ(SearchNameMeaning(c.text, c.name, [&folder] { return folder; }), c.meaning)
            << Utf8(c.text) << " / " << Utf8(c.name);
    }
}

// A stray file with neither the line nor the section header could not be optimised. Counted as one
// of the setting's files, it would keep the setting from becoming optimal, so the state after the
// optimise depends on the name rule as much as the bytes do.
TEST(NetboostTextSettings, StrayFilesBesideTheSearchedOnesAreNeitherEditedNorKeepTheClusterFromItsReset)
{
    const MappedFolders folders;
    // Opera's preferences in its folder and two profiles, each with a stray copy beside it that holds
    // neither the setting nor the place it is added at.
    const std::vector<std::pair<std::wstring, std::string>> settings = {
        {L"Roaming\\Opera\\operaprefs.ini", "[User Prefs]\r\nLanguage=de\r\n[Network]\r\nmax_connections=4\r\n"},
        {L"Roaming\\Opera\\profile\\operaprefs.ini", "[Network]\r\nTimeout=30\r\n"},
        {L"Roaming\\Opera\\second\\deep\\operaprefs.ini", "[Network]\r\nmax_connections=8\r\n"},
    };
    // operaprefs_default.ini does hold a matching line with the value 2, so an optimise that took
    // it in would show in its bytes.
    const std::vector<std::pair<std::wstring, std::string>> strays = {
        {L"Roaming\\Opera\\operaprefs.ini.bak", "[User Prefs]\r\nLanguage=en\r\n"},
        {L"Roaming\\Opera\\operaprefs.ini.partial", "[User Prefs]\r\nLang"},
        {L"Roaming\\Opera\\operaprefs_default.ini", "[Network]\r\nmax_connections=2\r\n"},
        {L"Roaming\\Opera\\profile\\operaprefs.ini.bak", "[User Prefs]\r\n"},
        {L"Roaming\\Opera\\profile\\a operaprefs.ini", "[User Prefs]\r\n"},
        {L"Roaming\\Opera\\second\\deep\\operaprefs.ini.partial", "[Use"},
    };
    for (const auto& [file, bytes] : settings)
        folders.folder.Create(file, bytes);
    for (const auto& [file, bytes] : strays)
        folders.folder.Create(file, bytes);
    OptimizerFiles files;
    files.settingsFile =
        folders.folder
            .Create(L"IntOptSettings.dat",
                    "<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_net\"><cluster id=\"opera\">"
                    "<setting type=\"file_regex\" id=\"opera_connections\">"
                    "<searchPattern>max_connections=(\\d+)</searchPattern>"
                    "<replacePattern>max_connections=16</replacePattern>"
                    "<currentValuePattern>$1</currentValuePattern><optimalValue>16</optimalValue>"
                    "<addPosition>\\[Network\\]\\r?\\n</addPosition>"
                    "<addContent>$&max_connections=16#_#lbr#_#</addContent>"
                    "<path csidl=\"26\" folder=\"Opera\" searchFileName=\"operaprefs\"></path></setting>"
                    "</cluster></group></netboost>\r\n")
            .c_str();
    files.storeFile = folders.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
    files.windowsBit = 8;
    // Reads the files afresh at each call and in the order of the list, so two results can be
    // compared as whole vectors.
    const auto strayBytes = [&] {
        std::vector<std::string> bytes;
        for (const auto& stray : strays)
            bytes.push_back(ReadWholeFile(folders.folder.Path(stray.first)));
        return bytes;
    };
    const std::vector<std::string> straysBefore = strayBytes();

    CInternetOptimizer optimizer(files);
    // The count is by setting and not by file: three files are in need of a change, but they
    // belong to one setting.
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 1);
    (void)optimizer.OptimizeAll();
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 0) << "every file it means is optimal";
    // The settings file has one group with one cluster, so both indices are 0.
    const CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
    EXPECT_EQ(cluster.GetState(), CSettingCluster::kResettable);
    // The file had no such line, so it was added after the header. $& gives "[Network]\r\n" back
    // and the marker becomes a bare \n, which is why the new line ends without \r in a file that
    // otherwise uses \r\n.
    EXPECT_EQ(ReadWholeFile(folders.folder.Path(settings[1].first)), "[Network]\r\nmax_connections=16\nTimeout=30\r\n");
    for (const auto& [file, bytes] : settings)
        EXPECT_NE(ReadWholeFile(folders.folder.Path(file)), bytes) << Utf8(file);
    EXPECT_EQ(strayBytes(), straysBefore) << "no stray file is edited";

    optimizer.ResetOptimized();
    // With the old values back, the setting is again the one that could be optimised.
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 1);
    // The second file shows the most here: its added line has to vanish completely, while the
    // other two get 4 and 8 back.
    for (const auto& [file, bytes] : settings)
        EXPECT_EQ(ReadWholeFile(folders.folder.Path(file)), bytes) << Utf8(file) << " has its bytes back";
    EXPECT_EQ(strayBytes(), straysBefore);
}

namespace
{
// Opera's connection limit as the user set it, found by its search text.
const std::string kOperaPrefs = "[Performance]\r\nMax Connections Server=16\r\n";
// Differs from the text above in the number alone, so a comparison with either tells which value
// the file holds.
const std::string kOperaOptimised = "[Performance]\r\nMax Connections Server=32\r\n";

// Writes the same settings file at each call and names the same store path for the same folders.
// Two optimizers made from it one after the other therefore act as two runs of the program over
// one store.
OptimizerFiles OperaFiles(const MappedFolders& folders)
{
    OptimizerFiles files;
    files.settingsFile =
        folders.folder
            .Create(L"IntOptSettings.dat",
                    "<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_net\"><cluster id=\"opera\">"
                    "<setting type=\"file_regex\" id=\"opera_server_connections\">"
                    "<searchPattern>Max Connections Server=(\\d+)</searchPattern>"
                    "<replacePattern>Max Connections Server=32</replacePattern>"
                    "<currentValuePattern>$1</currentValuePattern><optimalValue>32</optimalValue>"
                    "<addPosition>$</addPosition><addContent>Max Connections Server=32</addContent>"
                    "<path csidl=\"26\" folder=\"Opera\" searchFileName=\"operaprefs\"></path></setting>"
                    "</cluster></group></netboost>\r\n")
            .c_str();
    // This path carries the old value from one optimizer to the next; with a different one the
    // second run would find nothing to reset.
    files.storeFile = folders.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
    files.windowsBit = 8;
    return files;
}
} // namespace

// An editor's copy beside operaprefs.ini, planted before the optimise or between optimise and reset
// (the optimizer made anew, as by another run): the setting follows the real file, the copy is never
// edited, and the value the file held comes back.
TEST(NetboostTextSettings, AnEditorsCopyBesideTheSettingsFileNeitherHidesItNorLosesItsValue)
{
    // The two names fail the search in different ways: "ini~" is an extension that marks a copy,
    // and so is "bak", but the latter has the plain form of text, dot and extension.
    for (const wchar_t* copy : {L"operaprefs.ini~", L"operaprefs.bak"})
    {
        for (const bool beforeOptimise : {true, false})
        {
            // Added to the messages so that a failure tells which of the four combinations it came
            // from.
            const std::string where = Utf8(copy) + (beforeOptimise ? ", before" : ", between");
            const MappedFolders folders;
            const std::wstring prefs = folders.Roaming(L"Opera\\operaprefs.ini");
            const std::wstring stray = folders.Roaming(std::wstring(L"Opera\\") + copy);
            folders.folder.Create(L"Roaming\\Opera\\operaprefs.ini", kOperaPrefs);
            if (beforeOptimise)
                folders.folder.Create(std::wstring(L"Roaming\\Opera\\") + copy, kOperaPrefs);
            {
                // The block ends this optimizer before the next is made, so the second one has to
                // rely on the files and the store.
                CInternetOptimizer optimizer(OperaFiles(folders));
                EXPECT_EQ(optimizer.CheckSettings(nullptr), 1) << where << ": the file holds 16";
                EXPECT_EQ(optimizer.GetGroups()[0].clusters[0]->GetState(), CSettingCluster::kNotOptimal) << where;
                (void)optimizer.OptimizeAll();
                // The copy still holds 16 here in the "before" passes, so writing to the wrong one
                // of the two would show.
                EXPECT_EQ(ReadWholeFile(prefs), kOperaOptimised) << where;
            }
            if (!beforeOptimise)
                folders.folder.Create(std::wstring(L"Roaming\\Opera\\") + copy, kOperaPrefs);
            // In the "between" passes this is the first optimizer to see the copy. It must still
            // match the kept value to operaprefs.ini.
            CInternetOptimizer again(OperaFiles(folders));
            // Zero means nothing left to optimise, and kResettable below that the old value was
            // found again in the store.
            EXPECT_EQ(again.CheckSettings(nullptr), 0) << where;
            EXPECT_EQ(again.GetGroups()[0].clusters[0]->GetState(), CSettingCluster::kResettable) << where;
            again.ResetOptimized();
            EXPECT_EQ(ReadWholeFile(prefs), kOperaPrefs) << where << ": the user's value is back";
            EXPECT_EQ(ReadWholeFile(stray), kOperaPrefs) << where << ": the copy is never edited";
            // The file holds 16 again, so the setting is once more counted as open to change.
            EXPECT_EQ(again.CheckSettings(nullptr), 1) << where;
        }
    }
}

// A second name the search cannot tell from the settings file: the setting's state is not known, never
// optimal, and a reset that cannot reach the file keeps the value it would put back until it can.
TEST(NetboostTextSettings, ASearchThatCannotTellTheFileLeavesTheStateOpenAndKeepsTheValue)
{
    {
        // Nothing kept to put back: the cluster is not known, never optimal.
        const MappedFolders fresh;
        // The .ini file is already optimal and the .cfg file is not. Picking one of them would
        // give a definite answer, right or wrong, so the expected result is that none is given.
        fresh.folder.Create(L"Roaming\\Opera\\operaprefs.ini", kOperaOptimised);
        fresh.folder.Create(L"Roaming\\Opera\\operaprefs.cfg", kOperaPrefs);
        CInternetOptimizer never(OperaFiles(fresh));
        // A setting whose file cannot be told is not counted as one to optimise; it shows up in
        // the unknown count instead.
        EXPECT_EQ(never.CheckSettings(nullptr), 0);
        EXPECT_EQ(never.GetUnknownSettingsCount(), 1);
        EXPECT_EQ(never.GetGroups()[0].clusters[0]->GetState(), CSettingCluster::kUnknown);
    }
    const MappedFolders folders;
    const std::wstring prefs = folders.Roaming(L"Opera\\operaprefs.ini");
    folders.folder.Create(L"Roaming\\Opera\\operaprefs.ini", kOperaPrefs);
    {
        // At this point there is just the one file, so the optimise goes through and the value 16
        // is kept.
        CInternetOptimizer optimizer(OperaFiles(folders));
        EXPECT_EQ(optimizer.CheckSettings(nullptr), 1);
        (void)optimizer.OptimizeAll();
    }
    // Created after the optimise, it turns a search that was clear into one with two candidates,
    // while a kept value already waits in the store.
    const std::wstring second = folders.folder.Create(L"Roaming\\Opera\\operaprefs.cfg", kOperaPrefs);
    {
        CInternetOptimizer undecided(OperaFiles(folders));
        EXPECT_EQ(undecided.CheckSettings(nullptr), 0);
        EXPECT_EQ(undecided.GetUnknownSettingsCount(), 1);
        const CSettingCluster& cluster = *undecided.GetGroups()[0].clusters[0];
        EXPECT_TRUE(cluster.GetSettings()[0]->IsUnknown());
        // The setting is unknown, yet its cluster is resettable: a kept value outweighs the
        // unknown state. In the first block, with nothing kept, the same doubt gave kUnknown.
        EXPECT_EQ(cluster.GetState(), CSettingCluster::kResettable) << "its value is still kept";
        // The reset cannot tell which file the value belongs to, so it writes to neither. It must
        // not drop the value either, or the last part of the test would have nothing to put back.
        undecided.ResetOptimized();
        EXPECT_EQ(ReadWholeFile(prefs), kOperaOptimised) << "not reached";
        EXPECT_EQ(ReadWholeFile(second), kOperaPrefs);
    }
    // With the rival gone the search is clear again. If the deletion failed, the checks below
    // would fail for the wrong reason, hence the ASSERT.
    ASSERT_TRUE(DeleteFileW(second.c_str()));
    // A third optimizer, so the value has to have outlasted the failed reset in the store and not
    // just in the memory of the one before.
    CInternetOptimizer decided(OperaFiles(folders));
    EXPECT_EQ(decided.CheckSettings(nullptr), 0);
    EXPECT_EQ(decided.GetGroups()[0].clusters[0]->GetState(), CSettingCluster::kResettable);
    decided.ResetOptimized();
    EXPECT_EQ(ReadWholeFile(prefs), kOperaPrefs) << "the value kept all along is back";
}
