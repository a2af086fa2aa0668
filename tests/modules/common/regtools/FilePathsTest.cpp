// File references: ResolveFilePath over a fixture folder, the folders of both
// views, path kinds and command-argument cuts.
#include "modules/common/regtools/FilePaths.h"
#include "modules/common/regtools/RegToolsState.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace regtools;
using TestSupport::SandboxFolder;

namespace
{
// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
  public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name)
    {
        // An environment value has at most 32767 characters, so with its terminator it fits here.
        std::vector<wchar_t> previous(32768);
        m_hadPrevious = GetEnvironmentVariableW(name, previous.data(), static_cast<DWORD>(previous.size())) > 0;
        m_previous = previous.data();
        SetEnvironmentVariableW(name, value);
    }
    // A null value removes the variable, which is the former state when there was none.
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name.c_str(), m_hadPrevious ? m_previous.c_str() : nullptr); }
    // A copy would restore the old value a second time, and possibly too early.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::wstring m_name;
    std::wstring m_previous;
    bool m_hadPrevious = false;
};

// Like ShellFolder below, returns the folder with a backslash at its end, so that file names can
// be appended directly.
std::wstring Windows()
{
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\";
}

std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\";
}

// Turns a result into a word, so that a failed comparison prints "missing" or "found" and not a
// bare number.
const char* Name(FileResolution resolution)
{
    switch (resolution)
    {
    case FileFound:
        return "found";
    case FileMissing:
        return "missing";
    case FileUnknown:
        return "unknown";
    }
    return "?";
}

// One reference and what ResolveFilePath must make of it. The constructor's defaults let a case
// that is not found leave out the path, and let most tables leave out the view, which is then the
// native one.
struct Expectation
{
    Expectation(std::wstring text, FileResolution result, std::wstring resolved = std::wstring(),
                bool nativeFirst = true)
        : text(std::move(text)), result(result), resolved(std::move(resolved)), nativeFirst(nativeFirst)
    {
    }
    std::wstring text;
    FileResolution result;
    std::wstring resolved; // for found: the path written back
    bool nativeFirst;
};

// Runs each text through ResolveFilePath in a buffer of its own, as the function writes its answer
// over its input. A found path is compared without regard to case, since the file system may spell
// it differently; any other result must leave the text exactly as it was.
void ExpectResolutions(const std::vector<Expectation>& cases)
{
    for (const Expectation& c : cases)
    {
        wchar_t path[2048] = {};
        // The case texts have to fit in 2047 characters plus the terminator.
        wcscpy(path, c.text.c_str());
        const FileResolution result = ResolveFilePath(path, 2048, c.nativeFirst);
        EXPECT_STREQ(Name(result), Name(c.result)) << c.text;
        if (c.result == FileFound)
        {
            EXPECT_EQ(_wcsicmp(path, c.resolved.c_str()), 0) << c.text << L" -> " << path;
        }
        else
        {
            EXPECT_EQ(std::wstring(path), c.text) << "unchanged when not found";
        }
    }
}

class FilePathsTest : public testing::Test
{
  protected:
    // Must stay the first member: the files below are created in it while the later members are
    // initialized.
    SandboxFolder folder;
    std::wstring app = folder.Create(L"App Dir\\app.exe", "MZ");
    std::wstring lib = folder.Create(L"lib.dll", "MZ");
    std::wstring icon = folder.Create(L"App Dir\\app icon.ico", "ico");
};
} // namespace

TEST_F(FilePathsTest, ResolvesTheFormsRegistryValuesTake)
{
    // The folder's last backslash is cut off, so that %REGTOOLS_FIXTURE%\lib.dll expands with one
    // backslash and not two.
    ScopedEnvironment fixture(L"REGTOOLS_FIXTURE", folder.Path().substr(0, folder.Path().size() - 1).c_str());
    const std::wstring root = folder.Path();
    const std::wstring notepad = Windows() + L"notepad.exe";
    wchar_t searched[MAX_PATH] = {};
    // Notepad may lie in more than one system folder, so the expected path for the bare name is
    // asked from the system's own search and not assumed.
    ASSERT_GT(SearchPathW(nullptr, L"notepad.exe", nullptr, MAX_PATH, searched, nullptr), 0u);
    const std::wstring shortApp = folder.ShortPath(L"App Dir\\app.exe");
    ASSERT_NE(shortApp.find(L'~'), std::wstring::npos) << "the fixture has a short name";
    std::wstring damagedColon = app;
    // Index 1 is the drive's colon: C:\... becomes C?\..., which must be repaired and then found.
    damagedColon[1] = L'?';
    // The blank in "App Dir" belongs to the path while later blanks start arguments, so a cut must
    // stop as soon as the file exists: "...\App Dir\app.exe arg1 arg2" loses arg2, then arg1, and
    // is found. In "lib.dll,Control_RunDLL" the cut is at the comma. The last case shows that a
    // folder counts as found too.
    ExpectResolutions({
        {app, FileFound, app},
        {L"\"" + app + L"\" /uninstall /quiet", FileFound, app},
        {L"  \"" + app + L"\"  ", FileFound, app},
        {app + L" -s", FileFound, app},
        {app + L" /s /q", FileFound, app},
        {app + L" arg1 arg2", FileFound, app},
        {lib + L",Control_RunDLL", FileFound, lib},
        {lib + L",1", FileFound, lib},
        {L"%REGTOOLS_FIXTURE%\\App Dir\\app.exe", FileFound, app},
        {L"%REGTOOLS_FIXTURE%\\lib.dll,Entry", FileFound, lib},
        {shortApp, FileFound, app},
        {shortApp + L" /s", FileFound, app},
        {L"\\??\\" + lib, FileFound, L"\\??\\" + lib}, // the system takes the prefix as it stands
        {L"\\SystemRoot\\notepad.exe", FileFound, notepad},
        {L"SystemRoot\\notepad.exe", FileFound, notepad},
        {L"notepad.exe", FileFound, searched},
        {damagedColon, FileFound, app},
        {root + L"App Dir", FileFound, root + L"App Dir"},
    });
}

TEST_F(FilePathsTest, MissingOnlyWhenProvenOnAFixedLocalDrive)
{
    const std::wstring root = folder.Path();
    // Missing is expected only when the cleaned text is a full path on a drive that is there, with
    // no variable left open: "root\missing.exe" in quotes with /uninstall behind it qualifies, a
    // relative name does not. In the last three cases the text must come back with its arguments,
    // as any result but found leaves it alone.
    ExpectResolutions({
        {root + L"missing.exe", FileMissing},
        {L"\"" + root + L"missing.exe\" /uninstall", FileMissing},
        {root + L"Missing Dir\\setup.exe -s", FileMissing},
        {root + L"App Dir\\gone.exe /s", FileMissing},
        {root + L"gone.dll,Control_RunDLL", FileMissing},
        {L"\\??\\" + root + L"gone.sys", FileMissing},
        {root + L"Missing Dir\\", FileMissing},
        // Not proven: other drives, shares, relative names, variables.
        {L"Q:\\Program Files\\App\\app.exe", FileUnknown},
        {L"\\\\server\\share\\app.exe", FileUnknown},
        {L"relative\\app.exe", FileUnknown},
        {L".\\app.exe", FileUnknown},
        {L"no-such-program-anywhere.exe", FileUnknown},
        {L"%REGTOOLS_UNSET_VARIABLE%\\app.exe", FileUnknown},
        {root + L"%UNSET%\\app.exe", FileUnknown},
        {L"", FileUnknown},
        // A command line whose file exists but whose arguments were not cut.
        {app + L" -f \\config\\app.ini", FileUnknown},
        {icon + L",-101", FileUnknown},
        {app + L" C:\\data\\file.txt", FileUnknown},
    });
}

TEST(FilePaths, ClassifiesMissesConservatively)
{
    SandboxFolder folder;
    const std::wstring file = folder.Create(L"present.exe", "MZ");
    struct Case
    {
        std::wstring reading;
        FileResolution expected;
    };
    const Case cases[] = {
        {folder.Path() + L"absent.exe", FileMissing},
        {folder.Path() + L"Absent Dir\\x.exe", FileMissing},
        {L"\\\\?\\" + folder.Path() + L"absent.exe", FileMissing},
        {file, FileUnknown},              // it exists after all
        {L"Q:\\absent.exe", FileUnknown}, // no such drive
        {L"\\\\server\\share\\absent.exe", FileUnknown},
        {L"absent.exe", FileUnknown},
        {L"C:absent.exe", FileUnknown},
        {folder.Path() + L"%VAR%\\absent.exe", FileUnknown},
        {folder.Path() + L"absent.exe /s", FileUnknown},
        {folder.Path() + L"a*.exe", FileUnknown},
        {L"\"" + folder.Path() + L"absent.exe\"", FileUnknown},
        {file + L"\\inner.exe", FileUnknown}, // a file stands where a folder should
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(Name(ClassifyUnresolvedPath(c.reading.c_str())), Name(c.expected)) << c.reading;
    }
    // Null is accepted and proves nothing about a file.
    EXPECT_EQ(ClassifyUnresolvedPath(nullptr), FileUnknown);
}

// Sandbox folders in the prefix's own system and program folders stand for
// files that exist in one registry view only.
class RedirectionTest : public testing::Test
{
  protected:
    SandboxFolder system{ShellFolder(CSIDL_SYSTEM)};
    SandboxFolder wowSystem{ShellFolder(CSIDL_SYSTEMX86)};
    SandboxFolder programs{ShellFolder(CSIDL_PROGRAM_FILES)};
    // These files are created in the sandbox folders above, which therefore have to be declared
    // first.
    std::wstring nativeOnly = system.Create(L"native-only.dll", "MZ");
    std::wstring wowOnly = wowSystem.Create(L"wow-only.dll", "MZ");
    std::wstring nativeProgram = programs.Create(L"App\\native-app.exe", "MZ");

    // The same file name seen from the other system folder.
    static std::wstring InOther(const std::wstring& path, const std::wstring& from, const std::wstring& to)
    {
        return to + path.substr(from.size());
    }
};

TEST_F(RedirectionTest, FilesOfTheOtherViewAreFoundThroughTheRedirectionTable)
{
    const std::wstring systemDir = ShellFolder(CSIDL_SYSTEM);
    const std::wstring wowDir = ShellFolder(CSIDL_SYSTEMX86);
    const std::wstring programDir = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring wowProgramDir = ShellFolder(CSIDL_PROGRAM_FILESX86);
    // Were both folders the same, the swapped paths would name the real files and the cases below
    // would pass without any redirection.
    ASSERT_NE(systemDir, wowDir);
    ExpectResolutions({
        // A native row naming SysWOW64 for a file of the native folder.
        {InOther(nativeOnly, systemDir, wowDir), FileFound, nativeOnly, true},
        {InOther(nativeOnly, systemDir, wowDir), FileFound, nativeOnly, false},
        // A 32-bit row naming System32 means SysWOW64, as a 32-bit process sees it.
        {InOther(wowOnly, wowDir, systemDir), FileFound, wowOnly, false},
        // The other view is tried too when the preferred one has nothing.
        {InOther(wowOnly, wowDir, systemDir), FileFound, wowOnly, true},
        {InOther(nativeProgram, programDir, wowProgramDir), FileFound, nativeProgram, true},
        {L"System32\\" + nativeOnly.substr(systemDir.size()), FileFound, nativeOnly, true},
        {L"\\SystemRoot\\System32\\" + nativeOnly.substr(systemDir.size()), FileFound, nativeOnly, true},
    });

    // CheckFileRedirected works in place as well: on success the buffer names the variant that
    // exists, not the one asked for.
    wchar_t path[MAX_PATH] = {};
    wcscpy(path, InOther(nativeOnly, systemDir, wowDir).c_str());
    EXPECT_NE(CheckFileRedirected(path, MAX_PATH, true), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(_wcsicmp(path, nativeOnly.c_str()), 0) << "the path holds the variant that exists";
    const std::wstring absent = wowDir + L"absent-everywhere.dll";
    // Neither view has this file, so both variants are tried in vain and the buffer must end up
    // with the text it began with.
    wcscpy(path, absent.c_str());
    EXPECT_EQ(CheckFileRedirected(path, MAX_PATH, false), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::wstring(path), absent) << "the previous text comes back";
}

TEST(FilePaths, PathKinds)
{
    struct Case
    {
        const wchar_t* path;
        int kind;
    };
    // Several texts that look like paths are deliberately none: a bare drive root, a blank right
    // after the root, a server given by its IP address, and a two-digit number before a colon.
    const Case cases[] = {
        {L"\\\\server\\share", PathKind::kUnc},
        {L"C:x.txt", PathKind::kDriveRelative},
        {L"C:\\x.txt", PathKind::kDriveRooted},
        {L"\"C:\\x.txt\"", PathKind::kDriveRooted},
        {L"x.txt", PathKind::kNone},
        {L".\\x", PathKind::kDotRelative},
        {L"..\\x", PathKind::kDotDotRelative},
        {L"\\\\?\\C:\\x", PathKind::kLongPrefix},
        {L"C?\\x.exe", PathKind::kDriveQuestion},
        {L"C:\\", PathKind::kNone},
        {L"C:\\ x", PathKind::kNone},
        {L"\\\\1.2.3.4\\share", PathKind::kNone},
        {L"12:Component", PathKind::kNone},
        {L"", PathKind::kNone},
        {nullptr, PathKind::kNone},
    };
    for (const Case& c : cases)
    {
        // The message replaces a null path by a text, since streaming a null string is not
        // allowed.
        EXPECT_EQ(GetPathKind(c.path), c.kind) << (c.path ? c.path : L"(null)");
        // Ties the two functions together: the yes or no answer must be true exactly for kinds
        // from 1 to 31.
        const bool pathLike = c.kind >= 1 && c.kind <= 31;
        EXPECT_EQ(IsAbsoluteOrRelativePath(c.path), pathLike) << (c.path ? c.path : L"(null)");
    }
}

TEST(FilePaths, StripCommandArguments)
{
    SandboxFolder folder;
    const std::wstring app = folder.Create(L"App\\app.exe", "MZ");
    struct Case
    {
        std::wstring text;
        std::wstring expected;
        int cuts;
    };
    // The number counts arguments cut off, not quotes or leading blanks removed: the unclosed
    // quote of the second case goes with 0 cuts. "C:\x\y.exe a b" loses b and then a, which makes
    // 2, while the blank in "Program Files" stays although no such file need exist.
    const Case cases[] = {
        {L"\"C:\\a b\\x.exe\" /q", L"C:\\a b\\x.exe", 1},
        {L"  \"C:\\a b\\x.exe", L"C:\\a b\\x.exe", 0},
        {L"C:\\x\\y.exe -s /q", L"C:\\x\\y.exe", 1},
        {L"C:\\x\\y.exe /q", L"C:\\x\\y.exe", 1},
        {L"C:\\x\\shell32.dll,Control_RunDLL", L"C:\\x\\shell32.dll", 1},
        {L"C:\\x\\y.exe,0", L"C:\\x\\y.exe", 1},
        {L"C:\\x\\y.exe a b", L"C:\\x\\y.exe", 2},
        {L"C:\\Program Files\\x\\y.exe", L"C:\\Program Files\\x\\y.exe", 0},
        {app + L" one two", app, 2},
        {app, app, 0},
        {L"", L"", 0},
    };
    for (const Case& c : cases)
    {
        // A writable copy, because the arguments are cut in the buffer itself.
        wchar_t path[512] = {};
        wcscpy(path, c.text.c_str());
        EXPECT_EQ(StripCommandArguments(path), c.cuts) << c.text;
        EXPECT_EQ(std::wstring(path), c.expected) << c.text;
    }
    // The repair has to look behind a leading quote, where the drive letter is at index 1 and the
    // damaged colon at index 2.
    wchar_t damaged[] = L"\"C?\\x.exe";
    EXPECT_TRUE(FixDriveColon(damaged));
    EXPECT_STREQ(damaged, L"\"C:\\x.exe");
    // An intact colon returns false, so the result tells whether the text was changed.
    wchar_t intact[] = L"C:\\x.exe";
    EXPECT_FALSE(FixDriveColon(intact));
}

TEST(FilePaths, FoldersAndPathHelpers)
{
    wchar_t buffer[MAX_PATH] = {};
    ASSERT_GT(GetSystemFolder(buffer, MAX_PATH, true), 0u);
    EXPECT_EQ(_wcsicmp(buffer, ShellFolder(CSIDL_SYSTEM).c_str()), 0) << "a 64-bit process sees its own system folder";
    // Four characters cannot hold the system folder, and 0 reports that.
    wchar_t tiny[4] = {};
    EXPECT_EQ(GetSystemFolder(tiny, 4, true), 0u);

    for (const int generation : {OsGeneration::kLegacy, OsGeneration::kSeven})
    {
        // The same folders must come back whichever generation is set.
        SetOSGeneration(generation);
        EXPECT_EQ(GetFolderPath(buffer, MAX_PATH, CSIDL_WINDOWS), S_OK);
        // GetFolderPath leaves out the final backslash that the helpers above add, so it is
        // appended before comparing.
        EXPECT_EQ(_wcsicmp((std::wstring(buffer) + L"\\").c_str(), Windows().c_str()), 0) << buffer;
        EXPECT_EQ(GetFolderPath(buffer, MAX_PATH, CSIDL_PROGRAM_FILES), S_OK);
        EXPECT_EQ(_wcsicmp((std::wstring(buffer) + L"\\").c_str(), ShellFolder(CSIDL_PROGRAM_FILES).c_str()), 0);
    }
    SetOSGeneration(OsGeneration::kSafeMode);
    // On failure the buffer is emptied, so a caller never sees half a path.
    EXPECT_EQ(GetFolderPath(tiny, 4, CSIDL_WINDOWS), E_FAIL) << "does not fit";
    EXPECT_STREQ(tiny, L"");

    SandboxFolder folder;
    const std::wstring file = folder.Create(L"Long Folder Name\\long file name.txt", "x");
    wchar_t longPath[MAX_PATH] = {};
    // The result is the length without the terminator, hence the comparison with size().
    EXPECT_EQ(GetLongPath(folder.ShortPath(L"Long Folder Name\\long file name.txt").c_str(), longPath, MAX_PATH),
              file.size());
    EXPECT_EQ(_wcsicmp(longPath, file.c_str()), 0);
    // "C:\no\such\file" has 15 characters: a path that does not exist is copied as it is, and its
    // length returned.
    EXPECT_EQ(GetLongPath(L"C:\\no\\such\\file", longPath, MAX_PATH), 15u) << "copied when there is no long form";

    std::wstring deep = folder.Path();
    // Each round appends 26 characters and creates one level, so the parent is always there. The
    // loop ends at 300 or more, beyond the 260 of MAX_PATH.
    while (deep.size() < 300)
    {
        deep += L"a-rather-long-folder-name\\";
        EXPECT_TRUE(CreateDirectoryLong(deep.c_str())) << deep.size();
    }
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + deep).c_str()), INVALID_FILE_ATTRIBUTES);

    // The folder "sub" need not exist: it cancels out against the ".." in the text.
    wchar_t relative[MAX_PATH] = L"sub\\..\\file.txt";
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_GT(GetFullPathInPlace(relative, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(relative), std::wstring(current) + L"\\file.txt");

    wchar_t trailing[8] = L"C:\\x";
    SetTrailingBackslash(trailing, 8, true);
    EXPECT_STREQ(trailing, L"C:\\x\\");
    // Asking twice must not add a second backslash.
    SetTrailingBackslash(trailing, 8, true);
    EXPECT_STREQ(trailing, L"C:\\x\\");
    SetTrailingBackslash(trailing, 8, false);
    EXPECT_STREQ(trailing, L"C:\\x");
    // Four characters and the terminator fill all five places, so the text has to stay as it is.
    wchar_t full[5] = L"C:\\x";
    SetTrailingBackslash(full, 5, true);
    EXPECT_STREQ(full, L"C:\\x") << "no room for the backslash";
}

namespace
{
// Names the variable that tells the copied program where to write its answer.
constexpr const wchar_t* kLocateResultVariable = L"REGTOOLS_LOCATE_RESULT";

// Runs a copy of this test program from folder with only the test below, and
// returns what it found.
std::wstring LocateFromCopyIn(const std::wstring& folder)
{
    // The search depends on where the running program lies, so it has to run in a process started
    // from the given folder.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring copy = folder + L"locate_probe.exe";
    const std::wstring crashHandler = TestSupport::ProgramFolder() + L"RizoduvavUruziva32.dll";
    // The FALSE arguments allow overwriting, as a second call for the same folder finds the
    // earlier copies there. A failure returns a text that is no path, which makes the caller's
    // comparison fail and show the reason.
    if (!CopyFileW(self, copy.c_str(), FALSE) ||
        !CopyFileW(crashHandler.c_str(), (folder + L"RizoduvavUruziva32.dll").c_str(), FALSE))
    {
        return L"<copy failed>";
    }
    const std::wstring result = folder + L"result.txt";
    // Set before the start, because the new process gets its environment when it is created; it is
    // restored when this function returns.
    ScopedEnvironment variable(kLocateResultVariable, result.c_str());
    // The program's path is quoted against blanks. GoogleTest skips tests named DISABLED_ unless
    // told otherwise, so both switches are needed: one to allow the test, one to run nothing else.
    std::wstring command = L"\"" + copy +
                           L"\" --gtest_also_run_disabled_tests "
                           L"--gtest_filter=FilePaths.DISABLED_LocateInstallCfgInThisProcess";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!TestSupport::StartProcess(nullptr, command.data(), false, CREATE_NO_WINDOW, folder.c_str(), &startup,
                                   &process))
    {
        return L"<start failed>";
    }
    // Owns both handles of the new process, so they are closed on return.
    const UniqueHandle child(process.hProcess), thread(process.hThread);
    // The answer is complete only after the child has ended, so it is read after this wait.
    WaitForSingleObject(child.Get(), TestSupport::kHangGuardMs);
    const std::string found = TestSupport::ReadWholeFile(result);
    return std::wstring(found.begin(), found.end());
}
} // namespace

// Run only by LocateInstallCfgBesideTheProgram, in a copy of this program.
TEST(FilePaths, DISABLED_LocateInstallCfgInThisProcess)
{
    wchar_t result[MAX_PATH] = {};
    // Without the variable there is nowhere to write, so the test ends here when run on its own.
    ASSERT_GT(GetEnvironmentVariableW(kLocateResultVariable, result, MAX_PATH), 0u);
    const std::wstring found = LocateInstallCfg();
    // Each character is written as one byte, and the parent widens each byte again, so the path
    // comes through unchanged as long as it is ASCII. When nothing is found the file is empty.
    TestSupport::WriteWholeFile(result, std::string(found.begin(), found.end()));
}

TEST(FilePaths, LocateInstallCfgBesideTheProgram)
{
    SandboxFolder folder;
    const std::wstring config = folder.Create(L"Install.cfg", "[Install]\r\nLanguage=en\r\n");
    EXPECT_EQ(LocateFromCopyIn(folder.Path()), config);

    // The same file now lacks its Language line, which is the one thing that decides between the
    // two results.
    TestSupport::WriteWholeFile(config, "[Install]\r\nProduct=Altivo\r\n");
    EXPECT_EQ(LocateFromCopyIn(folder.Path()), L"") << "a file that names no language is not taken";
}

// The mapping between the folders of the two views holds for x86 and AMD64
// only: elsewhere a miss in a redirected folder proves nothing.
TEST(RedirectedFolders, AMissInThemCountsOnlyWhereTheRedirectionIsKnown)
{
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    wchar_t programs[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programs), S_OK);
    SandboxFolder elsewhere;
    // Neither function returns a final backslash, so it is part of the appended text.
    const std::wstring inSystem = std::wstring(system) + L"\\zz-absent.dll";
    const std::wstring inPrograms = std::wstring(programs) + L"\\Zz\\absent.exe";
    const std::wstring outside = elsewhere.Path() + L"absent.dll";
    constexpr unsigned short kArm64 = 0xAA64;
    constexpr unsigned short kAmd64 = 0x8664;
    constexpr unsigned short I386 = 0x014C;
    const struct
    {
        // A reference, so the strings above must outlive the table.
        const std::wstring& path;
        unsigned short machine;
        // True when a miss at this path proves nothing. A path outside the redirected folders is
        // false even for ARM64, and machine 0, which names no known type, is treated like ARM64.
        bool unknown;
    } cases[] = {
        {inSystem, kArm64, true},  {inPrograms, kArm64, true},  {outside, kArm64, false}, {inSystem, 0, true},
        {inSystem, kAmd64, false}, {inPrograms, kAmd64, false}, {inSystem, I386, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsUnmappedRedirectedPath(c.path.c_str(), c.machine), c.unknown)
            << c.path << " on machine " << std::hex << c.machine;
    }
    EXPECT_EQ(GetNativeMachine(), kAmd64) << "Wine runs as AMD64";
    std::wstring text = inSystem;
    // The size passed includes the terminator, as the string's own buffer is used for the in-place
    // answer.
    EXPECT_EQ(ResolveFilePath(text.data(), text.size() + 1, true), FileMissing) << "a miss on this machine counts";
}
