#pragma once
// KvPath: one path text and its parts (drive, directory, file title,
// extension). Three kinds of path are understood:
//   local  C:\dir\file.ext        drive "C:"
//   UNC    \\server\share\dir\f   drive "\\server\share"
//   URL    http://host/dir/f.ext  drive "http://host"
// The full path is the truth: every change of a part recomposes it.
#include "foundation/text/KvString.h"

namespace KvOSAL
{
// Folder numbers of the folder constructor. The numbers are fixed: callers
// and settings store them.
enum class KvFolderId : int
{
    AppData = 0,
    CommonAppData = 1,
    CommonDocuments = 2,
    CommonPrograms = 3,
    CommonStartMenu = 4,
    CommonStartup = 5,
    CommonTemplates = 6,
    Temp = 7, // the user's temporary folder
    Cookies = 8,
    Desktop = 9,
    DesktopDirectory = 10,
    Drives = 11,
    Favorites = 12,
    Fonts = 13,
    InternetCache = 14,
    LocalAppData = 15,
    MyMusic = 16,
    MyPictures = 17,
    Personal = 18,
    Profile = 19,
    Templates = 20,
    ProgramFiles = 21,
    ProgramFilesCommon = 22,
    System = 23,
    Windows = 24,
    Network = 25,
    NetHood = 26,
    CommonAdminTools = 27,
    CommonMusic = 28,
    CommonOemLinks = 29,
    CommonPictures = 30,
    CommonVideo = 31,
    ComputersNearMe = 32,
    Connections = 33,
    Documents = 34,
    MyVideo = 35,
    VstPlugins = 36, // ProgramFiles\VSTPlugins\ .
    ProgramFilesX86 = 37,
    ProgramFilesCommonX86 = 38,
    Resources = 39,
    ResourcesLocalized = 40,
    SystemX86 = 41,
    ProgramFolder = 42, // folder of the process's main file
    ProgramFile = 43,   // the process's main file itself, no trailing backslash
    History = 44,
    AdminTools = 45,
    CdBurnArea = 46,
};

// What kind of text a path holds; UNC is told before URL, both before the drive.
enum class KvPathKind : int
{
    InvalidDrive = 0, // the drive part is not a drive letter
    Relative = 1,     // no drive part
    DriveLetter = 2,
    Unc = 3,
    Url = 4,
};

// The drive index of a UNC path: not a letter, but told apart from "none" (-1).
constexpr int kUncDriveIndex = 100;
constexpr int kDriveLetterCount = 26;

class KvPath
{
  public:
    KvPath() = default;
    explicit KvPath(const wchar_t* text);
    explicit KvPath(const KvString& text);
    KvPath(const KvPath& other) = default;
    // A special folder, ending in a backslash (but for ProgramFile); empty
    // when the platform has no path for it. A sub-directory is appended.
    explicit KvPath(KvFolderId folder, const wchar_t* subDirectory = nullptr);
    // The root of drive 0..25 (A..Z); empty beyond.
    explicit KvPath(int driveIndex);
    virtual ~KvPath() = default;

    KvPath& operator=(const KvPath& other) = default;

    // Splits the text into its parts; a bare drive ("D:") gets a trailing backslash.
    virtual void SetPath(const KvString& text);
    virtual void SetPath(const wchar_t* text);

    const wchar_t* GetPath() const { return m_path.GetString(); }
    const KvString& GetPathString() const { return m_path; }
    bool IsEmpty() const { return m_path.IsEmpty(); }

    void GetParts(KvString& drive, KvString& directory, KvString& title, KvString& extension) const;
    KvString GetDrive() const;
    KvString GetDirectory() const;
    KvString GetFileTitle() const;
    KvString GetExtension() const;
    KvString GetFileName() const; // title and extension
    KvString GetFolder() const;   // drive and directory ("\" when a drive has none)
    bool HasNoDrive() const;

    // An empty title drops the extension too.
    void SetFileTitle(const KvString& title);
    void SetExtension(const KvString& extension);
    void SetDirectory(const KvString& directory);
    // Split at the last dot into title and extension.
    void SetFileName(const KvString& name);
    // The file name moved into another folder: the path becomes folder (with a
    // backslash added unless it is empty or ends in one or a slash) followed by
    // title and extension; the old drive and directory are dropped.
    bool SetFolder(const KvString& folder);

    // Composes drive, directory, title and extension with the separators
    // each needs, and sets the result as the path.
    void MakePath(const KvString& drive, const KvString& directory, const KvString& title, const KvString& extension);
    void RebuildFromParts();

    // Appends a relative directory below the current directory, keeping
    // drive, title and extension; "." and ".." are resolved.
    [[nodiscard]] bool AppendComponent(const KvString& relativeDirectory);
    // The same with the directory of a path that has nothing else (no
    // drive, title or extension; false otherwise).
    [[nodiscard]] bool AppendPath(const KvPath& relative);
    // One directory up, keeping the file name; false at the root.
    [[nodiscard]] bool MoveToParent();

    // Makes a local path usable as a file name on every file system: drops
    // control characters and '?', replaces the other reserved characters,
    // removes trailing dots. URLs and UNC paths stay as they are.
    // True when at least one character was replaced (not merely dropped).
    bool ReplaceInvalidChars();

    // Replaces every "\\" by "\" until none is left; true when any was found.
    static bool CollapseDoubleBackslashes(KvString& text);

    // Equal ignoring case; paths with "." or ".." parts are compared as
    // canonical copies. The operands stay as they are.
    bool operator==(const KvPath& other) const;
    bool operator==(const KvString& other) const;
    bool operator==(const wchar_t* other) const;
    bool operator!=(const KvPath& other) const { return !(*this == other); }
    bool operator!=(const KvString& other) const { return !(*this == other); }
    bool operator!=(const wchar_t* other) const { return !(*this == other); }

    // No "." or ".." segment in the directory part.
    [[nodiscard]] bool IsCanonical() const;
    // Resolves the "." and ".." segments; true when the path changed.
    bool Canonicalize();
    // Canonical, lower case, split again.
    void Normalize();

    [[nodiscard]] bool IsSameRoot(const KvPath& other) const;
    [[nodiscard]] bool IsSameRoot(const KvString& other) const;
    [[nodiscard]] bool IsSameRoot(const wchar_t* other) const;
    // One level up from this path is parent.
    [[nodiscard]] bool IsChildOf(const KvPath& parent) const;
    // Not equal, and the common prefix of the two is folder.
    [[nodiscard]] bool IsBelow(const KvPath& folder) const;
    [[nodiscard]] bool IsKnownFolder() const;
    [[nodiscard]] bool IsFolder(KvFolderId folder) const;

    void SetDrive(const KvString& drive);
    // Null texts count as empty.
    void MakePath(const wchar_t* drive, const wchar_t* directory, const wchar_t* title, const wchar_t* extension);
    void MakePath(int driveIndex, const wchar_t* directory, const wchar_t* title, const wchar_t* extension);
    KvString GetPathWithoutExtension() const;
    KvString GetPathWithoutDrive() const;
    [[nodiscard]] bool AppendDirectory(const wchar_t* directory);
    // Splits the text by its kind and sets the path to the parts joined again.
    void SplitAndRebuild(const KvString& text);
    // The last name of the directory part; empty when it has no leading backslash.
    KvString GetLastDirectoryName() const;
    // Replaces the last directory level by name; the result of the
    // canonicalisation (true when it changed the path), or the directory set
    // when there was none.
    bool ReplaceLastDirectory(const KvString& name);

    [[nodiscard]] bool HasDrive() const { return !m_drive.IsEmpty(); }
    [[nodiscard]] bool HasDirectory() const { return !m_directory.IsEmpty(); }
    [[nodiscard]] bool HasFileTitle() const { return !m_title.IsEmpty(); }
    [[nodiscard]] bool HasExtension() const { return !m_extension.IsEmpty(); }
    [[nodiscard]] bool HasFileName() const { return HasFileTitle() || HasExtension(); }
    [[nodiscard]] bool IsCompleteFilePath() const { return HasDrive() && HasDirectory() && HasFileTitle(); }
    [[nodiscard]] bool IsRoot() const;
    [[nodiscard]] static bool HasNoDriveText(const KvString& text);
    // The newer generation's spelling.
    [[nodiscard]] static bool HasNoDrive(const KvString& text) { return HasNoDriveText(text); }
    [[nodiscard]] bool IsUNC() const;
    [[nodiscard]] bool IsURL() const;
    [[nodiscard]] bool IsURLOrUNC() const { return IsUNC() || IsURL(); }
    [[nodiscard]] bool IsUNCServer() const;
    [[nodiscard]] bool IsUNCServerVolume() const;
    [[nodiscard]] KvPathKind GetKind() const;
    // 0..25 for A..Z, kUncDriveIndex for UNC, -1 otherwise.
    [[nodiscard]] int GetDriveIndex() const;

    // Of canonical copies; ends with a separator unless it ends with this
    // path's file name.
    KvString GetCommonPrefix(const KvPath& other) const;
    KvString GetCommonPrefix(const KvString& other) const;
    KvString GetCommonPrefix(const wchar_t* other) const;
    static KvPath FromCommonPrefix(const KvString& a, const KvString& b);
    // The platform's relative path from this path to target; out emptied on failure.
    [[nodiscard]] bool GetRelativePathTo(const KvPath& target, KvPath& out) const;
    [[nodiscard]] bool GetRelativePathTo(const KvString& target, KvString& out) const;

  private:
    void Split();

    KvString m_path;
    // The parts of m_path, split whenever it is set, so that const access
    // never writes and a shared const path may be read from any thread.
    KvString m_drive;
    KvString m_directory;
    KvString m_title;
    KvString m_extension;
};
// Texts of paths.
KvString DriveName(int driveIndex); // "C:" for 2; empty outside 0..25
void TrimPathEnd(KvString& text);   // trailing backslashes (if any), then white space
void RemoveTrailingBackslashes(KvString& text);
void AddTrailingBackslash(KvString& text);   // unless empty or ending with "\" or "/"
void EnsureLeadingBackslash(KvString& text); // unless empty or beginning with a separator
void EnsureLeadingDot(KvString& text);       // for extensions; unless empty

// Steps over drive indexes: Next up to 26, Previous down to -1.
class KvDriveIterator
{
  public:
    explicit KvDriveIterator(int index = 0) : m_index(index) {}
    int Next()
    {
        if (m_index < kDriveLetterCount)
            ++m_index;
        return m_index;
    }
    int Previous()
    {
        if (m_index >= 0)
            --m_index;
        return m_index;
    }
    [[nodiscard]] int GetIndex() const { return m_index; }

  private:
    int m_index;
};
} // namespace KvOSAL
