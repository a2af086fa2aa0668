#pragma once
// What the registry cleaner logs about a program file: its long path, its
// last-write time, the twelve standard texts of its version resource and the
// four parts of its file version.
#include <windows.h>

namespace regtools
{

constexpr int kVersionTextCount = 12;
constexpr int kVersionTextLength = 128;
constexpr int kFileInfoPathLength = 1024;

// The version texts in the order of FileInfo::values.
enum VersionText
{
    Comments,
    CompanyName,
    ProductName,
    ProductVersion,
    LegalCopyright,
    LegalTrademarks,
    FileDescription,
    PrivateBuild,
    SpecialBuild,
    FileVersion,
    InternalName,
    OriginalFilename,
};

struct FileInfo
{
    wchar_t values[kVersionTextCount][kVersionTextLength]; // empty when absent
    wchar_t path[kFileInfoPathLength];                     // in: the file; out: its long form
    WORD revision;                                         // low half of the least significant version word
    WORD build;
    WORD minor;
    WORD major;
    SYSTEMTIME lastWritten; // local time
    DWORD flags;            // zeroed here, kept for the caller
};

// Rewrites the whole record for the file its path names. 0: the file could not
// be opened; 1: no version resource could be read; otherwise the number of
// version texts found for the chosen language (1 when no string table was
// examined), plus 1 when the fixed version information is present.
[[nodiscard]] DWORD GetFileInfo(FileInfo& record);
// Reads the twelve texts below prefix ("\StringFileInfo\04090000\" and the
// like) into the record; the number found, empty ones included.
int ReadVersionStrings(const void* versionData, const wchar_t* prefix, FileInfo& record);

} // namespace regtools
