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
} // namespace KvOSAL
