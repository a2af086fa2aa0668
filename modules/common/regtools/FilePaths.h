#pragma once
// File references in registry values: whether a text names an existing file,
// in all the forms registry values use (quoted or unquoted command lines with
// arguments, environment variables, short names, "\SystemRoot\" and "\??\"
// prefixes, System32 and Program Files paths of the other registry view, a
// drive colon stored as "?", bare program names on the search path), and the
// folder and path routines that rest under it.
#include <windows.h>

#include <cstddef>

namespace regtools
{

// What a file reference was found to be. A file counts as missing only when
// the system said "file not found" or "path not found" for a plain path on a
// present, fixed, local drive. UNC and relative paths, removable and network
// drives, unexpanded variables, denied access and command lines whose
// arguments could not be told apart are unknown, and unknown is never a
// problem. Missing is 0, so a caller that reads the result as a truth value
// takes only a proven miss as "not found".
enum FileResolution : int
{
    FileMissing = 0,
    FileFound = 1,
    FileUnknown = 2,
};

// Path kinds (a leading double quote is skipped; "valid" is a character of
// IsValidFileNameChar).
namespace PathKind
{
constexpr int kNone = 0;
constexpr int kDotRelative = 1;    // ".\" and a valid character
constexpr int kDotDotRelative = 2; // "..\" and a valid character
constexpr int kUnc = 3;            // "\\" and a letter
constexpr int kLongPrefix = 4;     // "\\?\" and a valid character
constexpr int kDriveRooted = 8;    // letter, ":\" and a valid character
constexpr int kDriveRelative = 16; // letter, ":" and a valid character
constexpr int kDriveQuestion = 32; // letter, "?\" and a valid character (a damaged drive colon)
} // namespace PathKind

// While one lives on a thread, each drive's type is asked of the system once
// and kept: a scan resolves thousands of paths on the same few drives, and the
// question costs milliseconds under some systems. A scan makes one for its run,
// so a drive plugged in between two runs is seen by the next; outside one,
// every question goes to the system.
class DriveTypeMemory
{
  public:
    DriveTypeMemory();
    ~DriveTypeMemory();
    DriveTypeMemory(const DriveTypeMemory&) = delete;
    DriveTypeMemory& operator=(const DriveTypeMemory&) = delete;

  private:
    friend UINT DriveTypeOfRoot(const wchar_t* root);
    UINT m_types[26] = {}; // the system's answer + 1; 0 not asked yet
    DriveTypeMemory* m_outer = nullptr;
};
// GetDriveTypeW of root, through the thread's DriveTypeMemory when one lives
// and root is a plain drive root ("C:\").
[[nodiscard]] UINT DriveTypeOfRoot(const wchar_t* root);

// Tries the readings of path in a fixed order; the whole text is judged,
// however long. On FileFound path receives the reading that exists (its long
// form when longName is set), when it fits in maxLength characters (with its
// terminator); otherwise path is left as it was. Paths on drives that are not
// fixed are not touched and come back unknown.
[[nodiscard]] FileResolution ResolveFilePath(wchar_t* path, size_t maxLength, bool nativeFirst, bool longName = true);
// Tests path and its System32, SysWOW64, Sysnative and Program Files variants
// of the other view; the attributes of the first that exists (path then holds
// it), or INVALID_FILE_ATTRIBUTES with path as it was.
[[nodiscard]] DWORD CheckFileRedirected(wchar_t* path, size_t maxLength, bool nativeFirst);
// Whether path lies in a folder the file-system redirection maps (System32,
// SysWOW64, Program Files and their twins) on a machine whose redirection the
// mapping does not know (ARM64, unknown): such a miss proves nothing.
[[nodiscard]] bool IsUnmappedRedirectedPath(const wchar_t* path, unsigned short nativeMachine);
// Decides for a reading that does not exist whether it is proven missing.
[[nodiscard]] FileResolution ClassifyUnresolvedPath(const wchar_t* reading);

// Cuts command arguments off path; the number of cuts made.
int StripCommandArguments(wchar_t* path);
// Letter, "?", backslash (after an optional double quote) gets its ":" back.
bool FixDriveColon(wchar_t* path);
[[nodiscard]] int GetPathKind(const wchar_t* path);
// Kinds 1 to 31 (a damaged drive colon does not count).
[[nodiscard]] bool IsAbsoluteOrRelativePath(const wchar_t* path);

// The system folder with a trailing backslash: the native one or the 32-bit
// one for a 32-bit process on 64-bit Windows; the length.
size_t GetSystemFolder(wchar_t* buffer, size_t maxLength, bool nativeView);
// A shell folder by CSIDL; S_OK, or E_FAIL when the buffer stays empty.
[[nodiscard]] HRESULT GetFolderPath(wchar_t* buffer, size_t maxLength, int csidl);
// The long form of source, or source itself; the length of target.
size_t GetLongPath(const wchar_t* source, wchar_t* target, size_t maxLength);
// CreateDirectoryW, with the "\\?\" prefix for paths of 260 characters or more.
BOOL CreateDirectoryLong(const wchar_t* path);
// Replaces path by its full path; the result of GetFullPathNameW.
DWORD GetFullPathInPlace(wchar_t* path, size_t bufferLength);
// Adds (within maxLength characters) or removes a final backslash.
void SetTrailingBackslash(wchar_t* path, size_t maxLength, bool add);
// The install configuration file beside the program or this module, or one or
// two folders above the module; an empty text when none names a language.
[[nodiscard]] const wchar_t* LocateInstallCfg();

} // namespace regtools
