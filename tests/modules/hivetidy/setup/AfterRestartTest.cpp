// Tidying after the restart, in sandbox folders standing in for the data,
// system and Windows folders, with decoys beside every file it touches.
#include "modules/hivetidy/setup/AfterRestart.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hivetidy;
using TestSupport::ReadWholeFile;

namespace
{
struct Machine
{
    TestSupport::SandboxFolder root;
    AfterRestartPlaces places;
    std::wstring logPath;
    regtools::MyLogfile log;

    Machine()
    {
        places.dataFolder = root.CreateFolder(L"data");
        places.systemFolder = root.CreateFolder(L"system32");
        places.windowsFolder = root.CreateFolder(L"windows");
        // The log lies directly in the root, outside the three folders, so it never mixes with the
        // files under test.
        logPath = root.Path(L"engine.log");
        (void)log.Open(logPath.c_str(), 4096, 0, regtools::MyLogfile::kTraceLogSizeLimit);
    }
    bool Exists(const std::wstring& relative) const
    {
        return GetFileAttributesW(root.Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};
} // namespace

// A file belongs to the session when its name carries that session's id, so the .cfg of 2026-12-01
// has to stay although it has the same prefix and ending.
TEST(AfterRestart, TheLastSessionsFilesMoveIntoLogAndNothingElseMoves)
{
    Machine machine;
    machine.root.Create(L"system32\\Bootcompact 2026-12-15 17-45-00.cfg", "status");
    machine.root.Create(L"system32\\Bootcompact 2026-12-15 17-45-00.log", "boot log");
    machine.root.Create(L"system32\\Bootcompact 2026-12-01 08-00-00.cfg", "another session");
    machine.root.Create(L"system32\\config\\SOFTWARE", "hive");
    machine.root.Create(L"data\\Bootcompact 2026-12-15 17-45-00.cfg", "data copy");
    // The target name is already taken, so the move has to replace it; a move that stopped at an
    // existing file would leave "older move" here and return 1 instead of 2.
    machine.root.Create(L"data\\Log\\Bootcompact 2026-12-15 17-45-00.log", "older move");

    EXPECT_EQ(KeepLastSessionFiles(machine.places, L"2026-12-15 17-45-00", machine.log), 2);
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"data\\Log\\Bootcompact 2026-12-15 17-45-00.cfg")), "status");
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"data\\Log\\Bootcompact 2026-12-15 17-45-00.log")), "boot log");
    EXPECT_FALSE(machine.Exists(L"system32\\Bootcompact 2026-12-15 17-45-00.cfg"));
    EXPECT_FALSE(machine.Exists(L"system32\\Bootcompact 2026-12-15 17-45-00.log"));
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"system32\\Bootcompact 2026-12-01 08-00-00.cfg")), "another session");
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"system32\\config\\SOFTWARE")), "hive");
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"data\\Bootcompact 2026-12-15 17-45-00.cfg")), "data copy");

    // An empty id, or one with a slash or backslash, must move nothing, since the id becomes part
    // of a file name and could otherwise lead to another folder.
    for (const wchar_t* session : {L"", L"..\\config\\SOFTWARE", L"x/y"})
        EXPECT_EQ(KeepLastSessionFiles(machine.places, session, machine.log), 0);
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"system32\\config\\SOFTWARE")), "hive");
    EXPECT_EQ(KeepLastSessionFiles(machine.places, L"2026-12-15 17-45-00", machine.log), 0) << "nothing left";
}

// Job and program are handled independently: a refused program stays on disk unrun while its job
// is still deleted, and a program without a job is still run and removed.
TEST(AfterRestart, TheFollowUpJobGoesAndItsProgramRunsOnceOnlyWhenTrusted)
{
    struct Case
    {
        const char* what;
        bool programThere;
        bool trusted;
        bool taskPresent;
        int runs;
        bool programLeft;
        int deletes;
    };
    const Case cases[] = {
        {"trusted program and job", true, true, true, 1, false, 1},
        {"refused program", true, false, true, 0, true, 1},
        {"no job", true, true, false, 1, false, 0},
        {"no program", false, true, true, 0, false, 1},
    };
    for (const Case& c : cases)
    {
        Machine machine;
        if (c.programThere)
            machine.root.Create(L"windows\\VorEvurezTask.exe", "MZ program");
        machine.root.Create(L"windows\\notepad.exe", "MZ decoy");
        std::vector<std::wstring> ran;
        int deletes = 0;
        FollowUpSeams seams;
        seams.taskPresent = [&](const std::wstring& name) { return c.taskPresent && name == L"Job"; };
        seams.deleteTask = [&](const std::wstring&) { return ++deletes > 0; };
        // The answer is yes only with an open file handle, so a check made on the path alone
        // counts as a refusal and fails the cases with runs of 1.
        seams.trusted = [&](const std::wstring&, HANDLE file) { return c.trusted && file != INVALID_HANDLE_VALUE; };
        // Only the command is recorded, so a program gone afterwards was removed by RemoveFollowUp
        // and not by itself.
        seams.run = [&](const std::wstring& path, const std::wstring& parameters) {
            ran.push_back(path + L" " + parameters);
            return true;
        };
        RemoveFollowUp(machine.places, L"Job", seams, machine.log);
        EXPECT_EQ(static_cast<int>(ran.size()), c.runs) << c.what;
        // front() on an empty vector is undefined, and two of the four cases run nothing.
        if (!ran.empty())
        {
            EXPECT_EQ(ran.front(), machine.places.windowsFolder + L"\\VorEvurezTask.exe /Name: \"Job\"") << c.what;
        }
        EXPECT_EQ(machine.Exists(L"windows\\VorEvurezTask.exe"), c.programLeft) << c.what;
        EXPECT_EQ(deletes, c.deletes) << c.what;
        EXPECT_EQ(ReadWholeFile(machine.root.Path(L"windows\\notepad.exe")), "MZ decoy") << c.what;
    }
}
