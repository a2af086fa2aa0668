#pragma once
// Whether a browser's database file can be read at all before anything opens
// it: a running browser may hold it without sharing, and a file cut short
// (a copy or a disk that failed) reads as fewer rows or none without SQLite
// noticing, since it only complains about the pages a statement touches.
#include <string>

namespace webscrub
{
// Why the file cannot be read as a whole database; empty when it can (or is
// empty, which SQLite reads as a database without tables). The file is opened
// for reading only, sharing everything, so a browser holding it loses nothing.
[[nodiscard]] std::wstring DatabaseFileProblem(const std::wstring& path);
} // namespace webscrub
