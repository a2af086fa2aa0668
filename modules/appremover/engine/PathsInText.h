#pragma once
// The paths a registry value or a task's action names, read the way Windows
// and the programs that wrote them read them: a command line with its
// arguments, a switch that carries a path (-f"C:\..."), a rundll32 entry after
// a comma, a list separated by semicolons, and %variables% whatever the
// value's type. What the text leaves open (where an unquoted path with blanks
// ends) is decided by the disk first, by the shape of the text only where the
// disk cannot tell or is not asked (a share or a network drive, whose server
// may keep a search waiting).
//
//   for (const std::wstring& path : PathsInText(L"rundll32.exe \"C:\\Program Files\\Tool\\tool.dll\",Uninstall"))
//       ... "C:\Program Files\Tool\tool.dll"
//
// The paths are spelt as the text spells them (8.3 names, "." and ".." as
// written); the index of what the machine uses makes them comparable.
#include <string>
#include <vector>

namespace appremover
{
// Every absolute path (a drive's or a share's) in the text, after its
// variables are expanded. %ProgramFiles% and %CommonProgramFiles% are read as
// both program-files folders of a 64-bit Windows: the value does not say which
// view the program that wrote it ran in.
[[nodiscard]] std::vector<std::wstring> PathsInText(const std::wstring& text);

// A text that is one path as a whole (a SharedDLLs name, a folder the
// Installer lists), its variables expanded as above: one spelling, or two.
[[nodiscard]] std::vector<std::wstring> ExpandedPath(const std::wstring& text);

// The file a service's ImagePath or ServiceDll names, read as the service
// control manager reads it: a quoted or plain command line, the "\??\" and
// "\SystemRoot\" forms, and a path relative to the Windows folder. Empty when
// it names none.
[[nodiscard]] std::wstring ServiceImageFile(const std::wstring& imagePath, const std::wstring& windowsFolder);

// The file or folder a Windows Installer component's key path names: a
// folder ends in a backslash, and a file whose use SharedDLLs counts has "?"
// after its drive letter. Empty for a key path that is a registry value
// ("02:\SOFTWARE\...") or no path at all.
[[nodiscard]] std::wstring ComponentKeyPathFile(const std::wstring& keyPath);
} // namespace appremover
