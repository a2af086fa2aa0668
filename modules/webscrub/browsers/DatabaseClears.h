#pragma once
// Clearing rows in a browser's databases in place. The clears of one resolve
// are gathered per database file, so that a file is backed up once and changed
// in one transaction whatever number of categories it serves:
//
//   CDatabaseClears clears;
//   clears.Add({history, userData, downloadStatements, L"Chrome", downloadLine});
//   clears.Add({history, userData, browseStatements, L"Chrome", browseLine});
//   clears.Run();   // one backup of History, one transaction, two savepoints
//
// Each clear keeps its own savepoint inside the transaction: a statement that
// fails takes back only its own clear, the others of the file still commit.
// A clear that leaves its rows as they were (the file busy with another
// program's write, refused, not backed up) comes back among the failures.
#include <string>
#include <utility>
#include <vector>

namespace webscrub
{
struct ClearStatement
{
    ClearStatement(std::wstring statement, std::wstring table = std::wstring())
        : sql(std::move(statement)), onlyWithTable(std::move(table))
    {
    }

    std::wstring sql;
    // Run only when this table exists (older layouts lack it); empty: always.
    std::wstring onlyWithTable;
};

struct DatabaseClear
{
    std::wstring path;
    // A database that resolves outside this folder is never touched.
    std::wstring allowedFolder;
    std::vector<ClearStatement> statements;
    // Refusals are logged as "<owner>::ClearDatabase".
    const wchar_t* owner = L"";
    // One "%ls" for the SQL message; null: a failing statement is not logged.
    const wchar_t* exceptionLine = nullptr;
    // The caller's mark, handed back with a failure.
    int tag = -1;
};

// A clear that changed nothing, and why, beginning with the file's name
// ("History: in use by another program (SQLITE_BUSY)").
struct FailedClear
{
    int tag = -1;
    std::wstring reason;
};

// What the last run cost, for the benchmark and the trace.
struct ClearTimes
{
    // What the backups added: the wait for each copy, made beside the
    // statements, and its removal.
    double backupMs = 0;
    double totalMs = 0;
};

class CDatabaseClears
{
  public:
    void Add(DatabaseClear clear);
    [[nodiscard]] bool IsEmpty() const { return m_clears.empty(); }
    [[nodiscard]] size_t Size() const { return m_clears.size(); }
    // Runs the gathered clears file by file, in the order each file was first
    // named, and forgets them. A backup beside each file is taken under the
    // clear's write lock before anything is written to the file, put back
    // should a failed clear leave the file damaged, and removed afterwards,
    // since keeping it would keep the very traces the user asked to remove.
    // Without a backup a file is not touched.
    ClearTimes Run();
    // The clears of the last run that changed nothing, in the order they were added.
    [[nodiscard]] const std::vector<FailedClear>& LastFailures() const { return m_failures; }

  private:
    std::vector<DatabaseClear> m_clears;
    std::vector<FailedClear> m_failures;
};

// A batch of one: for a clear that has nothing to share a file with.
void ClearDatabaseWithBackup(DatabaseClear clear);
} // namespace webscrub
