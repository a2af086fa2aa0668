// Every way a file below the shared data folder is written goes through the
// door: with a link at the shared data folder, at the user content folder, at
// a folder below it or at the file itself, or a hard link at the file, nothing
// is written through it and what lies behind stays byte for byte; a replace
// takes the name of a link for a file of its own. The folders the programs
// make at the top of the data folder let standard users read only.
#include "foundation/files/FolderBelow.h"
#include "foundation/files/IniFileWrite.h"
#include "foundation/paths/FileReplace.h"
#include "platform/DataFolderDoor.h"
#include "platform/FinalPath.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
std::wstring Tree()
{
    return TestSupport::ProgramFolder() + L"door-links\\";
}

// The user content folder the door holds writes to while the object lives.
class UserContentFolder
{
  public:
    explicit UserContentFolder(const std::wstring& folder) { SetUserContentFolderForTests(folder); }
    ~UserContentFolder() { SetUserContentFolderForTests(std::wstring()); }
    UserContentFolder(const UserContentFolder&) = delete;
    UserContentFolder& operator=(const UserContentFolder&) = delete;
};

bool WriteThrough(const UniqueFileHandle& file, const std::string& bytes)
{
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

struct Writer
{
    const char* name;
    const wchar_t* file;
    bool replaces; // a writer that replaces the name takes a link's place for a file of its own
    std::function<bool(const std::wstring& path)> write;
};

const std::vector<Writer>& Writers()
{
    static const std::vector<Writer> writers = {
        {"an append", L"app.log", false, [](const std::wstring& path) { return AppendDataFile(path, "line\r\n"); }},
        {"a log opened for writing", L"app.log", false,
         [](const std::wstring& path) {
             return WriteThrough(OpenDataFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS, HeldChain::kOpen), "line\r\n");
         }},
        {"a file made anew", L"app.log", false,
         [](const std::wstring& path) {
             return WriteThrough(OpenDataFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS, HeldChain::kOpen), "fresh\r\n");
         }},
        {"a replace", L"app.xml", true,
         [](const std::wstring& path) { return ReplaceFileContents(CString(path.c_str()), "<new/>"); }},
        {"an ini value", L"app.ini", true,
         [](const std::wstring& path) {
             IniFileWrite ini(path);
             ini.Set(L"Statistics", L"LastAvgValue", L"41000");
             return ini.Save();
         }},
    };
    return writers;
}
} // namespace

TEST(DataFolderWrites, ALinkAtAnyLevelOrAHardLinkAtTheFileIsNeverWrittenThrough)
{
    const std::wstring victim = Tree() + L"victim\\";
    ASSERT_EQ(TestSupport::ReadWholeFile(victim + L"data\\content\\sub\\app.log"), "victim log\n")
        << "the tree is planted";
    const std::map<std::wstring, std::string> before = TestSupport::TreeBytes(victim);

    // The hard links lead to files of their own beside the trees, made by a Windows process.
    const std::wstring plainSub = Tree() + L"plain\\top\\data\\content\\sub\\";
    const std::wstring hard = Tree() + L"hard\\";
    CreateDirectoryW(hard.c_str(), nullptr);
    std::map<std::wstring, std::string> hardBefore;
    for (const Writer& writer : Writers())
    {
        DeleteFileW((plainSub + writer.file).c_str());
        hardBefore[hard + writer.file] = "hard victim of " + Utf8(writer.file) + "\r\n";
        TestSupport::WriteWholeFile(hard + writer.file, hardBefore[hard + writer.file]);
    }

    const struct
    {
        const char* name;
        const wchar_t* tree;
        bool hardLinks;
        bool refusedAll; // else only writes through the file's own name are refused
    } places[] = {
        {"no link", L"plain", false, false},
        {"a link at the shared data folder", L"at-data", false, true},
        {"a link at the user content folder", L"at-content", false, true},
        {"a link at a folder below it", L"at-sub", false, true},
        {"a link at the file", L"at-file", false, false},
        {"a hard link at the file", L"plain", true, false},
    };
    for (const auto& place : places)
    {
        const std::wstring content = Tree() + place.tree + L"\\top\\data\\content";
        const UserContentFolder held(content);
        const std::wstring sub = content + L"\\sub\\";
        if (place.hardLinks)
            for (const Writer& writer : Writers())
            {
                DeleteFileW((sub + writer.file).c_str());
                ASSERT_TRUE(CreateHardLinkW((sub + writer.file).c_str(), (hard + writer.file).c_str(), nullptr))
                    << "hard links are made by a Windows process (" << GetLastError() << ")";
                const UniqueFileHandle file(CreateFileW((sub + writer.file).c_str(), FILE_READ_ATTRIBUTES,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
                ASSERT_TRUE(file);
                EXPECT_FALSE(HasOneLinkOnly(file.Get())) << "the system counts the second link";
            }
        const bool linkAtFile = place.hardLinks || std::wstring(place.tree) == L"at-file";
        for (const Writer& writer : Writers())
        {
            const bool expected = !place.refusedAll && (!linkAtFile || writer.replaces);
            EXPECT_EQ(writer.write(sub + writer.file), expected) << place.name << ": " << writer.name;
            if (expected && linkAtFile)
            {
                const UniqueFileHandle file(CreateFileW((sub + writer.file).c_str(), FILE_READ_ATTRIBUTES,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
                EXPECT_TRUE(file && HasOneLinkOnly(file.Get())) << place.name << ": " << writer.name;
            }
        }
        FolderBelow folder;
        EXPECT_EQ(folder.Make(content, L"sub\\made"), !place.refusedAll) << place.name << ": a folder made below";
        const bool one = MakeOneFolder(sub + L"one");
        EXPECT_EQ(one || GetLastError() == ERROR_ALREADY_EXISTS, !place.refusedAll)
            << place.name << ": one folder made";
        EXPECT_EQ(TestSupport::TreeBytes(victim), before) << place.name;
        for (const auto& [path, bytes] : hardBefore)
            EXPECT_EQ(TestSupport::ReadWholeFile(path), bytes) << place.name;
    }
    for (const wchar_t* made : {L"made", L"one"})
        EXPECT_EQ(GetFileAttributesW((victim + L"data\\content\\sub\\" + made).c_str()), INVALID_FILE_ATTRIBUTES)
            << "nothing made behind a link";
    EXPECT_EQ(TestSupport::EntriesOf(plainSub).size(), 5u)
        << "app.log, app.ini, app.xml, made and one: no temporary file is left";
}

// A refused write is traced once, however often it is tried.
TEST(DataFolderWrites, ARefusalIsTracedOnce)
{
    // A tree of its own: no other test's refusal of the same place came first.
    const std::wstring content = Tree() + L"traced\\top\\data\\content";
    const UserContentFolder held(content);
    const TestSupport::TraceLogWatch log;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AppendDataFile(content + L"\\sub\\traced-once.log", "line\r\n"));
    EXPECT_EQ(log.OwnLinesWith(content + L"\\sub is a link or no folder of its own"), 1u);
}

// The base of a write below the shared data folder is made only by the program
// that makes its data folder, and the folders at the top of the data folder it
// makes let standard users read but neither make nor replace anything in them.
TEST(DataFolderWrites, TheDataFolderIsMadeOnlyOnPurposeAndOnlyReadByUsers)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring content = sandbox.Path(L"top\\data\\content");
    (void)sandbox.CreateFolder(L"top");
    const UserContentFolder held(content);

    FolderBelow below;
    EXPECT_FALSE(below.Make(content, L"sub")) << "a missing base is not made by a writer below it";
    EXPECT_EQ(GetFileAttributesW(sandbox.Path(L"top\\data").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(below.MakeWithBase(content, L"sub"));
    below.Release();

    for (const std::wstring& folder : {sandbox.Path(L"top\\data"), content})
    {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &dacl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(dacl, nullptr) << "an access list of its own";
        // What the entries grant standard users, whoever else they name (the
        // system's own reckoning of rights is a stub under Wine).
        ACCESS_MASK rights = 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i)
        {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            for (const WELL_KNOWN_SID_TYPE everyUser : {WinBuiltinUsersSid, WinWorldSid, WinAuthenticatedUserSid})
            {
                std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
                DWORD size = static_cast<DWORD>(sid.size());
                if (CreateWellKnownSid(everyUser, nullptr, sid.data(), &size) &&
                    EqualSid(&allowed->SidStart, sid.data()))
                    rights |= allowed->Mask;
            }
        }
        GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        MapGenericMask(&rights, &mapping);
        LPWSTR text = nullptr;
        const std::wstring sddl = ConvertSecurityDescriptorToStringSecurityDescriptorW(
                                      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)
                                      ? text
                                      : L"?";
        LocalFree(text);
        EXPECT_NE(rights & FILE_LIST_DIRECTORY, 0u) << "users may read: " << Utf8(sddl);
        EXPECT_EQ(rights & (FILE_ADD_SUBDIRECTORY | FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC), 0u)
            << "users may neither make nor replace anything: " << Utf8(sddl);
        LocalFree(descriptor);
    }
}

// Between the writer's last check and its rename, another process tries to
// move each folder of the held chain aside (to put a link or another folder in
// its place): none moves, and the file lands in the held folder. A rename that
// fails in that moment (a reader holds the target) leaves the target as it was
// and no temporary file behind.
namespace
{
struct RenameMoment
{
    std::vector<std::wstring> folders; // what the moment tries to move, top down
    std::vector<int> moved;            // per folder: how often it moved
    std::wstring holdTarget;           // a target to hold open without delete sharing, if any
    UniqueFileHandle held;
};
RenameMoment* g_moment = nullptr;

void TryToMoveTheChain(const HeldChain&, const std::wstring&)
{
    for (size_t i = 0; i < g_moment->folders.size(); ++i)
    {
        const std::wstring& folder = g_moment->folders[i];
        if (MoveFileExW(folder.c_str(), (folder + L".away").c_str(), 0))
        {
            ++g_moment->moved[i];
            (void)MoveFileExW((folder + L".away").c_str(), folder.c_str(), 0);
        }
    }
    if (!g_moment->holdTarget.empty() && !g_moment->held)
        g_moment->held.Reset(CreateFileW(g_moment->holdTarget.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
}

// The moment's call set for a scope.
class BeforeRename
{
  public:
    explicit BeforeRename(RenameMoment& moment)
    {
        g_moment = &moment;
        SetBeforeRenameForTests(TryToMoveTheChain);
    }
    ~BeforeRename()
    {
        SetBeforeRenameForTests(nullptr);
        g_moment = nullptr;
    }
    BeforeRename(const BeforeRename&) = delete;
    BeforeRename& operator=(const BeforeRename&) = delete;
};
} // namespace

TEST(DataFolderWrites, NoFolderOfTheChainMovesBeforeTheRenameAndAFailedRenameLeavesNoTemporary)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring content = sandbox.Path(L"top\\data\\content");
    (void)sandbox.CreateFolder(L"top\\data\\content\\sub");
    const UserContentFolder heldContent(content);
    const std::wstring target = content + L"\\sub\\app.xml";
    TestSupport::WriteWholeFile(target, "<old/>");

    RenameMoment moment;
    moment.folders = {sandbox.Path(L"top"), sandbox.Path(L"top\\data"), content, content + L"\\sub"};
    moment.moved.assign(moment.folders.size(), 0);
    {
        const BeforeRename during(moment);
        EXPECT_TRUE(ReplaceFileContents(CString(target.c_str()), "<new/>"));
    }
    EXPECT_EQ(moment.moved, std::vector<int>(moment.folders.size(), 0)) << "a held folder is never moved";
    EXPECT_EQ(TestSupport::ReadWholeFile(target), "<new/>");
    EXPECT_EQ(TestSupport::EntriesOf(content + L"\\sub\\"), std::vector<std::wstring>{L"app.xml"});

    moment.holdTarget = target;
    {
        const BeforeRename during(moment);
        EXPECT_FALSE(ReplaceFileContents(CString(target.c_str()), "<newer/>"));
    }
    EXPECT_TRUE(moment.held) << "the target was held through the rename";
    moment.held.Reset();
    EXPECT_EQ(moment.moved, std::vector<int>(moment.folders.size(), 0));
    EXPECT_EQ(TestSupport::ReadWholeFile(target), "<new/>") << "a failed rename leaves the target as it was";
    EXPECT_EQ(TestSupport::EntriesOf(content + L"\\sub\\"), std::vector<std::wstring>{L"app.xml"})
        << "no temporary file is left";
}

// Measured by hand, not run by ctest: a Linux-side process (which Wine lets
// rename a folder held without delete sharing) swaps the held folder for a link
// to a decoy and back all the time while the one writer saves. Under Wine the
// rename and the removal of a temporary file go by the path names the server
// fixed when the folder and the file were opened, so a swap can still redirect
// them; on Windows the held folder cannot be moved at all (the test above).
//   bash tests/foundation/files/folder-swap-measure.sh
TEST(DataFolderWritesMeasure, DISABLED_AFolderSwappedForALinkWhileTheWriterSaves)
{
    constexpr int kSaves = 3000;
    const std::wstring tree = TestSupport::ProgramFolder() + L"door-swap\\";
    ASSERT_EQ(TestSupport::ReadWholeFile(tree + L"decoy\\decoy.txt"), "decoy\n") << "the swapper's tree is made";
    const std::wstring content = tree + L"top\\data\\content";
    const UserContentFolder held(content);
    const std::wstring target = content + L"\\sub\\app.xml";

    TestSupport::WriteWholeFile(tree + L"go", "");
    ASSERT_TRUE(TestSupport::WaitFor(
        [&] { return GetFileAttributesW((tree + L"swapping").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    int saved = 0;
    std::string last;
    for (int i = 0; i < kSaves; ++i)
    {
        const std::string bytes = "<save n=\"" + std::to_string(i) + "\"/>";
        if (ReplaceFileContents(CString(target.c_str()), bytes))
        {
            ++saved;
            last = bytes;
        }
    }
    TestSupport::WriteWholeFile(tree + L"stop", "");
    ASSERT_TRUE(
        TestSupport::WaitFor([&] { return GetFileAttributesW((tree + L"swaps").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    const std::string swaps = TestSupport::ReadWholeFile(tree + L"swaps");
    std::cout << saved << " of " << kSaves << " saves landed, " << swaps.substr(0, swaps.find('\n')) << " swaps\n";

    const auto temporaries = [](const std::vector<std::wstring>& names) {
        return std::count_if(names.begin(), names.end(), [](const std::wstring& name) { return name[0] == L'~'; });
    };
    const std::vector<std::wstring> decoy = TestSupport::EntriesOf(tree + L"decoy\\");
    const std::vector<std::wstring> kept = TestSupport::EntriesOf(content + L"\\sub\\");
    std::cout << "decoy: " << decoy.size() << " entries, " << temporaries(decoy) << " temporaries, app.xml "
              << (std::find(decoy.begin(), decoy.end(), L"app.xml") != decoy.end() ? "there" : "not there") << "\n"
              << "held folder: " << kept.size() << " entries, " << temporaries(kept) << " temporaries; app.xml holds "
              << TestSupport::ReadWholeFile(target) << ", the last save that said it landed " << last << "\n";
    EXPECT_EQ(decoy, std::vector<std::wstring>{L"decoy.txt"});
    EXPECT_EQ(TestSupport::ReadWholeFile(tree + L"decoy\\decoy.txt"), "decoy\n");
    EXPECT_EQ(temporaries(kept), 0);
}
