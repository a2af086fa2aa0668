#pragma once
// Copies of a browser's database beside it: the read copy a count works on and
// the backup a clear takes first. The browser's folder belongs to the user while
// the cleaner may run elevated, so a name there can hold a planted link; a copy
// is only ever written over nothing or over a plain file of its own name.
#include <string>

namespace webscrub
{
// "History" with " copy" gives "History copy"; "a.db" gives "a copy.db".
[[nodiscard]] std::wstring SiblingPath(const std::wstring& path, const wchar_t* suffix);

// True when nothing is at path, or a plain file that resolves to path itself.
[[nodiscard]] bool IsOwnPlainFileOrAbsent(const std::wstring& path);

// Copies source to target unless target is a link, a folder or another file's
// name (logged); true when the copy was made.
bool PlaceCopy(const std::wstring& source, const std::wstring& target);

// Copies the whole file behind an open handle to target, with PlaceCopy's
// refusals; the handle is read by offset and its position left alone. A
// target left half-written is removed.
bool PlaceCopyOfOpenFile(void* source, const std::wstring& target);
} // namespace webscrub
