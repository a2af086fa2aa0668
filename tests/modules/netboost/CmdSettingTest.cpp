// Command settings on the process probe: the text found or not, an empty
// optimised text, output far beyond 4096 bytes read whole, a check command
// that does not start (optimal) or is ended at the time limit (not known), and a reset command that
// runs only after the module ran the optimise command.
#include "modules/netboost/engine/CmdSetting.h"
#include "modules/netboost/engine/InternetOptimizer.h"
#include "modules/netboost/engine/PreviousValueStore.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace netboost;
using NetboostTest::PlantedSettings;

namespace
{
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

TEST(NetboostCommandSettings, CheckFindsTheOptimisedTextInTheOutput)
{
    const PlantedSettings planted;
    SettingDefinitions definitions = planted.Read();
    struct Case
    {
        const wchar_t* id;
        bool notOptimal;
        const wchar_t* current;
    };
    const Case cases[] = {
        {L"cmd_found", false, L"autotuning: normal"},
        {L"cmd_not_found", true, L""},
        {L"cmd_empty_text", false, L""},
        {L"cmd_long_output", false, L"END"}, // the text stands after 1 MiB of output
        {L"cmd_not_started", false, L""},    // counted optimal
    };
    for (const Case& c : cases)
    {
        CInternetSetting* setting = PlantedSettings::Find(definitions, c.id);
        ASSERT_NE(setting, nullptr) << c.id;
        EXPECT_EQ(setting->Check(), c.notOptimal) << c.id;
        KvString current;
        EXPECT_EQ(setting->ReadCurrentValue(current, true), kRead);
        EXPECT_EQ(std::wstring(current.GetString()), c.current) << c.id;
        EXPECT_FALSE(setting->HasOriginalValue()) << c.id;
        EXPECT_EQ(setting->SaveOriginal(), nullptr);
    }
}

// What a command printed before it was ended may stop short of the text: no answer. The setting's state
// is not known, never optimal: nothing is changed on a guess, its optimise reports no success, and its
// cluster and the count say so.
TEST(NetboostCommandSettings, ACheckCommandEndedAtTheLimitLeavesTheStateNotKnown)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring optimized = folder.Path(L"optimized.txt");
    const std::wstring probe = L"\"" + TestSupport::ProgramFolder() + L"proc_probe.exe\"";
    const std::wstring definition =
        L"<setting type=\"run\" id=\"cmd_runs_on\"><optimizedValue>autotuning: disabled</optimizedValue>"
        L"<commandlineToCheck>" +
        probe + L" sleep 600000</commandlineToCheck><commandlineToOptimize>" + probe + L" record \"" + optimized +
        L"\"</commandlineToOptimize></setting>";
    SimpleXMLElement element(SimpleXMLElement::kFromText, CString(definition.c_str()), true);
    CCmdSetting setting(&element);
    // Far below the ten minutes the probe sleeps, whenever a busy machine starts it.
    const NetboostTest::CommandTimeLimit limit(1000);
    EXPECT_FALSE(setting.Check()) << "no finding to optimise";
    EXPECT_TRUE(setting.IsUnknown());
    KvString current;
    EXPECT_EQ(setting.ReadCurrentValue(current, true), kUnusable);
    EXPECT_TRUE(current.IsEmpty());
    EXPECT_FALSE(setting.Optimize()) << "an optimise whose check gave no answer is no success";
    EXPECT_FALSE(Exists(optimized)) << "no optimise command on a guess";
    EXPECT_FALSE(setting.HasOriginalValue());

    OptimizerFiles files;
    files.settingsFile =
        folder
            .Create(L"IntOptSettings.dat", "<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_net\">"
                                           "<cluster id=\"tcp\">" +
                                               Utf8(definition) + "</cluster></group></netboost>\r\n")
            .c_str();
    files.storeFile = folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
    files.windowsBit = 8;
    CInternetOptimizer optimizer(files);
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 0);
    EXPECT_EQ(optimizer.GetUnknownSettingsCount(), 1);
    const CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
    EXPECT_EQ(cluster.GetState(), CSettingCluster::kUnknown) << "never optimal";
    EXPECT_EQ(optimizer.CountOptimal({cluster.GetSettings()[0].get()}), 0);
}

TEST(NetboostCommandSettings, ResetRunsOnlyAfterTheModuleOptimised)
{
    const PlantedSettings planted;
    PreviousValueStore store(planted.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str());
    const std::wstring optimized = planted.folder.Path(L"optimized.txt");
    const std::wstring reset = planted.folder.Path(L"reset.txt");

    SettingDefinitions definitions = planted.Read();
    CInternetSetting* setting = PlantedSettings::Find(definitions, L"cmd_not_found");
    setting->SetJournal(&store);
    EXPECT_FALSE(setting->Reset()) << "never optimised: nothing to put back";
    EXPECT_FALSE(Exists(reset));

    // An optimal setting runs no optimise command.
    CInternetSetting* optimal = PlantedSettings::Find(definitions, L"cmd_found");
    EXPECT_FALSE(optimal->Check());
    EXPECT_TRUE(optimal->Optimize());
    EXPECT_FALSE(optimal->HasOriginalValue());

    EXPECT_TRUE(setting->Check());
    EXPECT_FALSE(setting->Optimize()) << "the probe still prints the other text";
    EXPECT_TRUE(Exists(optimized));
    EXPECT_TRUE(setting->HasOriginalValue());
    std::unique_ptr<SimpleXMLElement> kept = store.Load();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::wstring(ReadValueElement(kept->FindChild(L"cmd_not_found")).GetString()), kCommandOptimizedMarker);

    // Another process takes the mark from the store and runs the reset once.
    SettingDefinitions fresh = planted.Read();
    CInternetSetting* again = PlantedSettings::Find(fresh, L"cmd_not_found");
    again->SetJournal(&store);
    again->LoadOriginal(kept->FindChild(L"cmd_not_found"));
    EXPECT_TRUE(again->HasOriginalValue());
    EXPECT_TRUE(again->Reset()) << "not optimal afterwards";
    EXPECT_TRUE(Exists(reset));
    EXPECT_FALSE(again->HasOriginalValue());
    kept = store.Load();
    EXPECT_TRUE(kept == nullptr || kept->FindChild(L"cmd_not_found") == nullptr);

    DeleteFileW(reset.c_str());
    EXPECT_FALSE(again->Reset());
    EXPECT_FALSE(Exists(reset)) << "the mark is gone with the reset";
}
