#pragma once
// A program's icon written to disk as a PNG. The file is written whole (a new
// temporary file of a unique name beside it, renamed over the name) so a
// failed extraction leaves no partial file; an existing link at the name is
// never written through.
#include <string>

// Writes the icon at index of the source file (an .ico, a program or any file
// with a shell icon) as a PNG; true when the PNG exists afterwards. Needs GDI+
// started.
[[nodiscard]] bool SaveIconAsPNG(const std::wstring& source, const std::wstring& png, int index);
