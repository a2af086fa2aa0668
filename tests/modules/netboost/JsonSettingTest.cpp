// JSON settings on browser preference files in a mapped local folder: the
// optimise against golden files, the reset to the writer's form of the
// original, files left alone, and two threads editing one file.
#include "modules/netboost/engine/JsonSetting.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "platform/Handles.h"
#include "tests/modules/netboost/FileSettingFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <thread>

using namespace netboost;
using NetboostTest::MakeSetting;
using NetboostTest::MappedFolders;
using TestSupport::ReadWholeFile;

namespace
{
// Chosen to differ from what the writer puts out, in layout and by its comment, so an untouched
// file can be told from a rewritten one. It has a number and a text where the cases expect a
// boolean, and a letter outside ASCII.
constexpr char kPreferences[] = "{\n"
                                "  \"browser\": { \"check_default\": 3, \"name\": \"Gr\xC3\xBCn\" },\n"
                                "  // a comment the writer drops\n"
                                "  \"net\": { \"prediction\": { \"enabled\": \"no\" } },\n"
                                "  \"list\": [1, 2.5, \"x\"]\n"
                                "}\n";

// The default attributes name a folder and a file name to search for, so the file is found in a
// profile folder such as Default below it. csidl 28 is the sandbox's Local folder.
std::wstring JsonSetting(
    const wchar_t* id, const std::wstring& path, const wchar_t* optimal,
    const wchar_t* pathAttributes = L"folder=\"Browser\\User Data\" searchFileName=\"Preferences\"")
{
    // "a.b.c" as nested jsonPath elements.
    std::wstring open, close;
    size_t from = 0;
    // For "a.b" the first round takes "a" and sets from to 2; the search then finds no further
    // dot, so the second round takes "b" up to the end and sets from to 4, past the size of 3,
    // which ends the loop. The two names give two opening and two closing tags.
    for (size_t dot = path.find(L'.'); from <= path.size(); dot = path.find(L'.', from))
    {
        const size_t end = dot == std::wstring::npos ? path.size() : dot;
        open += L"<jsonPath name=\"" + path.substr(from, end - from) + L"\">";
        close += L"</jsonPath>";
        from = end + 1;
    }
    return std::wstring(L"<setting type=\"file_json\" id=\"") + id + L"\"><optimalValue>" + optimal +
           L"</optimalValue>" + open + close + L"<path csidl=\"28\" " + pathAttributes + L"></path></setting>";
}

// Gives the bytes expected after a reset. The engine keeps a file's content but not its layout, so
// the original is parsed and put through the engine's own writer instead of being compared as it
// stands.
std::string Rewritten(const std::string& bytes)
{
    Json::CharReaderBuilder builder;
    // Comments the reader collects would be carried in the document and could reach the output,
    // while the expected form has none.
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    EXPECT_TRUE(reader->parse(bytes.data(), bytes.data() + bytes.size(), &document, &errors)) << errors;
    return WriteJsonDocument(document);
}
} // namespace

TEST(NetboostJsonSettings, OptimiseAgainstGoldenFilesAndResetToTheOriginal)
{
    const MappedFolders folders;
    const std::wstring file = folders.folder.Create(L"Local\\Browser\\User Data\\Default\\Preferences", kPreferences);
    struct Case
    {
        const wchar_t* id;
        const wchar_t* path;
        const wchar_t* optimal;
        const wchar_t* golden; // null: the file stays as it is
        const char* current;
        int status;
    };
    // In the first case only net exists, so the optimise has to create the objects below it. In
    // the third the member is a number: it is found, hence kRead, but gives an empty text. The
    // last has an optimal value that is neither true nor false in any spelling, so there is
    // nothing that could be written.
    const Case cases[] = {
        {L"parents", L"net.network_prediction.options.enabled", L"false", L"parents.after", "", kAbsent},
        {L"capitals", L"net.prediction.enabled", L"TRUE", L"capitals.after", "no", kRead},
        {L"number", L"browser.check_default", L"false", L"number.after", "", kRead},
        {L"not_a_boolean", L"browser.fresh", L"1", nullptr, "", kAbsent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id);
        auto setting = MakeSetting(JsonSetting(c.id, c.path, c.optimal));
        ASSERT_NE(setting, nullptr);
        KvString current;
        EXPECT_EQ(setting->ReadCurrentValue(current, true), c.status);
        EXPECT_EQ(Utf8(current.GetString()), c.current);
        // True for all four, the one that cannot be optimised included: Check only says that the
        // optimal value is not there, not that Optimize will succeed.
        EXPECT_TRUE(setting->Check());
        EXPECT_EQ(setting->Optimize(), c.golden != nullptr);
        if (c.golden == nullptr)
        {
            EXPECT_EQ(ReadWholeFile(file), kPreferences) << "nothing is written";
            EXPECT_FALSE(setting->HasOriginalValue());
            // Nothing was changed, so there is no kept value to store and no file to put back.
            continue;
        }
        EXPECT_TRUE(MatchesGolden(std::wstring(L"netboost\\json\\") + c.golden, ReadWholeFile(file)));
        EXPECT_FALSE(setting->Check());
        // The reset by another process, from the store.
        auto fresh = MakeSetting(JsonSetting(c.id, c.path, c.optimal));
        const std::unique_ptr<SimpleXMLElement> entry = setting->MakeStoreEntry();
        ASSERT_NE(entry, nullptr);
        SimpleXMLElement copy(SimpleXMLElement::kFromText, entry->ToXML(CString(), true));
        fresh->LoadOriginal(&copy);
        EXPECT_TRUE(fresh->Reset());
        EXPECT_EQ(ReadWholeFile(file), Rewritten(kPreferences)) << "the writer's form of the original";
        // The reset leaves the writer's form, not these bytes. Without writing them back the last
        // case would fail, because it compares the file with kPreferences itself.
        TestSupport::WriteWholeFile(file, kPreferences);
    }
}

TEST(NetboostJsonSettings, AFileKeepsItsUtf8MarkThroughOptimiseAndReset)
{
    const MappedFolders folders;
    const std::string mark = "\xEF\xBB\xBF";
    const std::wstring file =
        folders.folder.Create(L"Local\\Browser\\User Data\\Default\\Preferences", mark + kPreferences);
    auto setting = MakeSetting(JsonSetting(L"capitals", L"net.prediction.enabled", L"TRUE"));
    KvString current;
    EXPECT_EQ(setting->ReadCurrentValue(current, true), kRead) << "the mark is no part of the document";
    ASSERT_TRUE(setting->Check());
    ASSERT_TRUE(setting->Optimize());
    const std::string optimized = ReadWholeFile(file);
    EXPECT_EQ(optimized.substr(0, 3), mark);
    // The golden file has no mark and also serves the test above, so the comparison starts after
    // the three bytes of the mark.
    EXPECT_TRUE(MatchesGolden(L"netboost\\json\\capitals.after", optimized.substr(3)));
    // Here the setting that ran the optimise resets from its own kept value, without the store.
    EXPECT_TRUE(setting->Reset());
    EXPECT_EQ(ReadWholeFile(file), mark + Rewritten(kPreferences));
}

TEST(NetboostJsonSettings, UnreadableAndMissingFilesAreLeftAlone)
{
    const MappedFolders folders;
    // Two profile folders below the searched one, so the setting has two files: one that does not
    // parse, and one that parses but has an array at its root.
    const std::wstring broken = folders.folder.Create(L"Local\\Browser\\User Data\\Default\\Preferences", "{ broken");
    const std::wstring list = folders.folder.Create(L"Local\\Browser\\User Data\\Profile 1\\Preferences", "[1, 2]");
    auto setting = MakeSetting(JsonSetting(L"a", L"net.enabled", L"true"));
    KvString current;
    EXPECT_EQ(setting->ReadCurrentValue(current, true), kAbsent) << "the array has no such member";
    // The answer is left open on purpose; what counts is that the optimise after it fails and that
    // both files keep their bytes.
    setting->Check();
    EXPECT_FALSE(setting->Optimize()) << "the path passes no object";
    EXPECT_EQ(ReadWholeFile(broken), "{ broken");
    EXPECT_EQ(ReadWholeFile(list), "[1, 2]");

    auto missing =
        MakeSetting(JsonSetting(L"b", L"net.enabled", L"true", L"folder=\"Gone\\\" fileName=\"Preferences\""));
    EXPECT_FALSE(missing->Check());
    EXPECT_FALSE(missing->IsUnknown()) << "a file that is not there holds no setting";
    EXPECT_FALSE(missing->Optimize());
    EXPECT_EQ(GetFileAttributesW(folders.Local(L"Gone\\Preferences").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A reset that cannot read the file it changed (another program holds it without sharing) keeps the
// value it would put back, and puts it back once the file can be read; the check meanwhile does not
// call the setting optimal.
TEST(NetboostJsonSettings, AFileTheResetCannotReadKeepsItsValueUntilItCan)
{
    const MappedFolders folders;
    const std::wstring file = folders.folder.Create(L"Local\\Browser\\User Data\\Default\\Preferences", kPreferences);
    auto setting = MakeSetting(JsonSetting(L"capitals", L"net.prediction.enabled", L"TRUE"));
    ASSERT_TRUE(setting->Check());
    ASSERT_TRUE(setting->Optimize());
    const std::string optimized = ReadWholeFile(file);
    {
        // Share mode 0 makes other attempts to open the file fail while this handle is open. The
        // handle closes at the end of the block, and the second reset below depends on that.
        const UniqueFileHandle held(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(setting->Reset());
        EXPECT_TRUE(setting->HasOriginalValue()) << "the value to put back is kept";
        EXPECT_NE(setting->MakeStoreEntry(), nullptr);
        // False alone would look the same as an optimal setting; IsUnknown is what tells the two
        // apart, so callers have to ask both.
        EXPECT_FALSE(setting->Check());
        EXPECT_TRUE(setting->IsUnknown()) << "the file is there but was not read";
    }
    // The failed reset must not have written anything either.
    EXPECT_EQ(ReadWholeFile(file), optimized);
    EXPECT_TRUE(setting->Reset());
    EXPECT_EQ(ReadWholeFile(file), Rewritten(kPreferences));
    EXPECT_FALSE(setting->HasOriginalValue());
    // With the original value back there is again something to optimise, and the unknown state
    // from the failed read is gone.
    EXPECT_TRUE(setting->Check());
    EXPECT_FALSE(setting->IsUnknown());
}

TEST(NetboostJsonSettings, TwoThreadsEditingOneFileLoseNoEdit)
{
    const MappedFolders folders;
    const std::wstring file = folders.folder.Create(L"Local\\Browser\\User Data\\Default\\Preferences", "{}");
    auto first = MakeSetting(JsonSetting(L"first", L"a.enabled", L"true"));
    auto second = MakeSetting(JsonSetting(L"second", L"b.enabled", L"true"));
    // Each round ends with a reset, so the file keeps changing while the other thread works on it.
    // The last check and optimise after the loop leave the value set, which makes the final
    // content predictable.
    const auto churn = [](CInternetSetting* setting) {
        for (int round = 0; round < 15; ++round)
        {
            setting->Check();
            setting->Optimize();
            setting->Reset();
        }
        setting->Check();
        setting->Optimize();
    };
    // Each thread has its own setting object and they share only the file. If one wrote back a
    // document it had read before the other's change, that change would be lost.
    std::thread one(churn, first.get());
    std::thread two(churn, second.get());
    one.join();
    two.join();
    // Both members have to be there. Their order does not depend on which thread finished last,
    // since JsonCpp keeps the members of an object sorted by name.
    EXPECT_EQ(ReadWholeFile(file), Rewritten("{\"a\":{\"enabled\":true},\"b\":{\"enabled\":true}}"));
}
