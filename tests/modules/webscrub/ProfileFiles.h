#pragma once
// Planting a browser's files and databases in the prefix for the back-end
// tests, and reading them back byte for byte. Removal is always of one plain
// file at a time, never a tree, so no planted link is ever followed.
#include "modules/webscrub/sqlite/CppSQLite3.h"

#include <memory>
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
// The database made afresh from a browser's own layout in the test programs'
// webscrub-schemas\ folder (gtest failures when it cannot be made).
void BuildFromSchema(const std::wstring& path, const wchar_t* schema);
// Runs the statements on an existing database (gtest failures on error).
void RunSql(const std::wstring& path, const std::vector<std::wstring>& statements);
// "SELECT count(*)" of the table, opened read-only; -1 when it cannot be read.
int Rows(const std::wstring& path, const std::wstring& table);
// The local application data folder of the prefix's user, with a backslash.
std::wstring LocalAppData();

// How a running browser or a failed disk leaves a database unreadable.
enum class Unreadable
{
    Held,     // opened by another program without sharing
    Locked,   // under another connection's exclusive SQLite lock
    CutShort, // truncated to part of its pages
};
const char* NameOf(Unreadable how);

// Makes the database unreadable that way while the object lives, and whole again after.
class UnreadableDatabase
{
  public:
    UnreadableDatabase(const std::wstring& path, Unreadable how);
    ~UnreadableDatabase();
    UnreadableDatabase(const UnreadableDatabase&) = delete;
    UnreadableDatabase& operator=(const UnreadableDatabase&) = delete;

  private:
    std::wstring m_path;
    std::string m_bytes;
    void* m_held = nullptr;
    std::unique_ptr<webscrub::CppSQLite3DB> m_lock;
};
} // namespace WebscrubTests
