// Comparisons, kind and part queries, common prefix and relative paths of
// KvPath, as the older generation of the library offers them.
#include "foundation/paths/KvPath.h"

#include "foundation/paths/PathCanonical.h"

#include <shlwapi.h>

#include <cwchar>
#include <cwctype>
#include <vector>

namespace KvOSAL
{
namespace
{
// Must equal the number of entries in kFolders, ids 0 to 46. With a smaller number IsKnownFolder
// would miss the last folders.
constexpr int kFolderIdCount = 47;

bool HasDotSegment(const KvString& directory)
{
    const wchar_t* text = directory.GetString();
    const int length = directory.GetLength();
    for (int start = 0; start < length;)
    {
        int end = start;
        while (end < length && text[end] != L'\\' && text[end] != L'/')
            ++end;
        const int size = end - start;
        if ((size == 1 && text[start] == L'.') || (size == 2 && text[start] == L'.' && text[start + 1] == L'.'))
            return true;
        start = end + 1;
    }
    return false;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}
} // namespace

// Index 2 gives C:, while an index outside the drive letters sets an empty text.
KvPath::KvPath(int driveIndex)
{
    SetPath(DriveName(driveIndex));
}

bool KvPath::IsCanonical() const
{
    return !HasDotSegment(m_directory);
}

// True means that the text changed, not that the path is canonical: a path without dot segments
// returns false.
bool KvPath::Canonicalize()
{
    if (IsCanonical())
        return false;
    const KvString before = m_path;
    SetDirectory(CanonicalizeDirectoryText(m_directory));
    return m_path != before;
}

void KvPath::Normalize()
{
    Canonicalize();
    KvString lower = m_path;
    lower.MakeLower();
    // Set through SetPath so that the drive, directory, title and extension are lower-cased along
    // with the whole text.
    SetPath(lower);
}

bool KvPath::operator==(const KvPath& other) const
{
    // Two canonical paths are compared without making copies. Otherwise copies are resolved first,
    // so C:\a\..\b.txt equals c:\B.TXT while both objects stay unchanged.
    if (IsCanonical() && other.IsCanonical())
        return m_path.CompareNoCase(other.m_path.GetString()) == 0;
    KvPath left(*this);
    KvPath right(other);
    left.Canonicalize();
    right.Canonicalize();
    return left.m_path.CompareNoCase(right.m_path.GetString()) == 0;
}

bool KvPath::operator==(const KvString& other) const
{
    return *this == KvPath(other);
}

bool KvPath::operator==(const wchar_t* other) const
{
    return *this == KvPath(other);
}

bool KvPath::IsSameRoot(const KvPath& other) const
{
    KvPath left(*this);
    KvPath right(other);
    // The platform's test wants a directory to find the root in.
    if (!left.HasDirectory())
        (void)left.AppendComponent(KvString(L"\\"));
    else if (!right.HasDirectory())
        (void)right.AppendComponent(KvString(L"\\"));
    return PathIsSameRootW(left.GetPath(), right.GetPath()) != FALSE;
}

bool KvPath::IsSameRoot(const KvString& other) const
{
    return IsSameRoot(KvPath(other));
}

bool KvPath::IsSameRoot(const wchar_t* other) const
{
    return IsSameRoot(KvPath(other));
}

// Goes up a single step, so a file two folders down is not a child; IsBelow accepts any depth.
bool KvPath::IsChildOf(const KvPath& parent) const
{
    KvPath copy(*this);
    return copy.MoveToParent() && copy == parent;
}

bool KvPath::IsBelow(const KvPath& folder) const
{
    if (*this == folder)
        return false;
    return KvPath(GetCommonPrefix(folder)) == folder;
}

// Builds a path for one id after another until one matches, so a miss costs a lookup of all 47.
bool KvPath::IsKnownFolder() const
{
    for (int id = 0; id < kFolderIdCount; ++id)
    {
        if (IsFolder(static_cast<KvFolderId>(id)))
            return true;
    }
    return false;
}

bool KvPath::IsFolder(KvFolderId folder) const
{
    const KvPath known(folder);
    // Without the empty test, an empty path would match a folder the system cannot name.
    return !known.IsEmpty() && *this == known;
}

void KvPath::SetDrive(const KvString& drive)
{
    MakePath(drive, m_directory, m_title, m_extension);
}

void KvPath::MakePath(const wchar_t* drive, const wchar_t* directory, const wchar_t* title, const wchar_t* extension)
{
    MakePath(KvString(drive), KvString(directory), KvString(title), KvString(extension));
}

void KvPath::MakePath(int driveIndex, const wchar_t* directory, const wchar_t* title, const wchar_t* extension)
{
    MakePath(DriveName(driveIndex), KvString(directory), KvString(title), KvString(extension));
}

KvString KvPath::GetPathWithoutExtension() const
{
    // The parts carry their own colon, backslashes and dot, so they are joined without separators.
    return m_drive + m_directory + m_title;
}

KvString KvPath::GetPathWithoutDrive() const
{
    return m_directory + m_title + m_extension;
}

bool KvPath::AppendDirectory(const wchar_t* directory)
{
    // Filling only the directory part keeps the last name from being taken for a file name.
    KvPath relative;
    relative.SetDirectory(KvString(directory));
    return AppendPath(relative);
}

void KvPath::SplitAndRebuild(const KvString& text)
{
    SetPath(text);
    RebuildFromParts();
}

KvString KvPath::GetLastDirectoryName() const
{
    KvString directory = m_directory;
    RemoveTrailingBackslashes(directory);
    const int last = directory.ReverseFind(L'\\');
    if (last < 0)
        return KvString();
    return directory.MidToEnd(last + 1);
}

bool KvPath::ReplaceLastDirectory(const KvString& name)
{
    KvString folder = name;
    if (folder.IsEmpty() || !IsSeparator(folder.GetAt(folder.GetLength() - 1)))
        folder += L'\\';
    if (m_directory.IsEmpty())
    {
        SetDirectory(folder);
        return HasDirectory();
    }
    EnsureLeadingBackslash(folder);
    KvString replaced;
    replaced.Format(L"%s..%s", m_directory.GetString(), folder.GetString());
    SetDirectory(replaced);
    // The comparison starts from the text with "..", so putting in the same name again still
    // counts as success.
    return Canonicalize();
}

bool KvPath::IsRoot() const
{
    if (PathIsRootW(GetPath()) == TRUE)
        return true;
    return HasDrive() && (!HasDirectory() || m_directory == L"\\") && !HasFileName();
}

bool KvPath::HasNoDriveText(const KvString& text)
{
    return !KvPath(text).HasDrive();
}

bool KvPath::IsUNC() const
{
    return PathIsUNCW(GetPath()) != FALSE;
}

bool KvPath::IsURL() const
{
    return PathIsURLW(GetPath()) != FALSE;
}

bool KvPath::IsUNCServer() const
{
    KvString copy = m_path;
    if (m_directory == L"\\")
        RemoveTrailingBackslashes(copy);
    return PathIsUNCServerW(copy.GetString()) != FALSE;
}

bool KvPath::IsUNCServerVolume() const
{
    KvString copy = m_path;
    if (m_directory == L"\\")
        RemoveTrailingBackslashes(copy);
    return PathIsUNCServerShareW(copy.GetString()) != FALSE;
}

// The first match wins. UNC must come before the drive test, as GetDriveIndex has a value of its
// own for it.
KvPathKind KvPath::GetKind() const
{
    if (IsUNC())
        return KvPathKind::Unc;
    if (IsURL())
        return KvPathKind::Url;
    if (m_drive.IsEmpty())
        return KvPathKind::Relative;
    return GetDriveIndex() >= 0 ? KvPathKind::DriveLetter : KvPathKind::InvalidDrive;
}

// The reverse of DriveName: "C:", "c:" and a bare "C" give 2. Without a usable letter the result
// is -1.
int KvPath::GetDriveIndex() const
{
    if (IsUNC())
        return kUncDriveIndex;
    const int length = m_drive.GetLength();
    if (length < 1 || length > 2 || m_drive.Find(L"\\\\") >= 0)
        return -1;
    const wchar_t letter = m_drive.GetAt(0);
    if (letter >= L'A' && letter <= L'Z')
        return letter - L'A';
    if (letter >= L'a' && letter <= L'z')
        return letter - L'a';
    return -1;
}

KvString KvPath::GetCommonPrefix(const KvPath& other) const
{
    KvPath left(*this);
    KvPath right(other);
    left.Canonicalize();
    right.Canonicalize();
    const int longer =
        left.m_path.GetLength() > right.m_path.GetLength() ? left.m_path.GetLength() : right.m_path.GetLength();
    // The platform writes up to MAX_PATH characters whatever it is told.
    std::vector<wchar_t> buffer(static_cast<size_t>(longer > MAX_PATH ? longer : MAX_PATH) + 1, 0);
    PathCommonPrefixW(left.GetPath(), right.GetPath(), buffer.data());
    KvString prefix(buffer.data());
    if (prefix.IsEmpty())
        return prefix;
    // The platform returns the prefix of C:\a\b.txt and C:\a\c.txt as C:\a, which lacks b.txt and
    // so becomes C:\a\. For two equal paths the prefix ends with the name (found at 5, length 5,
    // total 10) and stays a file path.
    const KvString name = GetFileName();
    const int at = name.IsEmpty() ? -1 : prefix.Find(name.GetString());
    const bool endsWithName = at >= 0 && at + name.GetLength() == prefix.GetLength();
    if (!endsWithName && !IsSeparator(prefix.GetAt(prefix.GetLength() - 1)))
        prefix += L'\\';
    return prefix;
}

KvString KvPath::GetCommonPrefix(const KvString& other) const
{
    return GetCommonPrefix(KvPath(other));
}

KvString KvPath::GetCommonPrefix(const wchar_t* other) const
{
    return GetCommonPrefix(KvPath(other));
}

KvPath KvPath::FromCommonPrefix(const KvString& a, const KvString& b)
{
    return KvPath(KvPath(a).GetCommonPrefix(b));
}

bool KvPath::GetRelativePathTo(const KvPath& target, KvPath& out) const
{
    KvString text;
    const bool done = GetRelativePathTo(target.GetPathString(), text);
    // Also runs after a failure, when text is empty, so out keeps no earlier path.
    out.SetPath(text);
    return done;
}

bool KvPath::GetRelativePathTo(const KvString& target, KvString& out) const
{
    const KvPath to(target);
    // File or folder is judged by the text, not the disk, so the paths need not exist. As a file,
    // C:\a\b\x.txt counts from its folder, and C:\a\c.txt is reached by ..\c.txt.
    const DWORD fromAttribute = HasFileName() ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
    const DWORD toAttribute = to.HasFileName() ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
    // The platform's routine is bound to MAX_PATH; longer texts are refused, not cut.
    if (m_path.GetLength() >= MAX_PATH || to.m_path.GetLength() >= MAX_PATH)
    {
        out.Empty();
        return false;
    }
    wchar_t buffer[MAX_PATH] = {};
    // Fails when the two paths have no common root, such as two different drives.
    if (!PathRelativePathToW(buffer, GetPath(), fromAttribute, to.GetPath(), toAttribute))
    {
        out.Empty();
        return false;
    }
    out = buffer;
    return true;
}

KvString DriveName(int driveIndex)
{
    if (driveIndex < 0 || driveIndex >= kDriveLetterCount)
        return KvString();
    KvString name;
    name.Format(L"%c:", static_cast<wchar_t>(L'A' + driveIndex));
    return name;
}

void TrimPathEnd(KvString& text)
{
    if (text.IsEmpty())
        return;
    // Backslashes go first, so blanks in front of them are reached as well: "a \" becomes "a".
    RemoveTrailingBackslashes(text);
    text.TrimEnd();
}

void RemoveTrailingBackslashes(KvString& text)
{
    text.TrimEndChars(L"\\");
}

void AddTrailingBackslash(KvString& text)
{
    // An empty text stays empty, as a lone backslash would mean the root.
    if (!text.IsEmpty() && !IsSeparator(text.GetAt(text.GetLength() - 1)))
        text += L"\\";
}

void EnsureLeadingBackslash(KvString& text)
{
    if (!text.IsEmpty() && !IsSeparator(text.GetAt(0)))
        text.Insert(0, L"\\");
}

void EnsureLeadingDot(KvString& text)
{
    // txt becomes .txt; an empty extension stays empty instead of turning into a single dot.
    if (!text.IsEmpty() && text.GetAt(0) != L'.')
        text.Insert(0, L".");
}
} // namespace KvOSAL
