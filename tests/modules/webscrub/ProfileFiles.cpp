/*
 * Creates files and SQLite databases for the tests, reads them back, and puts databases into
 * states in which they cannot be read. The writing helpers first make the folders on the way, then
 * replace whatever was at the path. Failures reach the caller as return values in some helpers and
 * as gtest failures in others, so the latter need a running test. UnreadableDatabase ties its
 * damage to its own lifetime: the constructor applies one kind and the destructor undoes it.
 */
#include "tests/modules/webscrub/ProfileFiles.h"

#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <sqlite3.h>
#include <windows.h>

using namespace webscrub;

namespace WebscrubTests
{
std::string ReadBytes(const std::wstring& path)
{
    // Sharing both reading and writing lets this open a file that another handle still has open
    // for writing, provided that handle shares reading.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    // The string is sized from the file first and cut to the count actually read afterwards, so a
    // short read leaves no padding of zero bytes.
    std::string bytes(static_cast<size_t>(GetFileSize(file, nullptr)), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolders(const std::wstring& path)
{
    // The search starts at index 3, past the "C:\" of a drive path. For C:\a\b.txt it finds the
    // backslash at index 4 and makes C:\a; the last part is taken as a file name. Failures are
    // ignored because a folder that exists already is one of them.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    MakeFolders(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return written == bytes.size();
}

bool MakeDatabase(const std::wstring& path, const std::vector<std::wstring>& statements)
{
    MakeFolders(path);
    // Without the delete, the statements would run on top of tables left by an earlier run.
    DeleteFileW(path.c_str());
    CppSQLite3DB db;
    db.Open(path);
    for (const std::wstring& statement : statements)
    {
        if (db.ExecuteStatement(statement) != 0)
            return false;
    }
    db.Close();
    return true;
}

void BuildFromSchema(const std::wstring& path, const wchar_t* schema)
{
    const std::string sql = TestSupport::ReadWholeFile(TestSupport::ProgramFolder() + L"webscrub-schemas\\" + schema);
    ASSERT_FALSE(sql.empty()) << Utf8(schema);
    MakeFolders(path);
    DeleteFileW(path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Utf8(path).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs the whole script, statement by statement, and stops at the first error.
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text belongs to SQLite, so it is copied before sqlite3_free. The assertion comes last
    // because a failing one returns at once and would skip the close.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << Utf8(schema) << ": " << message;
}

void RunSql(const std::wstring& path, const std::vector<std::wstring>& statements)
{
    CppSQLite3DB db;
    db.Open(path);
    for (const std::wstring& statement : statements)
        ASSERT_EQ(db.ExecuteStatement(statement), 0) << statement;
    db.Close();
}

int Rows(const std::wstring& path, const std::wstring& table)
{
    try
    {
        CppSQLite3DB db;
        // Opened read-only, so counting cannot change the database under test.
        db.Open(path, true);
        CppSQLite3Query rows = db.ExecuteQuery(L"SELECT count(*) FROM " + table);
        return std::stoi(rows.GetFieldText(0, L"-1"));
    }
    catch (const CppSQLite3Exception&)
    {
        return -1;
    }
}

std::wstring LocalAppData()
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return std::wstring(path) + L"\\";
}

const char* NameOf(Unreadable how)
{
    switch (how)
    {
    case Unreadable::Held:
        return "held without sharing";
    case Unreadable::Locked:
        return "locked exclusively";
    case Unreadable::CutShort:
        return "cut short";
    }
    return "?";
}

UnreadableDatabase::UnreadableDatabase(const std::wstring& path, Unreadable how) : m_path(path)
{
    switch (how)
    {
    case Unreadable::Held:
        // Share mode 0 works in both directions: it shuts later openers out, and it fails if a
        // handle is already open, so connections must be closed beforehand.
        m_held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(m_held, INVALID_HANDLE_VALUE);
        break;
    case Unreadable::Locked:
        m_lock = std::make_unique<CppSQLite3DB>();
        m_lock->Open(path);
        EXPECT_EQ(m_lock->ExecuteStatement(L"BEGIN EXCLUSIVE"), 0);
        break;
    case Unreadable::CutShort:
        m_bytes = ReadBytes(path);
        // Past the header, short of the last page.
        EXPECT_GT(m_bytes.size(), 200u);
        // Half plus 100 bytes is less than the whole once the size exceeds 200. A file of 8192
        // bytes keeps 4196.
        EXPECT_TRUE(WriteBytes(path, m_bytes.substr(0, m_bytes.size() / 2 + 100)));
        break;
    }
}

UnreadableDatabase::~UnreadableDatabase()
{
    // Each kind sets a different member, so these checks find the one to undo.
    // INVALID_HANDLE_VALUE is not null and needs its own test.
    if (m_held && m_held != INVALID_HANDLE_VALUE)
        CloseHandle(m_held);
    if (m_lock)
    {
        m_lock->ExecuteStatement(L"ROLLBACK");
        m_lock->Close();
    }
    if (!m_bytes.empty())
        WriteBytes(m_path, m_bytes);
}

} // namespace WebscrubTests
