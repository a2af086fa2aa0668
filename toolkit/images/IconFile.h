#pragma once
// A program's icon written to disk as a PNG. The file is written whole (a new
// temporary file of a unique name beside it, renamed over the name) so a
// failed extraction leaves no partial file; an existing link at the name is
// never written through.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>

// Writes the icon at index of the source file (an .ico, a program or any file
// with a shell icon) as a PNG; true when the PNG exists afterwards. Needs GDI+
// started.
[[nodiscard]] bool SaveIconAsPNG(const std::wstring& source, const std::wstring& png, int index);

// The program's own first icon (the shell's icon when it has none that reads) as a PNG at png, replacing a
// file there; the PNG path, or empty when the program is missing or has no
// icon, the old PNG cannot be deleted, or the PNG cannot be written. Needs GDI+.
std::wstring ExtractIconToPng(const std::wstring& program, const std::wstring& png);

// Adds the file's icon from the system image list of the size given (SHIL_*)
// to imageList; when that fails, the fallback bitmap (black as its mask
// colour) if one is given. True when one of them was added.
bool AddShellIconToImageList(const std::wstring& path, HIMAGELIST imageList, int systemListSize, HBITMAP fallback);
