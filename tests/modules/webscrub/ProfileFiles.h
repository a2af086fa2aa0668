#pragma once
// Planting a browser's files and databases in the prefix for the back-end
// tests, and reading them back byte for byte. Removal is always of one plain
// file at a time, never a tree, so no planted link is ever followed.
#include <string>
#include <vector>

namespace WebscrubTests
{
// The file's bytes, or "(missing)".
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// Makes every folder on the way to the last backslash of path.
void MakeFolders(const std::wstring& path);
// Writes the file (and the folders on its way); false when it cannot be made.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// Creates the database afresh and runs the statements on it; false when one fails.
bool MakeDatabase(const std::wstring& path, const std::vector<std::wstring>& statements);
// Runs the statements on an existing database (gtest failures on error).
void RunSql(const std::wstring& path, const std::vector<std::wstring>& statements);
// "SELECT count(*)" of the table, opened read-only; -1 when it cannot be read.
int Rows(const std::wstring& path, const std::wstring& table);
// The local application data folder of the prefix's user, with a backslash.
std::wstring LocalAppData();
} // namespace WebscrubTests
