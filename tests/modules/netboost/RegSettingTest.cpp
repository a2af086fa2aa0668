// Registry settings on two sandboxes (HKCU and HKLM) with decoys beside them:
// check, optimise and reset for every case, the previous value on disk before
// the first write, and after a reset by a fresh load every value (decoys too)
// byte for byte as at the start.
#include "modules/netboost/engine/RegSetting.h"
#include "modules/netboost/engine/PreviousValueStore.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace netboost;
using NetboostTest::DumpValues;
using NetboostTest::PlantedSettings;
using NetboostTest::RegistryDump;

namespace
{
// The store, and a look at the machine the moment a setting has recorded.
class WatchedStore : public IPreviousValueJournal
{
  public:
    // Only a reference to the store is kept, so the store must outlive this object.
    WatchedStore(PreviousValueStore& store, std::function<void(const CInternetSetting&)> watch)
        : m_store(store), m_watch(std::move(watch))
    {
    }
    // The watch runs after the store has recorded and before the setting hears the result. In that
    // gap the previous value must be on disk and the registry still unchanged.
    bool Record(const CInternetSetting& setting) override
    {
        const bool recorded = m_store.Record(setting);
        m_watch(setting);
        return recorded;
    }

  private:
    PreviousValueStore& m_store;
    std::function<void(const CInternetSetting&)> m_watch;
};

// Plants one value for each state a check can meet, except the absent ones: Missing and the key
// Created\Below are left out on purpose.
void PlantValues(const PlantedSettings& planted)
{
    const DWORD three = 3, sentinel = kDwordSentinel, allOnes = 0xFFFFFFFF;
    planted.user.SetString(L"Tcp", L"Equal", L"on");
    planted.machine.SetValue(L"Tcp", L"Differs", REG_DWORD, &three, sizeof three);
    // The two sentinel values are what the module itself uses as marks, so a setting that finds
    // one reads as kUnusable and is left alone.
    planted.user.SetValue(L"Tcp", L"SentinelDword", REG_DWORD, &sentinel, sizeof sentinel);
    planted.user.SetString(L"Tcp", L"SentinelText", L"#EMTPY#");
    planted.machine.SetString(L"Tcp", L"Expand", L"%TEMP%\\slow", REG_EXPAND_SZ);
    // All bits set reads as -1, since the DWORD is shown as a signed number.
    planted.user.SetValue(L"Tcp", L"MinusOne", REG_DWORD, &allOnes, sizeof allOnes);
    // Decoys beside them, in both hives.
    const wchar_t noTerminator[] = {L'a', L'b'};
    const BYTE binary[] = {0, 1, 2, 0xFF};
    for (const auto* sandbox : {&planted.user, &planted.machine})
    {
        sandbox->SetString(L"Tcp", L"DecoyExpand", L"%SystemRoot%\\x", REG_EXPAND_SZ);
        // Stores 4 bytes, two characters without a terminator. A reset that rewrote this value as
        // a normal string would make it 6 bytes, and the dump would differ.
        sandbox->SetValue(L"Tcp", L"DecoyNoTerminator", REG_SZ, noTerminator, sizeof noTerminator);
        sandbox->SetValue(L"Tcp", L"DecoyBinary", REG_BINARY, binary, sizeof binary);
    }
}

RegistryDump DumpBoth(const PlantedSettings& planted)
{
    RegistryDump dump = DumpValues(planted.user);
    // Both sandboxes hold the same decoys under the same names. The prefix keeps them apart:
    // \Tcp|DecoyBinary for the user, HKLM\Tcp|DecoyBinary for the machine.
    for (auto& [name, value] : DumpValues(planted.machine))
        dump[L"HKLM" + name] = value;
    return dump;
}
} // namespace

TEST(NetboostRegistrySettings, CheckOptimizeAndResetLeaveEveryValueAsItWas)
{
    PlantedSettings planted;
    PlantValues(planted);
    const RegistryDump start = DumpBoth(planted);
    PreviousValueStore store(planted.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str());

    int recorded = 0;
    RegistryDump beforeWrite;
    // Tells the watch which setting is being optimised; records made for another setting are
    // ignored.
    CInternetSetting* optimizing = nullptr;
    WatchedStore watched(store, [&](const CInternetSetting& setting) {
        if (&setting != optimizing)
            return;
        ++recorded;
        const std::string onDisk =
            TestSupport::ReadWholeFile(planted.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat"));
        // The store names each entry after the setting's id, so the opening tag is enough to show
        // that the entry has been written.
        EXPECT_NE(onDisk.find("<" + Ascii(setting.GetId().GetString()) + ">"), std::string::npos)
            << "the previous value is on disk when the setting is about to write";
        EXPECT_TRUE(DumpBoth(planted) == beforeWrite) << "nothing was written before it was recorded";
    });

    struct Case
    {
        const wchar_t* id;
        bool notOptimal;
        int status;
        const wchar_t* current; // after the check
        bool changes;           // optimise writes
    };
    // An absent value is not optimal and gets written. A sentinel counts as neither right nor
    // wrong: the check returns false and nothing is written. Texts are compared as stored, so
    // %TEMP% stays unexpanded.
    const Case cases[] = {
        {L"reg_missing", true, kAbsent, L"", true},
        {L"reg_missing_key", true, kAbsent, L"", true},
        {L"reg_equal", false, kRead, L"on", false},
        {L"reg_differs", true, kRead, L"3", true},
        {L"reg_sentinel_dword", false, kUnusable, L"", false},
        {L"reg_sentinel_text", false, kUnusable, L"", false},
        {L"reg_expand", true, kRead, L"%TEMP%\\slow", true},
        {L"reg_minus_one", true, kRead, L"-1", true},
    };
    SettingDefinitions definitions = planted.Read();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id);
        CInternetSetting* setting = PlantedSettings::Find(definitions, c.id);
        ASSERT_NE(setting, nullptr);
        setting->SetJournal(&watched);
        EXPECT_EQ(setting->Check(), c.notOptimal);
        EXPECT_EQ(setting->GetReadStatus(), c.status);
        KvString current;
        setting->ReadCurrentValue(current, false);
        EXPECT_EQ(std::wstring(current.GetString()), c.current);

        optimizing = setting;
        // Taken anew for each setting, because the settings before it have already changed the
        // registry.
        beforeWrite = DumpBoth(planted);
        const int recordedBefore = recorded;
        EXPECT_EQ(setting->Optimize(), c.changes);
        EXPECT_EQ(recorded - recordedBefore, c.changes ? 1 : 0);
        EXPECT_EQ(setting->HasOriginalValue(), c.notOptimal);
        // Absence is a previous value too: reg_missing has something to save, so that a reset can
        // remove the value again. For reg_equal there is nothing to save.
        EXPECT_EQ(setting->SaveOriginal() != nullptr, c.changes)
            << "a previous value equal to the optimal one is not kept";
        if (c.changes)
        {
            EXPECT_FALSE(setting->Check()) << "optimal after the optimise";
        }
    }
    // Without this check the comparison at the end would also pass if no setting had written
    // anything.
    EXPECT_FALSE(DumpBoth(planted) == start);
    EXPECT_TRUE(planted.user.KeyExists(L"Created\\Below")) << "a missing key is created";
    const NetboostTest::RawValue optimized = NetboostTest::ReadRaw(planted.machine, L"Tcp", L"Expand");
    // The optimise turns REG_EXPAND_SZ into REG_SZ. The reset therefore has to bring back the type
    // as well as the text, and the dumps compare both.
    EXPECT_EQ(optimized.type, static_cast<DWORD>(REG_SZ));

    // Another process (a fresh load) puts everything back from the store.
    SettingDefinitions fresh = planted.Read();
    // The settings read anew know nothing of the first run, so whatever they put back can come
    // only from the file.
    const std::unique_ptr<SimpleXMLElement> kept = store.Load();
    ASSERT_NE(kept, nullptr);
    for (const Case& c : cases)
    {
        CInternetSetting* setting = PlantedSettings::Find(fresh, c.id);
        setting->SetJournal(&store);
        // Settings that were not changed have no entry, so FindChild gives null for them and their
        // Reset returns false.
        setting->LoadOriginal(kept->FindChild(c.id));
        EXPECT_EQ(setting->Reset(), c.changes) << c.id;
    }
    EXPECT_TRUE(DumpBoth(planted) == start) << "every value, decoys too, byte for byte as at the start";
    const std::unique_ptr<SimpleXMLElement> after = store.Load();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->FindChild(L"reg_missing"), nullptr)
        << "a value the module created and removed again leaves no entry";
    // The entry of a value that existed before stays in the store after its reset, unlike that of
    // a value that was created.
    EXPECT_NE(after->FindChild(L"reg_differs"), nullptr);
}

TEST(NetboostRegistrySettings, NothingChangesWhenThePreviousValueCannotBeKept)
{
    PlantedSettings planted;
    PlantValues(planted);
    const RegistryDump start = DumpBoth(planted);
    // A store without a path cannot record. Optimize must then stop before its write, since the
    // change could not be undone.
    PreviousValueStore nowhere{KvString()};
    SettingDefinitions definitions = planted.Read();
    // One value that exists and one that is absent: both ways of writing, replacing and creating,
    // have to be refused.
    for (const wchar_t* id : {L"reg_differs", L"reg_missing"})
    {
        CInternetSetting* setting = PlantedSettings::Find(definitions, id);
        setting->SetJournal(&nowhere);
        EXPECT_TRUE(setting->Check());
        EXPECT_FALSE(setting->Optimize()) << id;
    }
    EXPECT_TRUE(DumpBoth(planted) == start);
}

TEST(NetboostRegistrySettings, ResetWithoutAPreviousValueWritesNothing)
{
    PlantedSettings planted;
    PlantValues(planted);
    const RegistryDump start = DumpBoth(planted);
    SettingDefinitions definitions = planted.Read();
    // Neither Check nor LoadOriginal has run on these settings, so they hold no previous value.
    // Reset must return false even for reg_expand, whose current value is not the optimal one.
    for (const wchar_t* id : {L"reg_equal", L"reg_sentinel_text", L"reg_expand"})
        EXPECT_FALSE(PlantedSettings::Find(definitions, id)->Reset()) << id;
    EXPECT_TRUE(DumpBoth(planted) == start);
}
