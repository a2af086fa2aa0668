#pragma once
// The rules by which an Uninstall key's values become a program record: the
// display name without its version, the version numbers and which of two
// wins, the program a command starts, the silent uninstall command and the
// install date. Pure apart from the file tests named below.
//
//   StripVersionFromName(L"Example Tool 2.5.1 (x64)")   L"Example Tool (x64)"
//   GetBetterVersionEXE(L"2.0", L"1.9.5.3")             L"2.0" (first parts differ: the registry's)
//   GetRealBetterVersion(L"1.10", L"1.9")               L"1.10"
#include "modules/common/software/SoftwareProductRecord.h"

#include <cstdint>
#include <functional>
#include <string>

namespace software
{
// The installer marker of NSIS uninstallers, and the size from which a file is not read for it.
constexpr char kNsisMarker[] = "Nullsoft.NSIS";
constexpr int64_t kNsisProbeLimit = 5000000;

[[nodiscard]] std::wstring StripVersionFromName(const std::wstring& text);
// The first dotted version number of the text with its blanks removed; empty without one.
[[nodiscard]] std::wstring ExtractVersionNumber(const std::wstring& text);
// a is the registry's version, b the program file's. Differing first parts keep
// a: a file version of another numbering is not trusted over the registry.
[[nodiscard]] std::wstring GetBetterVersionEXE(const std::wstring& a, const std::wstring& b);
// The higher version, part by part from the first; equal ones give the longer.
[[nodiscard]] std::wstring GetRealBetterVersion(const std::wstring& a, const std::wstring& b);

// The program file of a command line: the quoted part, the whole text without
// a blank, or its longest beginning that names an existing file or folder (else
// the text before the first blank).
[[nodiscard]] std::wstring GetProgramFromCommand(const std::wstring& command);
// True for an existing file, not a folder.
[[nodiscard]] bool IsExistingFile(const std::wstring& path);
// True for an existing file under the probe limit whose bytes hold the NSIS marker.
[[nodiscard]] bool IsNsisUninstaller(const std::wstring& path);

// Builds QUninst (and empties UninstallerPath for Windows Installer commands)
// from UninstCmd, the key name and the display name. isNsis tests an
// uninstaller file; QUninst may already hold the key's QuietUninstallString.
void ApplySilentRules(SoftwareProductRecord& record, const std::wstring& keyName,
                      const std::function<bool(const std::wstring&)>& isNsis = IsNsisUninstaller);
// The switch inserted after position p of the command: behind a closing quote
// there, else with the command's first p characters quoted.
[[nodiscard]] std::wstring InsertSwitchAfter(const std::wstring& command, size_t p, const std::wstring& switchText);

// Seconds since 1970 of local midnight of an InstallDate value of exactly 8
// digits (yyyymmdd, the day carried over as a calendar does); 0 for anything
// else and for years before 1970, which the conversion cannot express.
[[nodiscard]] int64_t InstallDateFromText(const std::wstring& value);

// True when a field the user sees or the service is told differs.
[[nodiscard]] bool HasProductChanged(const SoftwareProductRecord& before, const SoftwareProductRecord& after);
// A record holding only what HasProductChanged compares, copied from record:
// the one a build keeps of its start.
[[nodiscard]] SoftwareProductRecord ChangeFieldsOf(const SoftwareProductRecord& record);
} // namespace software
