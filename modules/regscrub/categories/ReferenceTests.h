#pragma once
// The tests the scan categories share to decide whether a registry entry
// still points at something real: program and file references, ProgIDs,
// registered applications, Explorer's per-extension records and the
// content-type lookups. They only read, through the engine's registry
// locations, and answer "not found" once the engine's abort flag is set.
#include "modules/regscrub/categories/RegistryLocations.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace regscrub
{

class RegCleanerEngine;

// Results of TestProgramReference. Only a proven miss is 0: a reference the
// file test cannot decide (relative, network, unexpanded) counts as there.
enum ProgramReference : int
{
    ReferenceMissing = 0,
    ReferenceFound = 1,    // the text as a whole names an existing file
    ReferenceFoundCut = 2, // found once cut after its ".exe" or ".dll"
    ReferenceUnknown = 3,  // cannot be told: never a problem
};

enum ReferenceForm : int
{
    PlainForm = 0,       // a path
    CommandLineForm = 1, // a command line, icon reference or rundll32 call
};

// CheckProgId bits.
namespace ProgIdBits
{
constexpr int kVerb = 0x1;         // a shell verb names an existing program
constexpr int kIcon = 0x2;         // the DefaultIcon names an existing file
constexpr int kFriendlyName = 0x4; // a FriendlyTypeName value exists
constexpr int kOtherKeys = 0x8;    // sub-keys other than shell and DefaultIcon
constexpr int kOtherValues = 0x10; // NoOpen, or values other than NoOpen, default and FriendlyTypeName
constexpr int kUsable = 0xF;
} // namespace ProgIdBits

// Bits of the Explorer record tests.
constexpr int kValidProgramFound = 1;
constexpr int kInvalidProgramFound = 2;

// HKCU and HKLM SOFTWARE\Classes with their Wow6432Node twins: the roots of
// CheckProgId, the content-type lookups and the file-type category.
extern const RootRow ClassesRoots[4];

// May rewrite text (capacity characters) with the resolved path.
[[nodiscard]] int TestProgramReference(wchar_t* text, size_t capacity, bool native, int form);
[[nodiscard]] int TestProgramReference(const std::wstring& text, bool native, int form);
// "%SystemRoot%\System32\rundll32.exe" expanded, once.
[[nodiscard]] const std::wstring& GetRunDll32Path();

[[nodiscard]] int CheckProgId(RegCleanerEngine& engine, REGSAM rights, const wchar_t* progId);
// 0 cannot tell, 1 a verb works, 2 "shell" exists but no verb works.
[[nodiscard]] int CheckShellVerbs(RegCleanerEngine& engine, HKEY key, REGSAM rights, const wchar_t* keyText);
// Non-zero when registered.
[[nodiscard]] int CheckRegisteredApplication(RegCleanerEngine& engine, REGSAM rights, const wchar_t* name);
[[nodiscard]] int CheckExplorerFileExt(RegCleanerEngine& engine, HKEY root, REGSAM rights, const wchar_t* key);
[[nodiscard]] int CheckOpenWithList(RegCleanerEngine& engine, HKEY key, REGSAM rights);
[[nodiscard]] int CheckOpenWithProgids(RegCleanerEngine& engine, HKEY key, REGSAM rights);
[[nodiscard]] int CheckUserChoice(RegCleanerEngine& engine, HKEY key, REGSAM rights);

// Empty when not found; the last classes root that has the value wins.
[[nodiscard]] std::wstring GetContentTypeExtension(RegCleanerEngine& engine, REGSAM rights, const wchar_t* type);
[[nodiscard]] std::wstring GetContentTypeClsid(RegCleanerEngine& engine, REGSAM rights, const wchar_t* type);
// The first classes root (per-user before machine, native before 32-bit) that has one.
[[nodiscard]] std::wstring GetInprocServerOfClsid(RegCleanerEngine& engine, REGSAM rights, const wchar_t* clsid);

// 1-based row, 0 when unknown (case ignored).
[[nodiscard]] int IsKnownContentType(const wchar_t* text);
[[nodiscard]] int IsKnownPerceivedType(const wchar_t* text);

} // namespace regscrub
