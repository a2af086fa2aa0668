/*
 * Splits a path text into drive, directory, title and extension, and composes it again when one of
 * them changes. SetPath stores the text and calls Split, which tests for UNC, then URL, and treats
 * the rest as local. Most setters hand the old parts with one new one to MakePath, which puts in
 * separators and ends in SetPath; SetFolder, RebuildFromParts, MoveToParent and
 * ReplaceInvalidChars join their text themselves and call SetPath directly. So the part members
 * are derived from m_path and must not be assigned anywhere but in Split.
 */
#include "foundation/paths/KvPath.h"

#include "foundation/paths/PathCanonical.h"

#include <shlwapi.h>

#include <cwctype>
#include <string>

namespace KvOSAL
{
namespace
{
std::wstring Text(const KvString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

KvString Kv(const std::wstring& text)
{
    // The text passes through a null-terminated pointer, so it ends at the first null character,
    // while Text keeps the full length.
    return KvString(text.c_str());
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool EndsWithSeparator(const std::wstring& text)
{
    return !text.empty() && IsSeparator(text.back());
}

struct Parts
{
    std::wstring drive, directory, title, extension;
};

// The title runs to the last dot of the name; the extension keeps its dot.
void SplitName(const std::wstring& name, Parts& parts)
{
    // "a.tar.gz" gives "a.tar" and ".gz"; ".cfg" gives an empty title and ".cfg". Without a dot,
    // npos as the count takes the whole name as title.
    const size_t dot = name.rfind(L'.');
    parts.title = name.substr(0, dot);
    parts.extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

// As the C run-time's splitter does it, but with no limit on a part's length.
void SplitLocal(const std::wstring& text, Parts& parts)
{
    // Only this copy is collapsed: the parts hold single backslashes while m_path keeps the text
    // as it was given.
    KvString collapsed = Kv(text);
    KvPath::CollapseDoubleBackslashes(collapsed);
    const std::wstring path = Text(collapsed);
    size_t at = 0;
    if (path.size() >= 2 && path[1] == L':')
    {
        parts.drive = path.substr(0, 2);
        at = 2;
    }
    const size_t lastSeparator = path.find_last_of(L"\\/");
    // For "C:\dir\f.txt" at is 2 and the last separator 6, so the directory is the 5 characters
    // "\dir\". The second test keeps the count from wrapping below zero when the only separator
    // stands before the colon.
    if (lastSeparator != std::wstring::npos && lastSeparator >= at)
    {
        parts.directory = path.substr(at, lastSeparator + 1 - at);
        at = lastSeparator + 1;
    }
    SplitName(path.substr(at), parts);
    // A drive with no separator after it still reports the root: "C:f.txt" has the directory "\",
    // though m_path has no backslash.
    if (!parts.drive.empty() && parts.directory.empty())
        parts.directory = L"\\";
}

void SplitUnc(const std::wstring& text, Parts& parts)
{
    const bool serverShare = PathIsUNCServerShareW(text.c_str());
    if (serverShare || PathIsUNCServerW(text.c_str()))
    {
        // A bare "\\server\share" counts as a root and gets the directory "\"; a bare "\\server"
        // has none.
        parts.drive = text;
        parts.directory = serverShare ? L"\\" : L"";
        return;
    }
    const wchar_t* rest = PathSkipRootW(text.c_str());
    if (!rest || rest == text.c_str())
    {
        parts.drive = text;
        return;
    }
    // The root without its final backslash is the drive; the rest keeps it.
    const size_t rootLength = static_cast<size_t>(rest - text.c_str()) - 1;
    Parts local;
    SplitLocal(text.substr(rootLength), local);
    // The whole struct is copied first and the drive set afterwards; the other way round, the copy
    // would wipe the drive. "\\srv\pub\d\f.txt" has a root length of 9, so "\d\f.txt" is split as
    // local text and "\\srv\pub" becomes the drive.
    parts = local;
    parts.drive = text.substr(0, rootLength);
}

void SplitUrl(const std::wstring& text, Parts& parts)
{
    size_t schemeLength = text.find(L"://");
    if (schemeLength != std::wstring::npos)
        schemeLength += 3;
    else
        schemeLength = text.find(L':') + 1; // the platform's URL test found a scheme and its colon
    const std::wstring rest = text.substr(schemeLength);
    const size_t firstSeparator = rest.find_first_of(L"/\\");
    if (firstSeparator == std::wstring::npos)
    {
        parts.drive = text;
        return;
    }
    const size_t lastSeparator = rest.find_last_of(L"/\\");
    parts.drive = text.substr(0, schemeLength + firstSeparator);
    parts.directory = rest.substr(firstSeparator, lastSeparator - firstSeparator + 1);
    SplitName(rest.substr(lastSeparator + 1), parts);
}

void TrimTrailingSpace(std::wstring& text)
{
    while (!text.empty() && iswspace(text.back()))
        text.pop_back();
}

bool IsBareDrive(const std::wstring& text)
{
    return text.size() == 2 && text[1] == L':' &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
}

// What a character becomes in a file name; 0 drops it. Characters from 256
// up are never reserved.
wchar_t FileNameCharacter(wchar_t c)
{
    if (c < 32 || c == L'?' || c == 127)
        return 0;
    switch (c)
    {
    case L'"':
        return L'\'';
    case L'*':
    case L'/':
        return L'-';
    case L':':
        return L';';
    case L'<':
        return L'(';
    case L'>':
        return L')';
    case L'|':
        return L'!';
    default:
        return c;
    }
}
} // namespace

// A virtual call from a constructor runs this class's SetPath, not an override of a derived class.
KvPath::KvPath(const wchar_t* text)
{
    SetPath(text);
}

KvPath::KvPath(const KvString& text)
{
    SetPath(text);
}

void KvPath::SetPath(const KvString& text)
{
    m_path = text;
    if (IsBareDrive(Text(m_path)))
        m_path += L'\\';
    Split();
}

void KvPath::SetPath(const wchar_t* text)
{
    // Goes through the virtual KvString overload, so a class that overrides that one sees both
    // kinds of call.
    SetPath(KvString(text));
}

void KvPath::Split()
{
    const std::wstring text = Text(m_path);
    Parts parts;
    if (PathIsUNCW(text.c_str()))
        SplitUnc(text, parts);
    else if (PathIsURLW(text.c_str()))
        SplitUrl(text, parts);
    else
        SplitLocal(text, parts);
    // All four are assigned, empty ones too, so nothing of the previous path stays behind.
    m_drive = Kv(parts.drive);
    m_directory = Kv(parts.directory);
    m_title = Kv(parts.title);
    m_extension = Kv(parts.extension);
}

void KvPath::GetParts(KvString& drive, KvString& directory, KvString& title, KvString& extension) const
{
    drive = m_drive;
    directory = m_directory;
    title = m_title;
    extension = m_extension;
}

KvString KvPath::GetDrive() const
{
    return m_drive;
}

KvString KvPath::GetDirectory() const
{
    return m_directory;
}

KvString KvPath::GetFileTitle() const
{
    return m_title;
}

KvString KvPath::GetExtension() const
{
    return m_extension;
}

KvString KvPath::GetFileName() const
{
    return m_title + m_extension;
}

KvString KvPath::GetFolder() const
{
    if (!m_drive.IsEmpty() && m_directory.IsEmpty())
        return m_drive + L"\\";
    return m_drive + m_directory;
}

bool KvPath::HasNoDrive() const
{
    return m_drive.IsEmpty();
}

void KvPath::SetFileTitle(const KvString& title)
{
    // Keeping the extension with an empty title would leave a file named just ".txt"; this way the
    // path ends with its folder.
    MakePath(m_drive, m_directory, title, title.IsEmpty() ? KvString() : m_extension);
}

void KvPath::SetExtension(const KvString& extension)
{
    MakePath(m_drive, m_directory, m_title, extension);
}

void KvPath::SetDirectory(const KvString& directory)
{
    MakePath(m_drive, directory, m_title, m_extension);
}

void KvPath::SetFileName(const KvString& name)
{
    Parts parts;
    SplitName(Text(name), parts);
    MakePath(m_drive, m_directory, Kv(parts.title), Kv(parts.extension));
}

bool KvPath::SetFolder(const KvString& folder)
{
    KvString path = folder;
    if (!path.IsEmpty() && !path.EndsWith(L"\\") && !path.EndsWith(L"/"))
        path += L'\\';
    path += m_title;
    path += m_extension;
    // The joined text is split afresh because folder may bring its own drive, or be UNC or a URL.
    SetPath(path);
    return true;
}

void KvPath::MakePath(const KvString& drive, const KvString& directory, const KvString& title,
                      const KvString& extension)
{
    // The setters pass references to this object's own members, so the arguments are copied into
    // locals before SetPath overwrites those members.
    std::wstring dir = Text(directory);
    if (!dir.empty() && dir.back() == L'\\')
    {
        const bool wasRoot = dir.find_first_not_of(L'\\') == std::wstring::npos;
        while (!dir.empty() && dir.back() == L'\\')
            dir.pop_back();
        // A root directory stays a root: "\f.txt" must not turn relative.
        if (wasRoot)
            dir = L"\\";
    }
    TrimTrailingSpace(dir);
    if (!dir.empty() && !EndsWithSeparator(dir))
        dir += L'\\';

    std::wstring drv = Text(drive);
    // With a drive the directory must begin with a separator. "C", "dir", "f" and "txt" become
    // "C:", "\dir\", "f" and ".txt", joined as "C:\dir\f.txt".
    if (!drv.empty())
    {
        if (dir.empty())
            dir = L"\\";
        else if (!IsSeparator(dir.front()))
            dir.insert(0, 1, L'\\');

        if (drv.size() >= 2 && drv[0] == L'\\' && drv[1] == L'\\')
        {
            if (drv.back() == L'\\')
                drv.pop_back();
        }
        else if (drv.find(L"://") == std::wstring::npos) // a URL's host takes no colon
        {
            while (!drv.empty() && EndsWithSeparator(drv))
                drv.pop_back();
            if (drv.empty() || drv.back() != L':')
                drv += L':';
        }
    }

    std::wstring name = Text(title);
    std::wstring ext = Text(extension);
    if (!ext.empty() && ext.front() != L'.')
        ext.insert(0, 1, L'.');
    // White space is cut only at the end of the whole name, so the blank in "a .txt" stays.
    TrimTrailingSpace(ext.empty() ? name : ext);

    SetPath(Kv(drv + dir + name + ext));
}

void KvPath::RebuildFromParts()
{
    // Joins the parts as Split left them, so a local "C:\a\\b.txt" becomes "C:\a\b.txt".
    SetPath(m_drive + m_directory + m_title + m_extension);
}

bool KvPath::AppendComponent(const KvString& relativeDirectory)
{
    KvPath relative;
    // SetDirectory ends the text with a separator, so "language" is split as a directory and not
    // as a title. A text with a drive of its own is then refused by AppendPath.
    relative.SetDirectory(relativeDirectory);
    return AppendPath(relative);
}

bool KvPath::AppendPath(const KvPath& relative)
{
    KvString otherDrive, otherDirectory, otherTitle, otherExtension;
    relative.GetParts(otherDrive, otherDirectory, otherTitle, otherExtension);
    if (!otherDrive.IsEmpty() || !otherTitle.IsEmpty() || !otherExtension.IsEmpty())
        return false;
    if (otherDirectory.IsEmpty() || otherDirectory.GetString()[0] != L'\\')
        otherDirectory.Insert(0, L"\\");

    // "\a\" and "\b\" are joined as "\a\.\b\", which resolves to "\a\b\". The dot avoids a doubled
    // backslash, and keeps the text from starting with one when this path has no directory.
    const KvString directory = CanonicalizeDirectoryText(m_directory + L"." + otherDirectory);
    MakePath(m_drive, directory, m_title, m_extension);
    return true;
}

bool KvPath::MoveToParent()
{
    std::wstring directory = Text(m_directory);
    if (directory.empty() || directory == L"\\")
        return false;
    // Without a separator the ".." would become part of the last directory name.
    if (!EndsWithSeparator(directory))
        directory += L'\\';
    std::wstring parent = Text(CanonicalizeDirectoryText(Kv(directory + L"..")));
    // Empty: a relative directory had one level; it stays relative.
    if (!parent.empty() && !EndsWithSeparator(parent))
        parent += L'\\';
    SetPath(m_drive + Kv(parent) + m_title + m_extension);
    return true;
}

bool KvPath::ReplaceInvalidChars()
{
    const std::wstring text = Text(m_path);
    if (PathIsURLW(text.c_str()) || PathIsUNCW(text.c_str()))
        return false;

    bool replaced = false;
    std::wstring clean;
    size_t at = 0;
    // The drive is copied unexamined, as its colon would otherwise become ';': "C:\a:b" gives
    // "C:\a;b".
    if (text.size() >= 2 && text[1] == L':')
    {
        clean = text.substr(0, 2);
        at = 2;
    }
    for (; at < text.size(); ++at)
    {
        const wchar_t c = text[at];
        const wchar_t kept = FileNameCharacter(c);
        // A dropped character does not set replaced, so the path can change although the result is
        // false.
        if (!kept)
            continue;
        replaced = replaced || kept != c;
        clean += kept;
    }

    // The backslash is set aside so that dots in front of it go too: "C:\a..\" becomes "C:\a\".
    // Dots ending an inner directory name stay.
    const bool trailingBackslash = !clean.empty() && clean.back() == L'\\';
    if (trailingBackslash)
        clean.pop_back();
    while (!clean.empty() && clean.back() == L'.')
        clean.pop_back();
    if (trailingBackslash)
        clean += L'\\';

    SetPath(Kv(clean));
    return replaced;
}

bool KvPath::CollapseDoubleBackslashes(KvString& text)
{
    bool found = false;
    // One pass can leave a new pair: four backslashes become two, then one. The leading pair of a
    // UNC text would be lost as well, so SplitUnc cuts off the root before it calls SplitLocal.
    while (text.Find(L"\\\\") >= 0)
    {
        text.Replace(L"\\\\", L"\\");
        found = true;
    }
    return found;
}
} // namespace KvOSAL
