/*
 * Starts the engine on a sandbox folder and follows its state through one life cycle and into the
 * next. Init loads the lists and settings and opens the log; DeInit writes changed lists and the
 * run times back. The tests read the log and settings files to see which path was taken. A second
 * engine on the same folder then proves that the data survived.
 */
#include "modules/regscrub/engine/RegCleanerEngine.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using regscrub::ListRecord;
using regscrub::RegCleanerEngine;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{

RegCleanerEngine::Options SandboxOptions(const SandboxFolder& folder)
{
    RegCleanerEngine::Options options;
    options.userContentPath = folder.Path();
    // The process id keeps the lockout name apart from that of another test process running at the
    // same time.
    options.lockoutName = L"Local\\AltivoTest Engine Lockout " + std::to_wstring(GetCurrentProcessId());
    options.logLevel = 12;
    return options;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(RegCleanerEngine, InitSetsUpFoldersListsAndLogAndDeInitWritesThemBack)
{
    SandboxFolder folder;
    folder.CreateFolder(L"RegCleanerDll");
    folder.Create(L"RegCleanerDll\\IgnoreList.slw2", ReadGoldenFile(L"regscrub\\ignorelist_two.slw2"));
    folder.Create(L"RegCleanerDll\\BlackList.cfg", ReadGoldenFile(L"regscrub\\blacklist_fixture.cfg"));
    // A store in the older format is placed beside the current one; Init is expected to delete it
    // and load only the newer file.
    folder.Create(L"RegCleanerDll\\IgnoreList.slw1", "old store");
    {
        RegCleanerEngine engine;
        ASSERT_TRUE(engine.Init(SandboxOptions(folder)));
        EXPECT_EQ(engine.EngineFolder(), folder.Path() + L"RegCleanerDll");
        EXPECT_TRUE(Exists(engine.BackupsFolder()));
        EXPECT_FALSE(Exists(engine.EngineFolder() + L"\\IgnoreList.slw1"));
        EXPECT_EQ(engine.IgnoreList().GetEntryCount(), 2);
        EXPECT_EQ(engine.BlackList().GetEntryCount(), 10);
        // No white list file was created. Init still succeeds with an empty list, and the log
        // records the failed load.
        EXPECT_EQ(engine.WhiteList().GetEntryCount(), 0);
        const std::string log = ReadWholeFile(engine.LogFile());
        EXPECT_NE(log.find("IgnoreList loaded, 2 Items"), std::string::npos) << log;
        EXPECT_NE(log.find("BlackList loaded, 10 Items"), std::string::npos) << log;
        EXPECT_NE(log.find("WhiteList ERROR, File: "), std::string::npos) << log;

        // One added entry gives the "1 Changes - 3 Items" in the log below. The second engine
        // changes nothing, so its log says "Keep" instead of "Save".
        engine.IgnoreList().Add(L"HKEY_CURRENT_USER\\Software\\Third", ListRecord{1, 1, 1, 1});
        engine.slowExecuteTime = 1234;
        engine.fastExecuteTime = 56;
        EXPECT_TRUE(engine.DeInit());
        EXPECT_NE(ReadWholeFile(engine.LogFile()).find("Save IgnoreList: 1 Changes - 3 Items"), std::string::npos);
        const std::string settings = ReadWholeFile(engine.SettingsFile());
        EXPECT_NE(settings.find("SlowExecuteTime=1234"), std::string::npos) << settings;
    }
    RegCleanerEngine again;
    ASSERT_TRUE(again.Init(SandboxOptions(folder)));
    EXPECT_EQ(again.IgnoreList().GetEntryCount(), 3);
    EXPECT_EQ(again.slowExecuteTime, 1234);
    EXPECT_EQ(again.fastExecuteTime, 56);
    EXPECT_TRUE(again.DeInit());
    EXPECT_NE(ReadWholeFile(again.LogFile()).find("Keep IgnoreList: 3 Items"), std::string::npos);
}

TEST(RegCleanerEngine, MissingUserContentFolderFailsInitCleanly)
{
    SandboxFolder folder;
    RegCleanerEngine::Options options = SandboxOptions(folder);
    // Init must fail on a missing base folder without creating it, and DeInit must still return
    // true after such a failed start.
    options.userContentPath = folder.Path() + L"not there";
    RegCleanerEngine engine;
    EXPECT_FALSE(engine.Init(options));
    EXPECT_FALSE(engine.IsAvailable());
    EXPECT_FALSE(Exists(options.userContentPath));
    EXPECT_TRUE(engine.DeInit());
}
