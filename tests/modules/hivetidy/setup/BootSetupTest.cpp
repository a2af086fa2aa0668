// Arming the boot-time compaction in sandbox folders and a sandbox Session
// Manager key: everything in place, or, after a failure at any step, the
// folders, BootExecute and the job list exactly as before.
#include "modules/hivetidy/setup/BootSetup.h"

#include "modules/hivetidy/setup/BootSetupRules.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace hivetidy;
using TestSupport::ReadWholeFile;

namespace
{
// Runs PrepareBootCompaction as a whole against a small model of a computer: real files in sandbox
// folders, a real registry value, and a set of names as the job list. Machine builds a state in
// which everything succeeds, and its seams answer from its own fields, so a test causes a failure
// by changing one field or file. One test checks the finished set-up. The other takes a snapshot
// of folders and BootExecute, lets one step fail, and expects the same snapshot afterwards.
constexpr wchar_t kSession[] = L"2026-12-15 17-45-00";

// Maps each file name to its bytes, so that comparing two maps shows added, missing and changed
// files at once. Subfolders are left out, and a folder that cannot be listed gives an empty map.
std::map<std::wstring, std::string> Contents(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[found.cFileName] = ReadWholeFile(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// The seams capture this, so a Machine has to stay where it was built: a copy's seams would still
// work on the first object's fields.
struct Machine
{
    TestSupport::SandboxFolder root;
    TestSupport::RegistrySandbox registry{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
    BootSetupPlan plan;
    std::set<std::wstring> jobs;
    // Holds bare file names without a folder, as the trust seam compares only the part after the
    // last backslash.
    std::set<std::wstring> untrusted;
    bool taskFails = false;
    bool keepFails = false;
    std::wstring kept;
    regtools::MyLogfile log;
    BootSetupSeams seams;

    Machine()
    {
        plan.moduleFolder = root.CreateFolder(L"module");
        plan.dataFolder = root.CreateFolder(L"data");
        plan.systemFolder = root.CreateFolder(L"system32");
        plan.windowsFolder = root.CreateFolder(L"windows");
        root.Create(L"module\\BootcompactWin7_64.exe", "MZ new image");
        root.Create(L"module\\VorEvurezTask.exe", "MZ follow-up");
        // An older image already occupies the target name, so success has to replace it and a
        // later failure has to bring back its bytes.
        root.Create(L"system32\\Bootcompact.exe", "MZ older image");
        root.Create(L"system32\\autochk.exe", "MZ decoy");
        root.Create(L"windows\\notepad.exe", "MZ decoy");
        plan.variant = L"BootcompactWin7_64.exe";
        plan.taskName = L"Altivo registry compaction";
        plan.config.sessionId = kSession;
        plan.config.hostRegKey = HostRegKey(L"Altivo");
        plan.config.hives = {{L"\\REGISTRY\\MACHINE\\SOFTWARE", L"\\Device\\HarddiskVolume1\\config\\SOFTWARE", 8192}};
        plan.bootExecute = {HKEY_CURRENT_USER, registry.Below(L"Session Manager")};
        SetBootExecute(JoinMultiString({L"autocheck autochk *"}));
        (void)log.Open(root.Path(L"engine.log").c_str(), 4096, 0, regtools::MyLogfile::kTraceLogSizeLimit);

        seams.trusted = [this](const std::wstring& path, HANDLE file) {
            return file != INVALID_HANDLE_VALUE && !untrusted.count(path.substr(path.find_last_of(L'\\') + 1));
        };
        // The job is refused while its program is not on disk, so the set-up has to copy the
        // program first and only then create the job.
        seams.createTask = [this](const std::wstring& program, const std::wstring& name) {
            if (taskFails || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
                return 0;
            jobs.insert(name);
            return 1;
        };
        // True only when the job was really there, so deleting an unknown name counts as a
        // failure.
        seams.deleteTask = [this](const std::wstring& name) { return jobs.erase(name) == 1; };
        // The list is recorded even when the answer is no; keepFails changes only what the set-up
        // is told.
        seams.keepPrevious = [this](const std::wstring& previous) {
            kept = previous;
            return !keepFails;
        };
    }
    void SetBootExecute(const std::wstring& list) const
    {
        registry.SetValue(L"Session Manager", L"BootExecute", REG_MULTI_SZ, list.data(),
                          static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    // A failed read gives a fixed text, so such a state can still be compared before and after.
    std::wstring BootExecute() const
    {
        std::wstring stored;
        return ReadBootExecute(plan.bootExecute, stored) == ERROR_SUCCESS ? stored : L"(unreadable)";
    }
    // The snapshot covers the three folders the set-up writes to. The module folder is only its
    // source, and the log lies in the root, where its growth does not disturb the comparison.
    std::map<std::wstring, std::map<std::wstring, std::string>> Folders() const
    {
        return {{L"system32", Contents(plan.systemFolder)},
                {L"windows", Contents(plan.windowsFolder)},
                {L"data", Contents(plan.dataFolder)}};
    }
};
} // namespace

TEST(BootSetup, EverythingIsInPlaceAndTheReplacedListAndImageAreKeptFirst)
{
    Machine machine;
    // The full set-up returns 3, while each failure below returns 0.
    ASSERT_EQ(PrepareBootCompaction(machine.plan, machine.seams, machine.log), 3);
    const std::wstring config = std::wstring(L"Bootcompact ") + kSession + L".cfg";
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"system32\\Bootcompact.exe")), "MZ new image");
    EXPECT_EQ(ReadWholeFile(machine.root.Path(L"windows\\VorEvurezTask.exe")), "MZ follow-up");
    const std::string written = ReadWholeFile(machine.plan.systemFolder + L"\\" + config);
    EXPECT_FALSE(written.empty());
    // The configuration file is stored twice, in the system folder for the boot and in the data
    // folder, with the same bytes.
    EXPECT_EQ(ReadWholeFile(machine.plan.dataFolder + L"\\" + config), written);
    wchar_t mode[32] = {};
    GetPrivateProfileStringW(L"Session", L"Mode", L"", mode, 32, (machine.plan.systemFolder + L"\\" + config).c_str());
    EXPECT_STREQ(mode, L"RegCompact");
    EXPECT_EQ(machine.jobs, std::set<std::wstring>{L"Altivo registry compaction"});
    // The list handed over for keeping is the old one, without the new entry.
    EXPECT_EQ(machine.kept, JoinMultiString({L"autocheck autochk *"}));
    EXPECT_EQ(machine.BootExecute(), JoinMultiString({L"autocheck autochk *", BootExecuteEntry(kSession)}));
    const auto folders = machine.Folders();
    EXPECT_EQ(folders.at(L"system32").size(), 3u) << "image, file and the decoy; the older image is not left aside";
    EXPECT_EQ(folders.at(L"system32").at(L"autochk.exe"), "MZ decoy");
    EXPECT_EQ(folders.at(L"windows").at(L"notepad.exe"), "MZ decoy");
}

TEST(BootSetup, AFailureAtAnyStepLeavesWindowsAsItStarts)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing and get the machine
        // as their argument.
        void (*inject)(Machine&);
    };
    // The cases reach different depths: a missing image fails with nothing to undo, while a list
    // that is not kept or has two earlier entries fails at the BootExecute edit, where files and
    // the job may already be in place and have to go again.
    const Case cases[] = {
        {"no image fits", [](Machine& m) { m.plan.variant.clear(); }},
        {"image missing", [](Machine& m) { m.plan.variant = L"BootcompactXP_32.exe"; }},
        {"image not trusted", [](Machine& m) { m.untrusted.insert(L"BootcompactWin7_64.exe"); }},
        {"configuration file already there",
         [](Machine& m) { m.root.Create(L"system32\\Bootcompact 2026-12-15 17-45-00.cfg", "earlier"); }},
        {"data folder gone", [](Machine& m) { m.plan.dataFolder += L"\\missing"; }},
        {"follow-up program not trusted", [](Machine& m) { m.untrusted.insert(L"VorEvurezTask.exe"); }},
        {"job refused", [](Machine& m) { m.taskFails = true; }},
        {"old list not kept", [](Machine& m) { m.keepFails = true; }},
        {"two earlier entries",
         [](Machine& m) {
             m.SetBootExecute(
                 JoinMultiString({L"Bootcompact.exe a.cfg", L"autocheck autochk *", L"Bootcompact.exe b.cfg"}));
         }},
        {"BootExecute of the wrong type",
         [](Machine& m) {
             const std::wstring text = L"autocheck autochk *";
             m.registry.SetValue(L"Session Manager", L"BootExecute", REG_SZ, text.c_str(),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
         }},
    };
    for (const Case& c : cases)
    {
        Machine machine;
        // The fault goes in before the snapshot, so what it creates belongs to the starting state:
        // the "earlier" configuration file, for instance, must survive the roll-back with its own
        // bytes.
        c.inject(machine);
        const auto folders = machine.Folders();
        const std::wstring bootExecute = machine.BootExecute();
        EXPECT_EQ(PrepareBootCompaction(machine.plan, machine.seams, machine.log), 0) << c.what;
        // Equal maps mean that the older Bootcompact.exe is back with its bytes, and that no
        // copied program or configuration file remains.
        EXPECT_EQ(machine.Folders(), folders) << c.what;
        EXPECT_EQ(machine.BootExecute(), bootExecute) << c.what;
        // The machine starts without jobs, so a job created before the failing step must have been
        // deleted again.
        EXPECT_TRUE(machine.jobs.empty()) << c.what;
    }
}
