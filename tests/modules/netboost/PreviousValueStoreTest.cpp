// Int_Old_v1.dat: its exact form, entries of other settings carried over, the
// first of two entries of one id, and an unreadable file kept aside.
#include "modules/netboost/engine/PreviousValueStore.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "platform/Handles.h"
#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace netboost;
using NetboostTest::PlantedSettings;

namespace
{
// Holds one id that the fixture's definitions are not asked for and reg_differs twice, to show
// what a rewrite does with entries it did not make and with duplicates.
constexpr char kForeignStore[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<SimpleXMLElement>\n"
                                 "\t<setting_of_another_version>\n"
                                 "\t\t<value>kept</value>\n"
                                 "\t</setting_of_another_version>\n"
                                 "\t<reg_differs>\n"
                                 "\t\t<value>first</value>\n"
                                 "\t</reg_differs>\n"
                                 "\t<reg_differs>\n"
                                 "\t\t<value>second</value>\n"
                                 "\t</reg_differs>\n"
                                 "</SimpleXMLElement>\n";

// Builds an entry as the store keeps it: an element named after the setting's id with the value
// element below it, which ReadValueElement reads back.
std::unique_ptr<SimpleXMLElement> Entry(const wchar_t* id, const wchar_t* value)
{
    auto entry = std::make_unique<SimpleXMLElement>(CString(id), CString());
    entry->AddChild(MakeValueElement(value).get(), false);
    return entry;
}

std::wstring StorePath(const TestSupport::SandboxFolder& folder)
{
    return folder.Path(L"InternetOptimizer\\Int_Old_v1.dat");
}
} // namespace

// EnsureFile has to make the folder InternetOptimizer as well, since the sandbox folder starts
// without it. The file it makes has no bytes at all, not even an empty root element, and Load
// answers null for that.
TEST(NetboostPreviousValues, MissingFileAndFolderAreCreatedEmpty)
{
    const TestSupport::SandboxFolder folder;
    PreviousValueStore store(StorePath(folder).c_str());
    store.EnsureFile();
    EXPECT_NE(GetFileAttributesW(StorePath(folder).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(TestSupport::ReadWholeFile(StorePath(folder)).empty());
    EXPECT_EQ(store.Load(), nullptr) << "an empty file holds no values";
}

TEST(NetboostPreviousValues, RewriteKeepsForeignEntriesAndTheFirstOfTwo)
{
    PlantedSettings planted;
    const DWORD three = 3;
    // Gives reg_differs a value to keep. Without it the setting would be absent, and the rewrite
    // would not show how a real previous value is stored.
    planted.machine.SetValue(L"Tcp", L"Differs", REG_DWORD, &three, sizeof three);
    planted.folder.Create(L"InternetOptimizer\\Int_Old_v1.dat", kForeignStore);
    PreviousValueStore store(StorePath(planted.folder).c_str());

    // The first entry of an id is the one a setting takes.
    const std::unique_ptr<SimpleXMLElement> loaded = store.Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::wstring(ReadValueElement(loaded->FindChild(L"reg_differs")).GetString()), L"first");

    SettingDefinitions definitions = planted.Read();
    // The three ids cover the kinds of previous state: a value that is there, a value that is
    // absent, and a command's answer.
    for (const wchar_t* id : {L"reg_differs", L"reg_missing", L"cmd_not_found"})
    {
        CInternetSetting* setting = PlantedSettings::Find(definitions, id);
        // The journal must be set before Optimize, which records the previous value through it.
        setting->SetJournal(&store);
        EXPECT_TRUE(setting->Check()) << id;
        // The command's probe answers the same after the optimise, so its result may be false;
        // both registry settings must succeed.
        EXPECT_TRUE(setting->Optimize() || std::wstring(id) == L"cmd_not_found") << id;
    }
    // A setting that keeps nothing has no entry written.
    CInternetSetting* equal = PlantedSettings::Find(definitions, L"reg_equal");
    // Having nothing to keep counts as success. False is left for a store that could not be
    // written, which stops a setting from changing anything.
    EXPECT_TRUE(store.Record(*equal));

    EXPECT_TRUE(MatchesGolden(L"netboost\\Int_Old_v1.dat", TestSupport::ReadWholeFile(StorePath(planted.folder))));
}

TEST(NetboostPreviousValues, UnreadableFileIsKeptAsideNotLost)
{
    const TestSupport::SandboxFolder folder;
    folder.Create(L"InternetOptimizer\\Int_Old_v1.dat", "garbage, not a store");
    PreviousValueStore store(StorePath(folder).c_str());
    // Load gives null for garbage just as for an empty file, and leaves it in place; the file is
    // moved aside by the Update below.
    EXPECT_EQ(store.Load(), nullptr);

    std::vector<PreviousValueStore::Entry> entries;
    entries.emplace_back(L"fresh", Entry(L"fresh", L"1"));
    // An entry with a null element stands for no entry under that id. Two entries go in, and the
    // count of 1 below shows that only fresh was written.
    entries.emplace_back(L"gone", nullptr);
    ASSERT_TRUE(store.Update(std::move(entries)));
    EXPECT_EQ(TestSupport::ReadWholeFile(StorePath(folder) + L".unreadable"), "garbage, not a store");
    const std::unique_ptr<SimpleXMLElement> loaded = store.Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChildCount(), 1u);
    EXPECT_EQ(std::wstring(ReadValueElement(loaded->FindChild(L"fresh")).GetString()), L"1");

    PreviousValueStore nowhere{KvString()};
    std::vector<PreviousValueStore::Entry> one;
    one.emplace_back(L"fresh", Entry(L"fresh", L"1"));
    EXPECT_FALSE(nowhere.Update(std::move(one))) << "no user content folder: nothing is kept, so nothing may change";
}

TEST(NetboostPreviousValues, LinksBesideTheStoreAreNeverWrittenThrough)
{
    // The planted tree: C:\Altivo\netboost-links\store\ with a link at Int_Old_v1.dat.partial, the
    // name the temporary file once had, and ...\aside\ with one where an unreadable store is kept.
    const std::wstring root = TestSupport::ProgramFolder() + L"netboost-links\\";
    struct Case
    {
        const char* what;
        const wchar_t* folder;
        const char* store; // null: none yet
        const wchar_t* link;
        const wchar_t* decoy;
    };
    // The first case starts without a store and has the link at the temporary name. The second
    // starts with garbage, so that Update must keep it aside at the very name where the link
    // waits.
    const Case cases[] = {
        {"the temporary name", L"store", nullptr, L".partial", L"store.dat"},
        {"the aside name of an unreadable store", L"aside", "garbage, not a store", L".unreadable", L"aside.dat"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::wstring path = root + c.folder + L"\\Int_Old_v1.dat";
        const std::wstring decoy = root + L"outside\\" + c.decoy;
        const std::string before = TestSupport::ReadWholeFile(decoy);
        // An empty decoy would prove nothing, because the comparison after the update needs
        // content that could have been overwritten.
        ASSERT_FALSE(before.empty());
        if (c.store)
            TestSupport::WriteWholeFile(path, c.store);
        PreviousValueStore store(path.c_str());
        std::vector<PreviousValueStore::Entry> entries;
        entries.emplace_back(L"fresh", Entry(L"fresh", L"1"));
        ASSERT_TRUE(store.Update(std::move(entries)));

        const std::unique_ptr<SimpleXMLElement> loaded = store.Load();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(std::wstring(ReadValueElement(loaded->FindChild(L"fresh")).GetString()), L"1");
        // The decoy is the link's target. Any write that followed the link would show up here.
        EXPECT_EQ(TestSupport::ReadWholeFile(decoy), before);
        if (c.store)
        {
            // Reading the garbage here while the decoy is unchanged means that the link was
            // replaced by a real file and not followed.
            EXPECT_EQ(TestSupport::ReadWholeFile(path + c.link), c.store) << "kept aside in a file of its own";
        }
        else
        {
            // Both paths are resolved to their final target, so they are equal only while the link
            // still leads to the decoy. Lower case is used because Windows compares file names
            // without regard to case.
            EXPECT_EQ(LowerText(FinalPath(path + c.link)), LowerText(FinalPath(decoy))) << "the link is untouched";
        }
        WIN32_FIND_DATAW found{};
        // Temporary files are looked for by a leading tilde. The search finding nothing gives an
        // invalid handle, which the wrapper reports as false.
        EXPECT_FALSE(UniqueFindHandle(FindFirstFileW((root + c.folder + L"\\~*").c_str(), &found)))
            << "no temporary file is left";
        // The planted tree is not a sandbox that goes away with the test, so the store written
        // here is removed by hand.
        DeleteFileW(path.c_str());
    }
}
