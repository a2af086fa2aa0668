/*
 * Checks how KvPath splits, composes, edits and canonicalises path text, and how it finds special
 * folders. Most tests run a table in which a row builds a fresh KvPath, applies one operation and
 * compares the whole resulting text, so a side effect on another part shows up as well. The setter
 * and AppendPath tests instead carry one path through several steps, where the order of the steps
 * matters. Expected values are literals, except for canonical directories and special folders,
 * which are compared with what the Windows calls return at run time.
 */
#include "foundation/paths/KvPath.h"
#include "foundation/paths/PathCanonical.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

using KvOSAL::KvFolderId;
using KvOSAL::KvPath;

namespace
{
// Gives gtest a std::wstring, so that comparisons go by content and not by pointer.
std::wstring W(const KvString& text)
{
    return text.GetString();
}

// A count of zero or less gives an empty text. With 40 times the 11 characters of "folder0123\"
// the result has 440 characters, well past MAX_PATH.
std::wstring Repeated(const std::wstring& part, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// 40 folders of 10 characters: far beyond the 260 characters of the old calls.
const std::wstring kLongDirectory = L"\\" + Repeated(L"folder0123\\", 40);
} // namespace

// The path text and the parts need not agree character by character. "C:\a\\b\f.txt" keeps its
// doubled backslash in the path while the directory part reads "\a\b\", and "C:f.txt" stays as it
// is although its directory is reported as "\". A bare "D:" does change, to "D:\".
TEST(KvPath, SplitsLocalUncAndUrlForms)
{
    struct Case
    {
        std::wstring text, path, drive, directory, title, extension;
    };
    // The drive part is whatever comes before the directory: a letter with its colon, "\\s\x" for
    // a share, or scheme and host for a URL. A server or host with nothing behind it is drive
    // alone and has an empty directory. The extension starts at the last dot and includes it, so
    // "archive.tar.gz" splits into "archive.tar" and ".gz".
    const Case cases[] = {
        {L"D:", L"D:\\", L"D:", L"\\", L"", L""},
        {L"C:\\a\\b\\archive.tar.gz", L"C:\\a\\b\\archive.tar.gz", L"C:", L"\\a\\b\\", L"archive.tar", L".gz"},
        {L"C:\\a\\README", L"C:\\a\\README", L"C:", L"\\a\\", L"README", L""},
        {L"C:\\a\\\\b\\f.txt", L"C:\\a\\\\b\\f.txt", L"C:", L"\\a\\b\\", L"f", L".txt"},
        {L"C:f.txt", L"C:f.txt", L"C:", L"\\", L"f", L".txt"},
        {L"C:/a/f.txt", L"C:/a/f.txt", L"C:", L"/a/", L"f", L".txt"},
        {L"rel\\f.txt", L"rel\\f.txt", L"", L"rel\\", L"f", L".txt"},
        {L"f", L"f", L"", L"", L"f", L""},
        {L"", L"", L"", L"", L"", L""},
        {L"\\\\s\\x\\dir\\f.txt", L"\\\\s\\x\\dir\\f.txt", L"\\\\s\\x", L"\\dir\\", L"f", L".txt"},
        {L"\\\\s\\x", L"\\\\s\\x", L"\\\\s\\x", L"\\", L"", L""},
        {L"\\\\s", L"\\\\s", L"\\\\s", L"", L"", L""},
        {L"http://h/a/b/file.ext", L"http://h/a/b/file.ext", L"http://h", L"/a/b/", L"file", L".ext"},
        {L"http://h", L"http://h", L"http://h", L"", L"", L""},
        {L"https://h.example/a/file", L"https://h.example/a/file", L"https://h.example", L"/a/", L"file", L""},
        {L"C:" + kLongDirectory + L"f.txt", L"C:" + kLongDirectory + L"f.txt", L"C:", kLongDirectory, L"f", L".txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const KvPath path(c.text.c_str());
        KvString drive, directory, title, extension;
        path.GetParts(drive, directory, title, extension);
        EXPECT_EQ(W(path.GetPathString()), c.path);
        EXPECT_EQ(W(drive), c.drive);
        EXPECT_EQ(W(directory), c.directory);
        EXPECT_EQ(W(title), c.title);
        EXPECT_EQ(W(extension), c.extension);
        // Ties the query to the split: UNC and URL forms count as having a drive, relative and
        // empty texts do not.
        EXPECT_EQ(path.HasNoDrive(), c.drive.empty());
    }
}

// The folder comes back with a closing separator, even for "\\s", whose directory part is empty.
TEST(KvPath, FolderAndFileNameOfTheParts)
{
    EXPECT_EQ(W(KvPath(L"C:\\a\\f.txt").GetFolder()), L"C:\\a\\");
    EXPECT_EQ(W(KvPath(L"C:\\a\\f.txt").GetFileName()), L"f.txt");
    EXPECT_EQ(W(KvPath(L"\\\\s").GetFolder()), L"\\\\s\\");
}

TEST(KvPath, ComposesPathsFromParts)
{
    struct Case
    {
        std::wstring drive, directory, title, extension, path;
    };
    // Callers may pass parts loosely. Missing colons, separators and dots are added ("C", "dir",
    // "f", "txt" gives "C:\dir\f.txt"), surplus backslashes are dropped ("C:\" with "\dir\\"), and
    // so are trailing blanks ("txt ", "dir "). Without a drive the path stays relative, and a URL
    // keeps its forward slashes.
    const Case cases[] = {
        {L"C", L"dir", L"f", L"txt", L"C:\\dir\\f.txt"},
        {L"C:\\", L"\\dir\\\\", L"f", L".txt", L"C:\\dir\\f.txt"},
        {L"C:", L"", L"f", L"txt ", L"C:\\f.txt"},
        {L"", L"dir ", L"f ", L"", L"dir\\f"},
        {L"\\\\s\\x\\", L"dir", L"f", L"", L"\\\\s\\x\\dir\\f"},
        {L"http://h", L"/a/", L"f", L"x", L"http://h/a/f.x"},
        // A rooted path without a drive keeps its root.
        {L"", L"\\", L"f", L"txt", L"\\f.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        KvPath path;
        path.MakePath(c.drive.c_str(), c.directory.c_str(), c.title.c_str(), c.extension.c_str());
        EXPECT_EQ(W(path.GetPathString()), c.path);
    }
}

// One path goes through all the steps, so an expected text also shows that the parts set earlier
// have survived.
TEST(KvPath, SettersReplaceOnePartAndRecompose)
{
    KvPath path(L"C:\\a\\x.txt");
    path.SetFileName(L"archive.tar.gz");
    EXPECT_EQ(W(path.GetFileTitle()), L"archive.tar");
    EXPECT_EQ(W(path.GetExtension()), L".gz");
    // A name without a dot must clear the old ".gz" too; otherwise the path would read
    // "README.gz".
    path.SetFileName(L"README");
    EXPECT_EQ(W(path.GetPathString()), L"C:\\a\\README");
    EXPECT_EQ(W(path.GetExtension()), L"");

    path.SetPath(L"C:\\a\\f.txt");
    path.SetExtension(L"log");
    EXPECT_EQ(W(path.GetPathString()), L"C:\\a\\f.log");
    path.SetDirectory(L"\\b\\c");
    EXPECT_EQ(W(path.GetPathString()), L"C:\\b\\c\\f.log");
    // With an empty title the extension goes as well: the result is the bare folder, not
    // "C:\b\c\.log".
    path.SetFileTitle(L"");
    EXPECT_EQ(W(path.GetPathString()), L"C:\\b\\c\\");
}

TEST(KvPath, SetFolderMovesTheFileNameIntoAnotherFolder)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* expected;
    };
    // A separator is added only where the folder lacks one, and a forward slash at the end counts
    // as one. An empty folder leaves the bare file name, and a path without a file name becomes
    // the new folder with a closing backslash.
    const Case cases[] = {
        {L"C:\\old\\dir\\prefs.js", L"D:\\Profiles\\abc", L"D:\\Profiles\\abc\\prefs.js"},
        {L"C:\\old\\prefs.js", L"D:\\Profiles\\abc\\", L"D:\\Profiles\\abc\\prefs.js"},
        {L"C:\\old\\prefs.js", L"Profiles/abc/", L"Profiles/abc/prefs.js"},
        {L"C:\\old\\prefs.js", L"", L"prefs.js"},
        {L"C:\\old\\", L"D:\\new", L"D:\\new\\"},
    };
    for (const Case& c : cases)
    {
        KvPath path(c.path);
        EXPECT_TRUE(path.SetFolder(c.folder));
        EXPECT_EQ(W(path.GetPathString()), c.expected) << c.path << L" into " << c.folder;
    }
}

// Both operations change the directory and keep the file name. When they return false the path
// must be left as it was, which is why a row checks the result and the text together.
TEST(KvPath, MovesUpAndAppendsDirectories)
{
    enum Operation
    {
        Parent,
        Append
    };
    struct Case
    {
        std::wstring start;
        Operation operation;
        std::wstring argument;
        bool result;
        std::wstring path;
    };
    // Moving up fails at the root and where there is no directory at all. An appended text is
    // resolved against the current directory: "x\..\y" on "\a\" gives "\a\y\", and surplus ".."
    // stops at the root, so "..\..\..\y" gives "\y\". An absolute text is refused. The long rows
    // go from 40 folders to 39 and from 40 to 41.
    const Case cases[] = {
        {L"C:\\a\\b\\f.txt", Parent, L"", true, L"C:\\a\\f.txt"},
        {L"C:\\a\\f.txt", Parent, L"", true, L"C:\\f.txt"},
        {L"C:\\f.txt", Parent, L"", false, L"C:\\f.txt"},
        {L"f.txt", Parent, L"", false, L"f.txt"},
        {L"rel\\f.txt", Parent, L"", true, L"f.txt"},
        {L"\\\\s\\x\\d\\f.txt", Parent, L"", true, L"\\\\s\\x\\f.txt"},
        {L"C:" + kLongDirectory + L"f.txt", Parent, L"", true, L"C:\\" + Repeated(L"folder0123\\", 39) + L"f.txt"},
        {L"C:\\a\\f.txt", Append, L"sub", true, L"C:\\a\\sub\\f.txt"},
        {L"C:\\a\\f.txt", Append, L"sub\\deeper\\", true, L"C:\\a\\sub\\deeper\\f.txt"},
        {L"C:\\a\\f.txt", Append, L"x\\..\\y", true, L"C:\\a\\y\\f.txt"},
        {L"C:\\a\\f.txt", Append, L"..\\..\\..\\y", true, L"C:\\y\\f.txt"},
        {L"C:\\a\\f.txt", Append, L"D:\\abs", false, L"C:\\a\\f.txt"},
        {L"f.txt", Append, L"sub", true, L"sub\\f.txt"},
        {L"C:" + kLongDirectory + L"f.txt", Append, L"sub", true, L"C:" + kLongDirectory + L"sub\\f.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start + L" " + c.argument);
        KvPath path(c.start.c_str());
        const bool result = c.operation == Parent ? path.MoveToParent() : path.AppendComponent(c.argument.c_str());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(W(path.GetPathString()), c.path);
    }
}

// "sub\g.txt" is refused because it carries a file name. The last check also shows that the
// refused call left nothing behind, since only "sub" was added.
TEST(KvPath, AppendPathTakesADirectoryOnly)
{
    KvPath path(L"C:\\a\\f.txt");
    EXPECT_FALSE(path.AppendPath(KvPath(L"sub\\g.txt")));
    EXPECT_TRUE(path.AppendPath(KvPath(L"sub\\")));
    EXPECT_EQ(W(path.GetPathString()), L"C:\\a\\sub\\f.txt");
}

// The own canonicaliser has no length limit; on the texts the path class
// gives it, it must agree with the platform's. (".." up to the root is left
// out: Wine's call then reads past the text.)
TEST(KvPath, CanonicalDirectoriesMatchThePlatform)
{
    const wchar_t* cases[] = {
        L"\\a\\.\\sub\\", L"\\a\\b\\..", L"\\a\\b\\..\\..\\c\\", L".\\sub\\",
        L"x\\y\\..\\z\\", L"\\a\\\\b\\", L"\\a\\b.c\\..\\d\\",
    };
    for (const wchar_t* text : cases)
    {
        SCOPED_TRACE(text);
        // PathCanonicalizeW expects room for MAX_PATH characters and takes no length, so rows
        // added to this table have to stay shorter than that.
        wchar_t platform[MAX_PATH] = {};
        ASSERT_TRUE(PathCanonicalizeW(platform, text));
        EXPECT_EQ(W(KvOSAL::CanonicalizeDirectoryText(text)), platform);
    }
}

TEST(KvPath, ReplacesCharactersThatNoFileNameMayHold)
{
    struct Case
    {
        std::wstring text, path;
        bool replaced;
    };
    // The result is true only when a character was exchanged for another, such as "|" for "!" or
    // "<" for "(". Characters that are merely removed, such as "?", control characters, 0x7F and
    // trailing dots, leave it false although the text changes. URL and UNC paths are not touched.
    // The literals with "b" on a line of its own are split because a \x escape would otherwise
    // take the "b" as a further hex digit.
    const Case cases[] = {
        {L"C:\\x?y|z.txt", L"C:\\xy!z.txt", true},
        {L"C:\\x?y.txt", L"C:\\xy.txt", false},
        {L"C:\\a<b>:c*d/e\"f.txt", L"C:\\a(b);c-d-e'f.txt", true},
        {L"C:\\a\x01\x4E2D\x7F"
         L"b",
         L"C:\\a\x4E2D"
         L"b",
         false},
        {L"C:\\a\xFF\x0100.txt", L"C:\\a\xFF\x0100.txt", false},
        {L"C:\\name...", L"C:\\name", false},
        {L"C:\\name..\\", L"C:\\name\\", false},
        {L"http://h/a?b", L"http://h/a?b", false},
        {L"\\\\s\\x\\a?b", L"\\\\s\\x\\a?b", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        KvPath path(c.text.c_str());
        EXPECT_EQ(path.ReplaceInvalidChars(), c.replaced);
        EXPECT_EQ(W(path.GetPathString()), c.path);
    }
}

// A run of three becomes one in a single call, so the second call finds nothing to do and returns
// false.
TEST(KvPath, CollapsesDoubleBackslashes)
{
    KvString text(L"C:\\\\\\a\\\\b");
    EXPECT_TRUE(KvPath::CollapseDoubleBackslashes(text));
    EXPECT_EQ(W(text), L"C:\\a\\b");
    EXPECT_FALSE(KvPath::CollapseDoubleBackslashes(text));
}

TEST(KvPath, SpecialFoldersComeFromThePlatform)
{
    // The shell returns these folders without a closing backslash, while KvPath gives them with
    // one. The check has to be an EXPECT, since a gtest ASSERT cannot be used in a function that
    // returns a value.
    auto shellFolder = [](int csidl) {
        wchar_t buffer[MAX_PATH] = {};
        EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) << csidl;
        return std::wstring(buffer) + L"\\";
    };
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring programFile = program;
    // Keeps the last backslash, so the folder has the same form as the other expected folders.
    const std::wstring programFolder = programFile.substr(0, programFile.rfind(L'\\') + 1);

    struct Case
    {
        int id;
        std::wstring path;
    };
    // Id 43 is the only row that names a file, so it has no closing backslash. Id 36 is a
    // subfolder of the program files folder, and 99 is expected to give the desktop.
    const Case cases[] = {
        {0, shellFolder(CSIDL_APPDATA)},
        {1, shellFolder(CSIDL_COMMON_APPDATA)},
        {7, temp},
        {15, shellFolder(CSIDL_LOCAL_APPDATA)},
        {21, shellFolder(CSIDL_PROGRAM_FILES)},
        {24, shellFolder(CSIDL_WINDOWS)},
        {34, shellFolder(CSIDL_PERSONAL)},
        {36, shellFolder(CSIDL_PROGRAM_FILES) + L"VSTPlugins\\"},
        {42, programFolder},
        {43, programFile},
        {99, shellFolder(CSIDL_DESKTOP)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const KvPath folder(static_cast<KvFolderId>(c.id));
        EXPECT_EQ(W(folder.GetPathString()), c.path);
    }
    // Holds only if the test program itself lies in C:\Altivo.
    EXPECT_EQ(programFolder, L"C:\\Altivo\\");
    // The row for id 7 uses the platform's text unaltered and so relies on this backslash.
    EXPECT_EQ(temp[wcslen(temp) - 1], L'\\');
}

TEST(KvPath, FolderWithSubDirectory)
{
    const KvPath temp(KvFolderId::Temp);
    const KvPath sub(KvFolderId::Temp, L"sub\\x");
    EXPECT_EQ(W(sub.GetPathString()), W(temp.GetPathString()) + L"sub\\x\\");
}

// A virtual folder has no place in the file system, so the subdirectory must not be left standing
// alone as a relative path.
TEST(KvPath, VirtualFoldersGiveAnEmptyPath)
{
    const KvPath drives(KvFolderId::Drives, L"sub");
    EXPECT_TRUE(drives.IsEmpty());
}

TEST(KvPath, CanonicalFormsAndTrailingBackslashes)
{
    struct Case
    {
        const wchar_t* text;
        bool canonical;
        bool changed;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"C:\\a\\..\\b\\", false, true, L"C:\\b\\"},
        {L"C:\\a\\.\\b\\f.txt", false, true, L"C:\\a\\b\\f.txt"},
        {L"\\", true, false, L"\\"},
        {L"C:\\a\\b\\", true, false, L"C:\\a\\b\\"},
        {L"C:\\a.b\\c", true, false, L"C:\\a.b\\c"},
    };
    for (const Case& c : cases)
    {
        KvPath path(c.text);
        // Has to be asked before Canonicalize, which alters the path. In these rows a path changes
        // exactly when it was not canonical, and a dot inside a name, as in "a.b", does not count.
        EXPECT_EQ(path.IsCanonical(), c.canonical) << c.text;
        EXPECT_EQ(path.Canonicalize(), c.changed) << c.text;
        EXPECT_EQ(W(path.GetPathString()), c.after) << c.text;
    }
    EXPECT_EQ(W(KvPath(L"C:\\a\\f.tar.gz").GetExtension()), L".gz");

    // An empty text stays empty, as a lone backslash would mean the root. A closing forward slash
    // is accepted as it is.
    const std::pair<const wchar_t*, const wchar_t*> backslashes[] = {
        {L"C:\\a", L"C:\\a\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"C:/a/", L"C:/a/"}, {L"", L""}};
    for (const auto& [text, expected] : backslashes)
    {
        KvString value(text);
        KvOSAL::AddTrailingBackslash(value);
        EXPECT_EQ(W(value), expected) << text;
    }
}
