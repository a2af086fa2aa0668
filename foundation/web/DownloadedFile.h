#pragma once
// What every download that is later run needs: a folder nobody else holds,
// a file name that stays one plain file in it, and the downloaded file held
// against writers from its hash check until it has been started.
//
//   const std::wstring folder = MakeDownloadFolder(temporaryFolder, L"softrefresh-");
//   const std::wstring path = folder + SafeFileName(name, L"setup");
//   ... download to path ...
//   UniqueFileHandle held = HoldFileForReading(path);
//   if (held && Sha256Matches(path, expected)) { start it; held.Reset(); }
#include "platform/Handles.h"

#include <string>

// A new, empty folder below the temporary folder (which ends with a
// backslash), named with the prefix and a fresh GUID, with a trailing
// backslash; empty when none could be made.
std::wstring MakeDownloadFolder(const std::wstring& temporaryFolder, const wchar_t* prefix);

// The name with every character a file name cannot hold replaced by "_", no
// "..", no trailing dots or blanks, and "_" in front of a reserved device
// name (CON, NUL, COM1, "con.txt" ...); the fallback when nothing is left.
std::wstring SafeFileName(const std::wstring& name, const wchar_t* fallback);

// The last segment of the URL's path (no query, no fragment) as a safe file
// name, its extension kept.
std::wstring SafeFileNameFromUrl(const std::wstring& url, const wchar_t* fallback);

// The file opened for reading with only reading shared: nobody can write,
// rename or delete it while the handle lives. A link (or a folder) at the path
// is never held: an empty handle.
UniqueFileHandle HoldFileForReading(const std::wstring& path);

// True when the file's SHA-256 is the expected hexadecimal text (any case);
// an empty expectation never matches.
bool Sha256Matches(const std::wstring& path, const std::wstring& expected);
