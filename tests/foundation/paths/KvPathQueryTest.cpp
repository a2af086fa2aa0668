// KvPath comparisons, kinds, drive indexes, common prefixes, relative paths
// and the edits of the last directory level.
#include "foundation/paths/KvPath.h"

#include <gtest/gtest.h>

#include <string>

using KvOSAL::KvPath;
using KvOSAL::KvPathKind;

namespace
{
std::wstring W(const KvString& text)
{
    // Built from text and length together, so a KvString whose length does not fit its text fails
    // the comparison.
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}
} // namespace

TEST(KvPathCompare, EqualIgnoringCaseAndRelativeParts)
{
    const struct
    {
        const wchar_t* left;
        const wchar_t* right;
        bool equal;
    } cases[] = {
        {L"C:\\Temp\\A.TXT", L"c:\\temp\\a.txt", true},
        {L"C:\\x\\..\\Temp\\a.txt", L"c:\\temp\\a.txt", true},
        {L"C:\\a\\.\\b\\", L"C:\\a\\b\\", true},
        {L"C:\\a\\b\\", L"C:\\a\\b", false},
        {L"C:\\a.txt", L"D:\\a.txt", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        const KvPath left(c.left);
        const KvPath right(c.right);
        // The operators for a path, a plain text and a KvString must all agree, and != must be the
        // opposite of ==.
        EXPECT_EQ(left == right, c.equal);
        EXPECT_EQ(left != right, !c.equal);
        EXPECT_EQ(left == c.right, c.equal);
        EXPECT_EQ(left == KvString(c.right), c.equal);
        EXPECT_EQ(W(left.GetPathString()), c.left) << "the operands keep their texts";
    }
    EXPECT_TRUE(KvPath(L"C:\\a\\b\\f.txt").IsChildOf(KvPath(L"C:\\a\\f.txt")));
    EXPECT_FALSE(KvPath(L"C:\\a\\b\\f.txt").IsChildOf(KvPath(L"C:\\f.txt")));
    EXPECT_TRUE(KvPath(L"C:\\a\\b").IsSameRoot(L"c:\\x"));
    EXPECT_FALSE(KvPath(L"C:\\a\\b").IsSameRoot(L"D:\\a\\b"));
}

TEST(KvPathQuery, KindsDrivesAndParts)
{
    const struct
    {
        const wchar_t* path;
        KvPathKind kind;
        int driveIndex;
        bool root;
    } cases[] = {
        {L"a\\b.txt", KvPathKind::Relative, -1, false},
        {L"C:\\b.txt", KvPathKind::DriveLetter, 2, false},
        {L"c:\\x", KvPathKind::DriveLetter, 2, false},
        {L"C:\\", KvPathKind::DriveLetter, 2, true},
        {L"C:", KvPathKind::DriveLetter, 2, true},
        {L"1:\\x", KvPathKind::InvalidDrive, -1, false},
        {L"\\\\server\\share\\f.txt", KvPathKind::Unc, KvOSAL::kUncDriveIndex, false},
        {L"http://host/dir/f.htm", KvPathKind::Url, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const KvPath path(c.path);
        EXPECT_EQ(path.GetKind(), c.kind);
        EXPECT_EQ(path.GetDriveIndex(), c.driveIndex);
        EXPECT_EQ(path.IsRoot(), c.root);
    }
    const KvPath file(L"C:\\dir\\name.ext");
    EXPECT_TRUE(file.IsCompleteFilePath());
    EXPECT_TRUE(file.HasFileName());
    EXPECT_EQ(W(file.GetPathWithoutExtension()), L"C:\\dir\\name");
    EXPECT_EQ(W(file.GetPathWithoutDrive()), L"\\dir\\name.ext");
    EXPECT_FALSE(KvPath(L"C:\\dir\\").HasFileName());
    EXPECT_TRUE(KvPath::HasNoDriveText(KvString(L"dir\\f.txt")));
    EXPECT_FALSE(KvPath::HasNoDrive(KvString(L"C:\\f.txt")));
    EXPECT_TRUE(KvPath(L"\\\\server\\share\\").IsUNCServerVolume());
    EXPECT_TRUE(KvPath(L"\\\\server").IsUNCServer());
    EXPECT_TRUE(KvPath(L"http://h/x").IsURLOrUNC());

    EXPECT_EQ(W(KvPath(3).GetPathString()), L"D:\\");
    // Z has index 25, so 26 is the first one out of range and leaves the path empty.
    EXPECT_TRUE(KvPath(26).IsEmpty());
    KvPath made;
    made.MakePath(25, L"dir", L"f", L"txt");
    EXPECT_EQ(W(made.GetPathString()), L"Z:\\dir\\f.txt");
    // Only the drive changes; directory, name and extension stay.
    made.SetDrive(KvString(L"E:"));
    EXPECT_EQ(W(made.GetPathString()), L"E:\\dir\\f.txt");
}

TEST(KvPathQuery, CommonPrefixBelowAndRelativePath)
{
    const KvPath file(L"C:\\a\\b\\f.txt");
    EXPECT_EQ(W(file.GetCommonPrefix(L"C:\\a\\c\\g.txt")), L"C:\\a\\");
    EXPECT_EQ(W(file.GetCommonPrefix(L"C:\\a\\b\\f.txt")), L"C:\\a\\b\\f.txt");
    EXPECT_EQ(W(file.GetCommonPrefix(L"D:\\x")), L"");
    EXPECT_EQ(W(KvPath::FromCommonPrefix(KvString(L"C:\\a\\x\\..\\b\\"), KvString(L"C:\\a\\b\\c")).GetPathString()),
              L"C:\\a\\b\\");
    // The other path has to end in a backslash to count as a folder, and a path is not below
    // itself.
    EXPECT_TRUE(file.IsBelow(KvPath(L"C:\\a\\")));
    EXPECT_FALSE(file.IsBelow(KvPath(L"C:\\a")));
    EXPECT_FALSE(file.IsBelow(file));

    // Starts with a text so that the result is seen to replace it.
    KvPath relative(L"kept");
    EXPECT_TRUE(KvPath(L"C:\\a\\b\\").GetRelativePathTo(KvPath(L"C:\\a\\c\\g.txt"), relative));
    EXPECT_EQ(W(relative.GetPathString()), L"..\\c\\g.txt");
    KvString text(L"kept");
    // No relative path leads from a drive to a server share. The call answers false and also
    // empties the output, so the caller's earlier text is lost.
    EXPECT_FALSE(KvPath(L"C:\\a\\").GetRelativePathTo(KvString(L"\\\\server\\share\\x"), text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(KvPathEdit, LastDirectoryAndPathTexts)
{
    EXPECT_EQ(W(KvPath(L"C:\\a\\b\\f.txt").GetLastDirectoryName()), L"b");
    // Here b stands at the very start of a relative path and is not reported.
    EXPECT_EQ(W(KvPath(L"b\\f.txt").GetLastDirectoryName()), L"");

    KvPath path(L"C:\\a\\b\\f.txt");
    EXPECT_TRUE(path.ReplaceLastDirectory(KvString(L"c")));
    EXPECT_EQ(W(path.GetPathString()), L"C:\\a\\c\\f.txt");
    KvPath bare(L"f.txt");
    // With no directory to replace, the new one is added.
    bare.ReplaceLastDirectory(KvString(L"c"));
    EXPECT_EQ(W(bare.GetDirectory()), L"c\\");

    KvPath normal(L"C:\\Dir\\..\\Other\\F.TXT");
    // Resolves the relative parts and lowers the case in the path itself, unlike the comparison,
    // which leaves its operands alone.
    normal.Normalize();
    EXPECT_EQ(W(normal.GetPathString()), L"c:\\other\\f.txt");
    KvPath appended(L"C:\\a\\f.txt");
    // The new directory goes in before the file name, not at the end of the text.
    EXPECT_TRUE(appended.AppendDirectory(L"b"));
    EXPECT_EQ(W(appended.GetPathString()), L"C:\\a\\b\\f.txt");

    // Each function edits its text in place. TrimPathEnd removes either blanks or backslashes in
    // one call: after a trailing blank is gone, the two backslashes before it stay.
    // EnsureLeadingBackslash accepts a forward slash as already leading and leaves an empty text
    // empty.
    const struct
    {
        const wchar_t* text;
        void (*edit)(KvString&);
        const wchar_t* expected;
    } texts[] = {
        {L"C:\\a\\\\ ", KvOSAL::TrimPathEnd, L"C:\\a\\\\"},  {L"C:\\a\\\\", KvOSAL::TrimPathEnd, L"C:\\a"},
        {L"a\\\\", KvOSAL::RemoveTrailingBackslashes, L"a"}, {L"a", KvOSAL::EnsureLeadingBackslash, L"\\a"},
        {L"/a", KvOSAL::EnsureLeadingBackslash, L"/a"},      {L"", KvOSAL::EnsureLeadingBackslash, L""},
        {L"txt", KvOSAL::EnsureLeadingDot, L".txt"},         {L".txt", KvOSAL::EnsureLeadingDot, L".txt"},
    };
    for (const auto& c : texts)
    {
        SCOPED_TRACE(c.text);
        KvString t(c.text);
        c.edit(t);
        EXPECT_EQ(W(t), c.expected);
    }
    EXPECT_EQ(W(KvOSAL::DriveName(2)), L"C:");
    EXPECT_EQ(W(KvOSAL::DriveName(26)), L"");
}

TEST(KvDriveIterator, StopsAtBothEnds)
{
    // One step from Z gives 26, just past the last drive, and further steps stay there. Going down
    // stops at -1 in the same way, so a loop can take any value outside 0 to 25 as the end.
    KvOSAL::KvDriveIterator up(25);
    EXPECT_EQ(up.Next(), 26);
    EXPECT_EQ(up.Next(), 26);
    KvOSAL::KvDriveIterator down(0);
    EXPECT_EQ(down.Previous(), -1);
    EXPECT_EQ(down.Previous(), -1);
}

TEST(KvPathQuery, KnownFolders)
{
    const KvPath temp(KvOSAL::KvFolderId::Temp);
    // The checks below mean nothing for an empty path, so the test ends here if the system names
    // no temp folder.
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_TRUE(temp.IsKnownFolder());
    EXPECT_TRUE(temp.IsFolder(KvOSAL::KvFolderId::Temp));
    EXPECT_FALSE(KvPath(L"C:\\no-such-known\\").IsKnownFolder());
}
