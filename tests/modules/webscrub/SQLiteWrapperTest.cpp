/*
 * Checks the SQLite wrapper against real database files: how rows are read, which failures throw
 * and with what text, and how it behaves when other connections change or lock the file. The
 * fixture gives each test a fresh database with a filled and an empty table, and most tests work
 * through its connection while further ones act as the outside world. Expected errors go through
 * MessageOf, which turns an exception into its text. The last test copies a database file in the
 * middle of a transaction and compares the copy with the committed original.
 */
#include "modules/webscrub/browsers/DatabaseCopies.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"

#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

using namespace webscrub;

namespace
{
using TestSupport::SandboxFolder;

// The fallback text makes a missing exception show up as a readable mismatch. Exceptions of other
// types pass through and fail the test by themselves.
std::wstring MessageOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const CppSQLite3Exception& error)
    {
        return error.GetErrorMessage();
    }
    return L"(nothing thrown)";
}

class SQLiteWrapperTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_path = m_folder.Path(L"t\u00e9st.db");
        m_db.Open(m_path);
        m_db.ExecuteStatement(L"CREATE TABLE items (name TEXT, value TEXT)");
        m_db.ExecuteStatement(L"CREATE TABLE empty (name TEXT)");
        m_db.ExecuteStatement(L"INSERT INTO items VALUES ('a', 'x'), ('b', NULL), ('\u00fc', 'y')");
    }

    // Members are destroyed in reverse order, so the connection goes before the folder object that
    // holds its file.
    SandboxFolder m_folder;
    std::wstring m_path;
    CppSQLite3DB m_db;
};

TEST(SQLiteExceptionTest, MessageNamesTheCode)
{
    // Code 25 is the last of the low codes with a name here and 26 the first without. 261 is
    // SQLite's extended form of 5 (1 * 256 + 5); it must not be reduced to SQLITE_BUSY.
    const struct
    {
        int code;
        const wchar_t* message;
    } cases[] = {
        {0, L"SQLITE_OK[0]: t"},       {1, L"SQLITE_ERROR[1]: t"},      {5, L"SQLITE_BUSY[5]: t"},
        {17, L"SQLITE_SCHEMA[17]: t"}, {25, L"SQLITE_RANGE[25]: t"},    {26, L"UNKNOWN_ERROR[26]: t"},
        {100, L"SQLITE_ROW[100]: t"},  {101, L"SQLITE_DONE[101]: t"},   {1000, L"CPPSQLITE_ERROR[1000]: t"},
        {-1, L"UNKNOWN_ERROR[-1]: t"}, {261, L"UNKNOWN_ERROR[261]: t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CppSQLite3Exception(c.code, L"t").GetErrorMessage(), c.message) << c.code;
}

TEST_F(SQLiteWrapperTest, QueryWalksRowsWithNullAsDefault)
{
    CppSQLite3Query rows = m_db.ExecuteQuery(L"SELECT name, value FROM items ORDER BY rowid");
    std::wstring seen;
    // ExecuteQuery already stands on the first row, so the loop reads before it advances. A query
    // without rows is at its end from the start, as the empty table shows below.
    for (; !rows.IsEnd(); rows.NextRow())
        seen += rows.GetFieldText(0, L"") + L"=" + rows.GetFieldText(1, L"<null>") + L";";
    EXPECT_EQ(seen, L"a=x;b=<null>;\u00fc=y;");
    rows.Finalize();

    CppSQLite3Query none = m_db.ExecuteQuery(L"SELECT name FROM empty");
    EXPECT_TRUE(none.IsEnd());
}

TEST_F(SQLiteWrapperTest, FailuresCarryTheirMessages)
{
    // rfind with position 0 matches only at the start, so a result of 0 means the message begins
    // with this text. The rest of the wording is left open.
    EXPECT_EQ(MessageOf([&] {
                  (void)m_db.ExecuteQuery(L"SELECT x FROM missing");
              }).rfind(L"SQLITE_ERROR[1]: no such table", 0),
              0u);
    EXPECT_EQ(MessageOf([&] { m_db.ExecuteStatement(L"DELETE FROM missing"); }).rfind(L"SQLITE_ERROR[1]: ", 0), 0u);
    EXPECT_EQ(MessageOf([&] {
                  // Two columns have the indexes 0 and 1, so 2 is the first one past the end. The
                  // next check covers the other side with -1.
                  CppSQLite3Query rows = m_db.ExecuteQuery(L"SELECT name, value FROM items");
                  (void)rows.GetFieldType(2);
              }),
              L"CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(MessageOf([&] {
                  CppSQLite3Query rows = m_db.ExecuteQuery(L"SELECT name FROM items");
                  (void)rows.GetFieldType(-1);
              }),
              L"CPPSQLITE_ERROR[1000]: Invalid field index requested");
    // A default-constructed query has no statement behind it, and stepping it must throw rather
    // than pass a null pointer on.
    EXPECT_EQ(MessageOf([] {
                  CppSQLite3Query rows;
                  rows.NextRow();
              }),
              L"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_EQ(MessageOf([] {
                  CppSQLite3DB closed;
                  closed.ExecuteStatement(L"SELECT 1");
              }),
              L"CPPSQLITE_ERROR[1000]: Database not open");
}

TEST_F(SQLiteWrapperTest, MovedQueryKeepsItsRows)
{
    CppSQLite3Query target = m_db.ExecuteQuery(L"SELECT name FROM empty");
    CppSQLite3Query source = m_db.ExecuteQuery(L"SELECT name FROM items ORDER BY rowid");
    // The target already owns a query, the one without rows, which the move has to replace. It
    // takes over the current position too, so "a" can be read without a step, and the source ends
    // up like a default-constructed query.
    target = std::move(source);
    EXPECT_FALSE(target.IsEnd());
    EXPECT_EQ(target.GetFieldText(0, L""), L"a");
    EXPECT_EQ(MessageOf([&] { source.NextRow(); }), L"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SQLiteWrapperTest, ReadOnlyOpenNeverWrites)
{
    m_db.Close();
    CppSQLite3DB reader;
    reader.Open(m_path, true);
    // The legacy step reports every failure as SQLITE_ERROR, with the connection's own message.
    EXPECT_EQ(MessageOf([&] { reader.ExecuteStatement(L"DELETE FROM items"); }),
              L"SQLITE_ERROR[1]: attempt to write a readonly database");
    // The count of 3 shows that the refused delete removed nothing and that the connection still
    // works after the error.
    CppSQLite3Query rows = reader.ExecuteQuery(L"SELECT count(*) FROM items");
    EXPECT_EQ(rows.GetFieldText(0, L""), L"3");
}

TEST_F(SQLiteWrapperTest, SchemaChangedElsewhereRunsAgain)
{
    // Each change comes from another connection, so the schema m_db has loaded is out of date when
    // it runs its next statement. Creating and dropping a table are both tried.
    for (const wchar_t* change : {L"CREATE TABLE later (x)", L"DROP TABLE later"})
    {
        CppSQLite3DB other;
        other.Open(m_path);
        other.ExecuteStatement(change);
        other.Close();
        // The first pass deletes the row "a" and leaves 2 of 3. The second finds nothing to
        // delete, which is also a success, so both passes expect 2.
        EXPECT_EQ(m_db.ExecuteStatement(L"DELETE FROM items WHERE name = 'a'"), 0) << change;
        CppSQLite3DB third;
        third.Open(m_path);
        // In the first pass this changes the schema again, now ahead of a query instead of a
        // statement. In the second the index exists already and nothing changes.
        third.ExecuteStatement(L"CREATE INDEX IF NOT EXISTS by_name ON items (name)");
        third.Close();
        CppSQLite3Query rows = m_db.ExecuteQuery(L"SELECT count(*) FROM items");
        EXPECT_EQ(rows.GetFieldText(0, L""), L"2") << change;
    }
}

TEST_F(SQLiteWrapperTest, NotADatabaseIsAnUnknownCode)
{
    // SQLite does not read the file header until it first needs the content, so opening this text
    // file succeeds and the query is what fails.
    const std::wstring path = m_folder.Create(L"text.db", std::string(4096, 'x'));
    CppSQLite3DB other;
    other.Open(path, true);
    EXPECT_EQ(
        MessageOf([&] { (void)other.ExecuteQuery(L"SELECT 1 FROM sqlite_master"); }).rfind(L"UNKNOWN_ERROR[26]: ", 0),
        0u);
}

TEST_F(SQLiteWrapperTest, LockedDatabaseWaitsThenReportsBusy)
{
    CppSQLite3DB holder;
    holder.Open(m_path);
    holder.ExecuteStatement(L"BEGIN EXCLUSIVE");
    // The clock starts once the lock is held, so the time measured below is the wait of the
    // blocked delete. An immediate refusal would fall short of the lower bound.
    const ULONGLONG start = GetTickCount64();
    // The step reports busy itself, so the statement answers the finalise result instead of throwing.
    EXPECT_EQ(m_db.ExecuteStatement(L"DELETE FROM items"), 5);
    EXPECT_GE(GetTickCount64() - start, 900u);
    // The query meets the same lock but throws, where the statement returned 5. Callers have to
    // handle both ways of reporting busy.
    EXPECT_EQ(MessageOf([&] { (void)m_db.ExecuteQuery(L"SELECT * FROM items"); }).rfind(L"SQLITE_BUSY[5]: ", 0), 0u);
    holder.ExecuteStatement(L"ROLLBACK");
    // Once the lock is gone the same connection succeeds, so a busy result does not spoil it for
    // later use.
    EXPECT_EQ(m_db.ExecuteStatement(L"DELETE FROM items"), 0);
}
} // namespace

// A clear copies its database through the connection's own handle inside its
// write transaction, after the statements ran: with the cache never spilling,
// the file still holds every row then, even when the changed pages far exceed
// the cache, and only the commit writes them.
TEST_F(SQLiteWrapperTest, ACopyThroughTheConnectionInsideItsTransactionHoldsTheFileAsBefore)
{
    m_db.ExecuteStatement(L"CREATE TABLE big (id INTEGER PRIMARY KEY, text TEXT)");
    // The 20000 rows hold 200 characters each, about 4 MB of text, far more than the ten cache
    // pages set below.
    m_db.ExecuteStatement(L"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                          L"INSERT INTO big SELECT i, printf('%0200d', i) FROM n");
    const std::wstring backup = m_folder.Path(L"backup.db");
    ASSERT_EQ(m_db.ExecuteStatement(L"PRAGMA cache_size = 10"), 0);
    // With spilling on, SQLite could write changed pages to the file before the commit once the
    // small cache is full, and the copy would then mix old and new pages.
    ASSERT_EQ(m_db.ExecuteStatement(L"PRAGMA cache_spill = OFF"), 0);
    // IMMEDIATE takes the write lock at once instead of at the first change, so no other
    // connection can write between here and the commit.
    ASSERT_EQ(m_db.ExecuteStatement(L"BEGIN IMMEDIATE"), 0);
    ASSERT_EQ(m_db.ExecuteStatement(L"DELETE FROM big WHERE id % 2 = 0"), 0);
    ASSERT_NE(m_db.MainFileHandle(), nullptr);
    // The copy has to be taken before COMMIT: the deletes are still only in memory, so the file
    // holds the state to be backed up.
    ASSERT_TRUE(PlaceCopyOfOpenFile(m_db.MainFileHandle(), backup));
    ASSERT_EQ(m_db.ExecuteStatement(L"COMMIT"), 0);

    // Counts through a new connection, so the answer comes from the file and not from pages m_db
    // has in memory.
    const auto rows = [](const std::wstring& path) {
        CppSQLite3DB db;
        db.Open(path, true);
        CppSQLite3Query count = db.ExecuteQuery(L"SELECT count(*) FROM big");
        return count.GetFieldText(0, L"");
    };
    EXPECT_EQ(rows(backup), L"20000");
    EXPECT_EQ(rows(m_path), L"10000");
    // A right row count alone could hide damaged pages or indexes, so SQLite also checks the
    // structure of the copy.
    CppSQLite3DB check;
    check.Open(backup, true);
    EXPECT_EQ(check.ExecuteQuery(L"PRAGMA integrity_check").GetFieldText(0, L""), L"ok");
}
