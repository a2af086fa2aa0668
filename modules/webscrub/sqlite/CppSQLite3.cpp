/*
 * Wraps a SQLite connection and its statements so that handles are released on every path and
 * errors carry SQLite's own text. The database object compiles SQL and hands a stepped statement
 * to a query object, which then owns it and finalises it once. The query keeps only a plain
 * pointer to the connection, for error messages, so queries must be finished before their database
 * is closed. Codes are taken from the finalise rather than the step, because the legacy prepare
 * reports the real cause only there.
 */
#include "modules/webscrub/sqlite/CppSQLite3.h"

#include <sqlite3.h>
#include <windows.h>

#include <array>
#include <cwchar>
#include <utility>

namespace webscrub
{
namespace
{
// The position in the table is the SQLite result code, so the order must not change: index 5 is
// SQLITE_BUSY.
constexpr std::array<const wchar_t*, 26> kCodeNames = {
    L"SQLITE_OK",       L"SQLITE_ERROR",   L"SQLITE_INTERNAL", L"SQLITE_PERM",     L"SQLITE_ABORT",
    L"SQLITE_BUSY",     L"SQLITE_LOCKED",  L"SQLITE_NOMEM",    L"SQLITE_READONLY", L"SQLITE_INTERRUPT",
    L"SQLITE_IOERR",    L"SQLITE_CORRUPT", L"SQLITE_NOTFOUND", L"SQLITE_FULL",     L"SQLITE_CANTOPEN",
    L"SQLITE_PROTOCOL", L"SQLITE_EMPTY",   L"SQLITE_SCHEMA",   L"SQLITE_TOOBIG",   L"SQLITE_CONSTRAINT",
    L"SQLITE_MISMATCH", L"SQLITE_MISUSE",  L"SQLITE_NOLFS",    L"SQLITE_AUTH",     L"SQLITE_FORMAT",
    L"SQLITE_RANGE"};

const wchar_t kNotOpen[] = L"Database not open";
const wchar_t kNoStatement[] = L"Null Virtual Machine pointer";
const wchar_t kBadField[] = L"Invalid field index requested";

std::wstring ConnectionMessage(sqlite3* db)
{
    // SQLite owns this text and may overwrite it at the next call on the connection, so it is
    // copied at once.
    const void* text = db ? sqlite3_errmsg16(db) : nullptr;
    return text ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring();
}

std::string ToUtf8(const std::wstring& text)
{
    // WideCharToMultiByte fails for a length of 0, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The first call only measures, the second fills the buffer. The length is passed without the
    // terminator, so none ends up inside the result.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), result.data(), bytes, nullptr,
                            nullptr);
    return result;
}
} // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, const std::wstring& text) : m_code(code)
{
    // Code 5 with the text "database is locked" gives "SQLITE_BUSY[5]: database is locked".
    m_message = std::wstring(CodeName(code)) + L"[" + std::to_wstring(code) + L"]: " + text;
}

const wchar_t* CppSQLite3Exception::CodeName(int code)
{
    // The lower bound matters too: a negative code would become a huge index after the cast.
    if (code >= 0 && code < static_cast<int>(kCodeNames.size()))
        return kCodeNames[static_cast<size_t>(code)];
    switch (code)
    {
    case SQLITE_ROW:
        return L"SQLITE_ROW";
    case SQLITE_DONE:
        return L"SQLITE_DONE";
    case kWrapperError:
        return L"CPPSQLITE_ERROR";
    default:
        return L"UNKNOWN_ERROR";
    }
}

// ---- query

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd)
    : m_db(db), m_statement(statement), m_end(atEnd), m_columns(sqlite3_column_count(statement)), m_ownsStatement(true)
{
}

// The members' default initialisers have run by now, so the assignment finds no statement to
// release.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& source) noexcept
{
    *this = std::move(source);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& source) noexcept
{
    if (this != &source)
    {
        // The statement held so far must be finalised before its pointer is overwritten, or it
        // would leak and keep the connection from closing.
        ReleaseStatement();
        m_db = source.m_db;
        // Emptying the source leaves a single owner; using the source for rows afterwards throws
        // the wrapper error.
        m_statement = std::exchange(source.m_statement, nullptr);
        m_end = source.m_end;
        m_columns = source.m_columns;
        m_ownsStatement = std::exchange(source.m_ownsStatement, false);
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    ReleaseStatement();
}

// The silent counterpart of Finalize, for the destructor and the move, which must not throw.
// Calling it again does nothing.
void CppSQLite3Query::ReleaseStatement() noexcept
{
    if (m_statement && m_ownsStatement)
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_ownsStatement = false;
}

void CppSQLite3Query::CheckStatement() const
{
    if (!m_statement)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, kNoStatement);
}

// Moves to the next row or sets the end mark. Test IsEnd before each call, as a finished statement
// has no further row to give.
void CppSQLite3Query::NextRow()
{
    CheckStatement();
    const int step = sqlite3_step(m_statement);
    if (step == SQLITE_DONE)
    {
        m_end = true;
        return;
    }
    if (step == SQLITE_ROW)
        return;
    // The pointer is cleared before the throw, so the destructor does not finalise the same
    // statement twice.
    const int result = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_ownsStatement = false;
    throw CppSQLite3Exception(result, ConnectionMessage(m_db));
}

int CppSQLite3Query::GetFieldType(int field)
{
    CheckStatement();
    if (field < 0 || field >= m_columns)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, kBadField);
    return sqlite3_column_type(m_statement, field);
}

std::wstring CppSQLite3Query::GetFieldText(int field, const std::wstring& fallback)
{
    // The type has to be asked before the text is fetched, because SQLite's type answer is not
    // dependable after a conversion.
    if (GetFieldType(field) == SQLITE_NULL)
        return fallback;
    const void* text = sqlite3_column_text16(m_statement, field);
    if (!text)
        return fallback;
    // The byte count is valid for UTF-16 only after the text16 call has converted the value. 10
    // bytes make 5 characters, and characters after an embedded null are kept.
    const int bytes = sqlite3_column_bytes16(m_statement, field);
    return std::wstring(static_cast<const wchar_t*>(text), static_cast<size_t>(bytes) / sizeof(wchar_t));
}

// Unlike the destructor, this reports a failure that shows only at the finalise. A second call, or
// one on a moved-from query, does nothing.
void CppSQLite3Query::Finalize()
{
    if (!m_statement || !m_ownsStatement)
        return;
    const int result = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_ownsStatement = false;
    if (result != SQLITE_OK)
        throw CppSQLite3Exception(result, ConnectionMessage(m_db));
}

// ---- database

CppSQLite3DB::~CppSQLite3DB()
{
    if (m_db)
        sqlite3_close(m_db);
}

void CppSQLite3DB::ThrowOpenFailure(int code)
{
    // Read before the close, since the message belongs to the connection.
    const std::wstring message = ConnectionMessage(m_db);
    // SQLite hands out a connection even for a failed open; it must be closed all the same.
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    throw CppSQLite3Exception(code, message);
}

void CppSQLite3DB::Open(const std::wstring& path)
{
    // Close throws if the old connection cannot be closed; the new file is then not opened.
    Close();
    const int result = sqlite3_open16(path.c_str(), &m_db);
    if (result != SQLITE_OK)
        ThrowOpenFailure(result);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CppSQLite3DB::Open(const std::wstring& path, bool readOnly)
{
    if (!readOnly)
    {
        Open(path);
        return;
    }
    Close();
    // sqlite3_open_v2 takes its path as UTF-8, unlike the UTF-16 call above. With the read-only
    // flag a missing file is an error and is not created.
    const int result = sqlite3_open_v2(ToUtf8(path).c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    if (result != SQLITE_OK)
        ThrowOpenFailure(result);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CppSQLite3DB::Close()
{
    if (!m_db)
        return;
    // SQLite refuses with SQLITE_BUSY while a statement is not finalised. m_db is kept in that
    // case, so Close can be called again once the queries are finished.
    const int result = sqlite3_close(m_db);
    if (result != SQLITE_OK)
        throw CppSQLite3Exception(result, ConnectionMessage(m_db));
    m_db = nullptr;
}

// The handle stays the connection's property: callers must not close it, nor use it after Close.
void* CppSQLite3DB::MainFileHandle() const
{
    void* handle = nullptr;
    if (!m_db || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_WIN32_GET_HANDLE, &handle) != SQLITE_OK)
        return nullptr;
    return handle;
}

void CppSQLite3DB::CheckDatabase() const
{
    if (!m_db)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, kNotOpen);
}

sqlite3_stmt* CppSQLite3DB::Compile(const std::wstring& sql)
{
    CheckDatabase();
    sqlite3_stmt* statement = nullptr;
    // -1 reads up to the terminating null. Only the first statement in the text is compiled, and
    // blank text gives a null statement with SQLITE_OK.
    const int result = sqlite3_prepare16(m_db, sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK)
        throw CppSQLite3Exception(result, ConnectionMessage(m_db));
    return statement;
}

// One step completes a statement that yields no rows. Only a step result of SQLITE_ERROR throws;
// others, such as SQLITE_BUSY once the time-out has passed, come back as the return value for the
// caller to test.
int CppSQLite3DB::ExecuteStatement(const std::wstring& sql)
{
    CheckDatabase();
    for (;;)
    {
        sqlite3_stmt* statement = Compile(sql);
        int step = SQLITE_DONE;
        // An empty statement compiles to nothing: there is nothing to run.
        if (statement)
            step = sqlite3_step(statement);
        // The legacy step says only SQLITE_ERROR; the finalise brings the real
        // cause and its message, among them a schema change worth one more run.
        const int result = sqlite3_finalize(statement);
        if (result == SQLITE_SCHEMA)
            continue;
        if (step == SQLITE_ERROR)
            throw CppSQLite3Exception(SQLITE_ERROR, ConnectionMessage(m_db));
        return result;
    }
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const std::wstring& sql)
{
    CheckDatabase();
    for (;;)
    {
        sqlite3_stmt* statement = Compile(sql);
        // A query needs a statement to read columns from, so blank text is an error here, while
        // ExecuteStatement accepts it.
        if (!statement)
            throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, kNoStatement);
        const int step = sqlite3_step(statement);
        // The first step is already taken here, so the caller reads row 0 before calling NextRow.
        // From this point the query owns the statement.
        if (step == SQLITE_DONE || step == SQLITE_ROW)
            return CppSQLite3Query(m_db, statement, step == SQLITE_DONE);
        const int result = sqlite3_finalize(statement);
        if (result != SQLITE_SCHEMA)
            throw CppSQLite3Exception(result, ConnectionMessage(m_db));
    }
}
} // namespace webscrub
