#pragma once
// A thin wide-text layer over SQLite 3 for the browser back-ends: a database
// connection, a query that walks the rows of one statement, and the exception
// every failure is reported by.
//
//   CppSQLite3DB db;
//   db.Open(path, true);                         // read-only
//   CppSQLite3Query rows = db.ExecuteQuery(L"SELECT url, title FROM urls");
//   for (; !rows.IsEnd(); rows.NextRow())
//       use(rows.GetFieldText(0, L""), rows.GetFieldText(1, L""));
//   rows.Finalize();
//   db.Close();
//
// Statements are compiled with the legacy UTF-16 prepare, so a schema change
// made by another connection shows in the finalise result and the statement is
// compiled and run again. A locked database is waited for up to the busy time-out.
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace webscrub
{
class CppSQLite3Exception
{
  public:
    // The wrapper's own failures (no connection, no statement, bad field index).
    static constexpr int kWrapperError = 1000;

    // The message is "<code name>[<code>]: <text>".
    CppSQLite3Exception(int code, const std::wstring& text);

    [[nodiscard]] int GetCode() const { return m_code; }
    [[nodiscard]] const std::wstring& GetErrorMessage() const { return m_message; }
    // SQLITE_OK .. SQLITE_RANGE for 0 to 25, SQLITE_ROW, SQLITE_DONE, CPPSQLITE_ERROR, else UNKNOWN_ERROR.
    [[nodiscard]] static const wchar_t* CodeName(int code);

  private:
    int m_code;
    std::wstring m_message;
};

class CppSQLite3Query
{
  public:
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd);
    CppSQLite3Query(CppSQLite3Query&& source) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& source) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    // Finalises; a failure there is swallowed.
    virtual ~CppSQLite3Query();

    [[nodiscard]] bool IsEnd() const { return m_end; }
    void NextRow();
    [[nodiscard]] int GetFieldType(int field);
    // The column as text, or fallback when it is NULL.
    [[nodiscard]] std::wstring GetFieldText(int field, const std::wstring& fallback);
    [[nodiscard]] int GetColumnCount() const { return m_columns; }
    void Finalize();

  private:
    void CheckStatement() const;
    void ReleaseStatement() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_end = true;
    int m_columns = 0;
    bool m_ownsStatement = false;
};

class CppSQLite3DB
{
  public:
    static constexpr int kBusyTimeoutMs = 1000;

    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    // Closes; a failure there is not reported.
    virtual ~CppSQLite3DB();

    void Open(const std::wstring& path);
    // Read-only opens the file through the default file layer without ever writing it.
    void Open(const std::wstring& path, bool readOnly);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_db != nullptr; }

    // Runs the statement to its end; the finalise result (0 on success).
    int ExecuteStatement(const std::wstring& sql);
    // A query standing on the first row, or at the end when there is none.
    [[nodiscard]] CppSQLite3Query ExecuteQuery(const std::wstring& sql);
    // The Windows handle the connection reads and writes its main file
    // through; null when it has none. Reads through it pass the connection's
    // own locks, which keep any other handle away from the locked bytes.
    [[nodiscard]] void* MainFileHandle() const;

  private:
    void CheckDatabase() const;
    [[nodiscard]] sqlite3_stmt* Compile(const std::wstring& sql);
    void ThrowOpenFailure(int code);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = kBusyTimeoutMs;
};
} // namespace webscrub
