#pragma once
// The files a file setting edits, and how they are read and written.
//
//   SettingFileSet set = ReadFileSet(pathElement);   base folder + files, in the order found
//   SettingFileText text;
//   if (ReadSettingFile(set.base, file, text)) ... WriteSettingFile(set.base, file, text);
//
// A file is only ever edited in place: never created, never through a link
// (no folder from the base down to it may be a reparse point, and the path
// the system finally opens must lie below the base), never when read-only
// (it is read, so its value is reported, but no setting changes it), never
// above 32 MiB. Its encoding (UTF-16 LE/BE or UTF-8 with their marks, UTF-8
// without a mark, else the ANSI code page) and its line ends are kept, and a
// write replaces it whole or not at all, through a temporary file of a fresh
// name (foundation/paths/FileReplace.h).
#include "foundation/text/KvString.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class SimpleXMLElement;

namespace netboost
{
constexpr unsigned long long kMaxSettingFileBytes = 32ull * 1024 * 1024;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The special folder of a CSIDL number with a trailing backslash, empty when unknown.
using SpecialFolderResolver = std::function<KvString(int csidl)>;
// Tests map the folders into sandboxes; an empty function restores the shell's.
void SetSpecialFolderResolver(SpecialFolderResolver resolver);
KvString ResolveSpecialFolder(int csidl);

struct SettingFileSet
{
    KvString base; // what no edit may leave: the special folder, else the folder text
    std::vector<KvString> files;
    // Files the search found but could not tell from each other (two names of the
    // form its text means side by side): the setting may live in either, so a
    // check cannot call it optimal and a reset cannot know it reached every file.
    std::vector<KvString> undecided;
};

// From a "path" element: csidl folder + folder, then fileName or the files found by searchFileName.
SettingFileSet ReadFileSet(SimpleXMLElement* pathElement);

// Whether a file name is one a searchFileName text means: the name itself
// (case counts), or, for a text without an extension, the text with one
// extension when no file of the very name and no second name of that form
// stands beside it (filesBeside: the names of the files in the same folder);
// with a second such name beside it, the search cannot tell (Undecided).
// Backups and partial copies beside a setting's file are never among them, nor
// do they make it ambiguous: names with a second extension
// ("operaprefs.ini.bak", "operaprefs.ini.partial") and the copies editors and
// tools keep (IsCopyName: "operaprefs.ini~", "operaprefs.bak").
enum class SearchName
{
    NotMeant,
    Meant,
    Undecided,
};
[[nodiscard]] SearchName SearchNameMeaning(const std::wstring& text, const std::wstring& name,
                                           const std::function<std::vector<std::wstring>()>& filesBeside);
// A name that marks a kept copy of another file: ending in "~", or with the
// extension of a backup or temporary copy (".bak", ".old", ".orig", ".backup",
// ".tmp", ".temp", ".sav", ".swp"), in any case.
[[nodiscard]] bool IsCopyName(const std::wstring& name);

enum class TextEncoding
{
    Ansi,
    Utf8,
    Utf8Mark,
    Utf16Le,
    Utf16Be,
};

struct SettingFileText
{
    std::wstring text;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Whoever marked a file read-only wants it kept as it is: a setting reads it,
// but reports what it would change there as not changeable instead.
[[nodiscard]] bool IsReadOnlySettingFile(const KvString& path);
// No file at the path (its name or a folder on the way missing): what a setting
// reads there is simply not there. Any other path that cannot be read was not
// reached, and its setting's state is not known.
[[nodiscard]] bool IsMissingSettingFile(const KvString& path);

// False (logged) for a file that is missing, refused or unreadable.
[[nodiscard]] bool ReadSettingFileBytes(const KvString& base, const KvString& path, std::string& bytes);
[[nodiscard]] bool ReadSettingFile(const KvString& base, const KvString& path, SettingFileText& text);
// The same for a file an edit read in the ANSI code page: it is read that way
// again while its bytes allow, though the edit may have left it valid UTF-8,
// so the text the edit replaced is written back as the bytes it was.
[[nodiscard]] bool ReadSettingFileAsBefore(const KvString& base, const KvString& path, TextEncoding before,
                                           SettingFileText& text);
// False (logged) for a file that is missing, read-only or refused, or a write that failed (the file then unchanged).
[[nodiscard]] bool WriteSettingFileBytes(const KvString& base, const KvString& path, const std::string& bytes);
[[nodiscard]] bool WriteSettingFile(const KvString& base, const KvString& path, const SettingFileText& text);

// The full path in its long form, as paths are compared (the full form alone
// for a path that does not exist); empty when none can be made.
std::wstring FullLongPath(const std::wstring& path);
// The path the system finally opens after every link, without "\\?\"; empty when it does not open.
std::wstring FinalPath(const std::wstring& path);
std::wstring LowerText(std::wstring text);

// The decoding and encoding themselves.
SettingFileText DecodeText(const std::string& bytes);
// The decoding as ReadSettingFileAsBefore does it.
SettingFileText DecodeTextAsBefore(const std::string& bytes, TextEncoding before);
std::string EncodeText(const SettingFileText& text);
} // namespace netboost
