// The vidararid options file: the choice each module's values select, and
// the file after a save, which reads it again so what the outside host wrote
// meanwhile stays.
#include "cockpit/options/OptionsDocument.h"
#include "modules/outside/vidazuzevudiruv/HostSettings.h"
#include "platform/Handles.h"
#include "tests/cockpit/OptionsFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace cockpit;

namespace
{
using CockpitTest::kSettings;

std::string ReadAll(const std::wstring& path)
{
    return TestSupport::ReadWholeFile(path);
}

class OptionsDocumentTest : public ::testing::Test
{
  protected:
    TestSupport::SandboxFolder sandbox;
    std::wstring path = sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml", kSettings);
};
} // namespace

TEST_F(OptionsDocumentTest, TheValuesSelectAChoice)
{
    SimpleXMLElement document;
    ASSERT_TRUE(document.LoadFromFile(path.c_str()));
    SimpleXMLElement* settings = document.FindChild(L"settings");
    ASSERT_NE(settings, nullptr);
    const struct
    {
        const wchar_t* module;
        int selection;
        bool automatic;
    } cases[] = {
        {L"Regscrub", kOptionEnabled, true},
        {L"Junksweep", kOptionDisabled, false},
        {L"Webscrub", kOptionAutomatic, true},
        // Solving by itself without the choice offered: watching, not a missing third item.
        {L"Netwatch", kOptionEnabled, false},
        // Nothing stored: watching.
        {L"Softrefresh", kOptionEnabled, false},
        {L"Drivefresh", kOptionDisabled, false},
    };
    for (const auto& c : cases)
    {
        SimpleXMLElement* module = settings->FindChild(c.module);
        ASSERT_NE(module, nullptr) << c.module;
        EXPECT_EQ(OptionsSelection(*module), c.selection) << c.module;
        EXPECT_EQ(OffersAutomaticSolve(*module), c.automatic) << c.module;
    }
    EXPECT_FALSE(ApplyOptionsChoice(*settings->FindChild(L"Regscrub"), 3));
    EXPECT_FALSE(ApplyOptionsChoice(*settings->FindChild(L"Regscrub"), -1));
}

TEST_F(OptionsDocumentTest, EachChoiceIsWrittenOnSave)
{
    for (const int index : {kOptionDisabled, kOptionEnabled, kOptionAutomatic})
    {
        sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml", kSettings);
        OptionsEdits edits;
        edits.Choose(L"Regscrub", index);
        ASSERT_TRUE(SaveOptionsFile(path, edits));
        EXPECT_TRUE(MatchesGolden(L"cockpit\\settings-choice-" + std::to_wstring(index) + L".xml", ReadAll(path)));
    }
}

TEST_F(OptionsDocumentTest, TheResetRemovesEveryModulesEvents)
{
    OptionsEdits edits;
    edits.reset = true;
    ASSERT_TRUE(SaveOptionsFile(path, edits));
    EXPECT_TRUE(MatchesGolden(L"cockpit\\settings-reset.xml", ReadAll(path)));
}

TEST_F(OptionsDocumentTest, WhatTheHostWroteMeanwhileStays)
{
    // The user chose while the page was open; the host then changed another module and added an event.
    OptionsEdits edits;
    edits.Choose(L"Junksweep", kOptionAutomatic);
    edits.Choose(L"Junksweep", kOptionEnabled);
    std::string changed = kSettings;
    changed.replace(changed.find("<disable>1</disable>\n      <Events><Event id=\"3\">"), 20, "<disable>0</disable>");
    changed.replace(changed.find("<autosolve>1</autosolve>\n    </Webscrub>"), 24,
                    "<autosolve>1</autosolve>\n      <Events><Event id=\"4\">new</Event></Events>");
    sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml", changed);
    ASSERT_TRUE(SaveOptionsFile(path, edits));
    EXPECT_TRUE(MatchesGolden(L"cockpit\\settings-outside-change.xml", ReadAll(path)));
}

// The tray's host writes the file under the writers' lock: a save that comes
// while it does waits for it and applies the user's choice to what it wrote.
TEST_F(OptionsDocumentTest, ASaveDuringTheHostsWriteWaitsForItAndBothChangesStay)
{
    vidazuzevudiruv::HostSettings host(path);
    const UniqueHandle reached(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool saved = false;
    std::thread page;
    ASSERT_TRUE(host.Update([&](SimpleXMLElement&, SimpleXMLElement& settings) {
        // The host has read the file and not written it yet: the options page closes now.
        page = std::thread([&] {
            OptionsEdits edits;
            edits.Choose(L"Regscrub", kOptionDisabled);
            saved = SaveOptionsFile(path, edits, [&] { SetEvent(reached.Get()); });
            SetEvent(reached.Get());
        });
        EXPECT_EQ(WaitForSingleObject(reached.Get(), TestSupport::kHangGuardMs), WAIT_OBJECT_0);
        settings.FindChild(L"Webscrub")->AddChild(L"Events", L"")->AddChild(L"Event", L"new");
        return true;
    }));
    page.join();
    EXPECT_TRUE(saved);
    SimpleXMLElement document;
    ASSERT_TRUE(document.LoadFromFile(path.c_str())) << ReadAll(path);
    SimpleXMLElement* settings = document.FindChild(L"settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(OptionsSelection(*settings->FindChild(L"Regscrub")), kOptionDisabled) << "the user's choice stays";
    EXPECT_NE(settings->FindChild(L"Webscrub")->FindChild(L"Events"), nullptr) << "the host's event stays";
}

// A file holds no value beside children: a flag a damaged file gave children,
// in the first of two modules of one name, takes the choice all the same, and
// the page and the host read it back after the save.
TEST_F(OptionsDocumentTest, AChoiceSavedIntoADamagedFileReadsBack)
{
    const std::string second = "<A><automodepossible>1</automodepossible><disable>0</disable></A>";
    const std::string damaged[] = {
        "<A><automodepossible>1</automodepossible><disable><x>1</x></disable><autosolve>0</autosolve></A>" + second,
        "<A><automodepossible>1</automodepossible><disable>1</disable><autosolve><y>0</y></autosolve></A>" + second,
    };
    for (const std::string& modules : damaged)
    {
        for (const int index : {kOptionDisabled, kOptionEnabled, kOptionAutomatic})
        {
            SCOPED_TRACE(modules + " choice " + std::to_string(index));
            sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VidaZuzevUdiruv><settings>" + modules +
                               "</settings></VidaZuzevUdiruv>\n");
            OptionsEdits edits;
            edits.Choose(L"A", index);
            const std::string before = ReadAll(path);
            const bool saved = SaveOptionsFile(path, edits);
            if (!saved)
            {
                EXPECT_EQ(before, ReadAll(path)) << "a save that reports its failure leaves the file as it was";
                continue;
            }
            SimpleXMLElement document;
            ASSERT_TRUE(document.LoadFromFile(path.c_str())) << ReadAll(path);
            SimpleXMLElement* module = document.FindChild(L"settings")->FindChild(L"A");
            ASSERT_NE(module, nullptr) << ReadAll(path);
            EXPECT_EQ(OptionsSelection(*module), index) << ReadAll(path);
            const vidazuzevudiruv::TaskChoice host = vidazuzevudiruv::HostSettings(path).Choice(L"A");
            EXPECT_EQ(host.disable, index == kOptionDisabled);
            EXPECT_EQ(host.autosolve, index == kOptionAutomatic);
        }
        // The host's own writer of the flags, the profile the wizard sets, reads back as well.
        sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VidaZuzevUdiruv><settings>" + modules +
                           "</settings></VidaZuzevUdiruv>\n");
        vidazuzevudiruv::HostSettings host(path);
        ASSERT_TRUE(host.SetProfile(vidazuzevudiruv::kProfileOff));
        EXPECT_TRUE(host.Choice(L"A").disable) << modules;
    }
}

TEST_F(OptionsDocumentTest, NothingIsWrittenWithoutAFileOrModules)
{
    OptionsEdits edits;
    edits.reset = true;
    EXPECT_FALSE(SaveOptionsFile(sandbox.Path(L"missing.xml"), edits));
    EXPECT_EQ(GetFileAttributesW(sandbox.Path(L"missing.xml").c_str()), INVALID_FILE_ATTRIBUTES);

    const std::string empty = "<?xml version=\"1.0\"?>\n<VidaZuzevUdiruv><settings/></VidaZuzevUdiruv>\n";
    const std::wstring emptyPath = sandbox.Create(L"empty.xml", empty);
    EXPECT_FALSE(SaveOptionsFile(emptyPath, edits));
    EXPECT_EQ(ReadAll(emptyPath), empty);

    const std::string broken = "<VidaZuzevUdiruv><settings><Regscrub>";
    const std::wstring brokenPath = sandbox.Create(L"broken.xml", broken);
    EXPECT_FALSE(SaveOptionsFile(brokenPath, edits));
    EXPECT_EQ(ReadAll(brokenPath), broken);
}

// A last close tag that is malformed made the declaration line the document
// and wrote it back as an element no reader takes: the file is left as it was.
TEST_F(OptionsDocumentTest, AMalformedFileIsNeverWrittenOver)
{
    const TestSupport::TraceLogWatch log;
    const std::string end = "</VidaZuzevUdiruv>";
    for (const char* malformed : {"</>", "<>", "</ >", "</?xml>"})
    {
        std::string broken = kSettings;
        broken.replace(broken.rfind(end), end.size(), malformed);
        sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml", broken);
        OptionsEdits edits;
        edits.Choose(L"Regscrub", kOptionDisabled);
        edits.reset = true;
        EXPECT_FALSE(SaveOptionsFile(path, edits)) << malformed;
        EXPECT_EQ(ReadAll(path), broken) << malformed;
    }
    EXPECT_TRUE(log.Contains(L"holds no module settings: the options are not written"));
}

// The tray writes the options elevated, below the shared data folder where
// anyone may make a folder first: with a link at the settings folder, or at the
// user content folder above it, nothing is written and the file behind it stays.
TEST(OptionsLinks, ALinkFromTheUserContentFolderDownIsNeverWrittenThrough)
{
    const std::wstring tree = TestSupport::ProgramFolder() + L"cockpit-links\\";
    const TestSupport::TraceLogWatch log;
    const struct
    {
        const wchar_t* content;
        const wchar_t* behind;
    } cases[] = {
        {L"content", L"other\\"},
        {L"linkedcontent", L"otherroot\\VidaZuzevUdiruvCheckModule\\"},
    };
    for (const auto& c : cases)
    {
        const std::string before = ReadAll(tree + c.behind + L"settings.xml");
        ASSERT_FALSE(before.empty()) << "the tree is planted";
        OptionsEdits edits;
        edits.Choose(L"Regscrub", kOptionDisabled);
        edits.reset = true;
        EXPECT_FALSE(SaveOptionsFile(tree + c.content + L"\\VidaZuzevUdiruvCheckModule\\settings.xml", edits))
            << c.content;
        EXPECT_EQ(ReadAll(tree + c.behind + L"settings.xml"), before) << c.content;
        EXPECT_EQ(TestSupport::EntriesOf(tree + c.behind).size(), 1u) << c.content;
    }
    EXPECT_TRUE(log.Contains(L"lies behind a link: the options are not written"));
}
