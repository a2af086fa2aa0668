// Host program paths, special folders, file existence and file collection.
#include "foundation/paths/HostFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "platform/Handles.h"
#include <algorithm>
#include <string>

using TestSupport::ProgramFolder;
using TestSupport::SandboxFolder;

namespace
{
// Leaves an empty file: the handle closes on return. A failed creation is not reported here but
// shows in the caller's expectations.
void MakeFile(const std::wstring& path)
{
    const UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The order in which files are collected is not part of what is tested, so both sides are compared
// in sorted order.
std::vector<std::wstring> Sorted(const std::vector<CString>& files)
{
    std::vector<std::wstring> out;
    for (const CString& file : files)
        out.emplace_back(file.GetString());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST(HostFiles, HostProgramPathAndFolder)
{
    // Fixes the name of the test executable. The name is appended directly, so ProgramFolder() has
    // to end in a backslash, and the folder checked next must too.
    EXPECT_EQ(std::wstring(GetHostProgramPath().GetString()), ProgramFolder() + L"foundation_tests.exe");
    EXPECT_EQ(std::wstring(GetHostProgramFolder().GetString()), ProgramFolder());
}

TEST(HostFiles, SpecialFoldersEndInABackslash)
{
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // GetWindowsDirectoryW gives the path without a closing backslash unless it is a drive's root,
    // so one is added for the comparison.
    EXPECT_EQ(std::wstring(GetSpecialFolder(CSIDL_WINDOWS).GetString()), std::wstring(windows) + L"\\");
    const CString appData = GetSpecialFolder(CSIDL_APPDATA);
    // Must be fatal: on an empty string the index GetLength() - 1 below would be -1.
    ASSERT_FALSE(appData.IsEmpty());
    EXPECT_EQ(appData.GetString()[appData.GetLength() - 1], L'\\');
    // An id that gives no folder yields an empty string, not a lone backslash.
    EXPECT_TRUE(GetSpecialFolder(0x7FFF).IsEmpty());
}

TEST(HostFiles, FileExistsRules)
{
    const SandboxFolder sandbox;
    MakeFile(sandbox.Path(L"plain.txt"));
    // Past 260 characters: found through the long-path prefix.
    std::wstring deep = sandbox.Path();
    // Each round adds 41 characters, forty letters and a backslash, until the path has at least
    // 300. The levels are made one by one because CreateDirectoryW does not create missing
    // parents, and with the prefix because the path outgrows MAX_PATH.
    while (deep.size() < 300)
    {
        deep += std::wstring(40, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    MakeFile(L"\\\\?\\" + deep + L"long.txt");

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring windowsFile = std::wstring(windows) + L"\\win.ini";
    // A precondition of the %WINDIR% case below: without this file that case would fail for a
    // reason that has nothing to do with FileExists.
    ASSERT_NE(GetFileAttributesW(windowsFile.c_str()), INVALID_FILE_ATTRIBUTES);

    struct Case
    {
        std::wstring path;
        bool exists;
    };
    // The deep paths are given without the prefix, so FileExists has to add it. A folder counts as
    // existing, environment variables are expanded, and a path with an unknown variable is simply
    // not found.
    const Case cases[] = {
        {L"", false},
        {sandbox.Path(L"plain.txt"), true},
        {sandbox.Path(), true},
        {sandbox.Path(L"missing.txt"), false},
        {deep + L"long.txt", true},
        {deep + L"missing.txt", false},
        {L"%WINDIR%\\win.ini", true},
        {L"%WINDIR%\\no-such-file.ini", false},
        {L"%ALTIVO_NO_SUCH_VARIABLE%\\win.ini", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(CString(c.path.c_str())), c.exists) << c.path.c_str();
}

TEST(HostFiles, System32PathIsTriedAgainInSysnative)
{
    // A 64-bit program sees no SYSNATIVE folder; the retry is a change of the
    // path's text, shown here with a sandbox that has only the SYSNATIVE copy.
    const SandboxFolder sandbox;
    ASSERT_TRUE(CreateDirectoryW(sandbox.Path(L"Sysnative").c_str(), nullptr));
    MakeFile(sandbox.Path(L"Sysnative\\only-native.dll"));
    // The sandbox has no System32 folder, so the first lookup fails and only the changed path can
    // succeed. The two checks after it show that the second lookup can fail too, and that a folder
    // of another name is not swapped.
    EXPECT_TRUE(FileExists(CString(sandbox.Path(L"System32\\only-native.dll").c_str())));
    EXPECT_FALSE(FileExists(CString(sandbox.Path(L"System32\\missing.dll").c_str())));
    EXPECT_FALSE(FileExists(CString(sandbox.Path(L"Other\\only-native.dll").c_str())));

    // The result comes back wholly in upper case, which is harmless for file names that Windows
    // compares without regard to case.
    EXPECT_STREQ(GetSysnativePath(CString(L"C:\\Windows\\system32\\drivers\\x.sys")).GetString(),
                 L"C:\\WINDOWS\\SYSNATIVE\\DRIVERS\\X.SYS");
    // A path without a System32 part has nothing to swap, and an empty string says so.
    EXPECT_TRUE(GetSysnativePath(CString(L"C:\\Windows\\SysWOW64\\x.dll")).IsEmpty());
}

TEST(HostFiles, CollectFilesByMaskWithAndWithoutRecursion)
{
    const SandboxFolder sandbox;
    ASSERT_TRUE(CreateDirectoryW(sandbox.Path(L"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(sandbox.Path(L"sub\\deeper").c_str(), nullptr));
    // One .log file at each of three depths, and a .txt file that the mask must leave out.
    for (const wchar_t* name : {L"a.log", L"b.txt", L"sub\\c.log", L"sub\\deeper\\d.log"})
        MakeFile(sandbox.Path(name));

    // The folder as callers often give it: with a trailing backslash.
    std::vector<CString> files;
    EXPECT_TRUE(CollectFiles(CString(sandbox.Path().c_str()), files, CString(L"*.log"), false));
    EXPECT_EQ(Sorted(files), std::vector<std::wstring>{sandbox.Path(L"a.log")});

    // CollectFiles appends, so without this a.log would be in the list twice.
    files.clear();
    EXPECT_TRUE(CollectFiles(CString(sandbox.Path().c_str()), files, CString(L"*.log"), true));
    EXPECT_EQ(Sorted(files), (std::vector<std::wstring>{sandbox.Path(L"a.log"), sandbox.Path(L"sub\\c.log"),
                                                        sandbox.Path(L"sub\\deeper\\d.log")}));

    // Appends to what the list holds; an empty result leaves it as it was.
    EXPECT_TRUE(CollectFiles(CString(sandbox.Path(L"sub").c_str()), files, CString(L"*.none"), true));
    // The call above answers true although nothing matched, while the missing folder below gives
    // false. The answer is therefore no sign that files were found; callers have to look at the
    // list.
    EXPECT_EQ(files.size(), 3u);
    std::vector<CString> none;
    EXPECT_FALSE(CollectFiles(CString(sandbox.Path(L"missing").c_str()), none, CString(L"*"), true));
}

TEST(HostFiles, InstallCfgValuesOfAnyLength)
{
    const SandboxFolder sandbox;
    const std::wstring file = sandbox.Path(L"install.cfg");
    // Longer than MAX_PATH, so a read into a single buffer of that size would cut it.
    const std::wstring longValue(300, L'v');
    // Written through the system's own call, so the read below is checked against an independent
    // writer. The full path matters: the profile functions look for a bare file name in the
    // Windows folder.
    ASSERT_TRUE(WritePrivateProfileStringW(L"install", L"Long", longValue.c_str(), file.c_str()));
    EXPECT_EQ(std::wstring(ReadHostInstallCfgValue(L"install", L"Long", L"d", file.c_str()).GetString()), longValue);
    EXPECT_STREQ(ReadHostInstallCfgValue(L"install", L"Missing", L"d", file.c_str()).GetString(), L"d");
    // The host program's own install.cfg: the test program's folder has none.
    EXPECT_STREQ(ReadHostInstallCfgValue(L"install", L"RegKey", L"none", L"").GetString(), L"none");
}
