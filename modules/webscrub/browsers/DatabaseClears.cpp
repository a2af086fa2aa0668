#include "modules/webscrub/browsers/DatabaseClears.h"

#include "framework/module/Stopwatch.h"
#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/DatabaseCopies.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <future>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace webscrub
{
namespace
{
constexpr wchar_t kBackupSuffix[] = L" backup";
// Immediate: a browser writing at the same time makes the clear fail at once, not half-way.
constexpr wchar_t kBeginClear[] = L"BEGIN IMMEDIATE";
// The changed pages wait in memory for the commit, however many there are.
constexpr wchar_t kNoSpill[] = L"PRAGMA cache_spill = OFF";
constexpr wchar_t kCommitClear[] = L"COMMIT";
constexpr wchar_t kSavepoint[] = L"SAVEPOINT webscrub_clear";
constexpr wchar_t kRollbackToSavepoint[] = L"ROLLBACK TO webscrub_clear";
constexpr wchar_t kReleaseSavepoint[] = L"RELEASE webscrub_clear";
constexpr wchar_t kTableNames[] = L"SELECT name FROM sqlite_master WHERE type = 'table'";
constexpr wchar_t kJournalMode[] = L"PRAGMA journal_mode";
// Moves every committed page of a write-ahead log into the file and empties the log.
constexpr wchar_t kEmptyLog[] = L"PRAGMA wal_checkpoint(TRUNCATE)";
constexpr wchar_t kLogSuffix[] = L"-wal";

double Milliseconds(Stopwatch& watch)
{
    return static_cast<double>(watch.ElapsedMicroseconds()) / 1000.0;
}

// False only when SQLite finds the file damaged: a busy or locked file says
// nothing about its state, and the clear's own transaction kept it whole.
bool IsSoundDatabase(const std::wstring& path)
{
    constexpr int kCorrupt = 11;
    constexpr int kNotADatabase = 26;
    try
    {
        CppSQLite3DB db;
        db.Open(path, true);
        CppSQLite3Query rows = db.ExecuteQuery(L"PRAGMA quick_check");
        const bool sound = !rows.IsEnd() && rows.GetFieldText(0, L"") == L"ok";
        rows.Finalize();
        db.Close();
        return sound;
    }
    catch (const CppSQLite3Exception& error)
    {
        return error.GetCode() != kCorrupt && error.GetCode() != kNotADatabase;
    }
}

// A busy or locked database answers a code, not an exception: the data is
// still there, so it is reported as the failure it is.
void Execute(CppSQLite3DB& db, const std::wstring& sql)
{
    if (const int result = db.ExecuteStatement(sql); result != 0)
        throw CppSQLite3Exception(result, sql);
}

std::set<std::wstring> TableNames(CppSQLite3DB& db)
{
    std::set<std::wstring> names;
    CppSQLite3Query rows = db.ExecuteQuery(kTableNames);
    for (; !rows.IsEnd(); rows.NextRow())
        names.insert(rows.GetFieldText(0, L""));
    rows.Finalize();
    return names;
}

bool IsWriteAheadLogged(CppSQLite3DB& db)
{
    CppSQLite3Query rows = db.ExecuteQuery(kJournalMode);
    const bool logged = !rows.IsEnd() && _wcsicmp(rows.GetFieldText(0, L"").c_str(), L"wal") == 0;
    rows.Finalize();
    return logged;
}

// No log beside the file, or an empty one: the file alone holds the database.
bool HasEmptyLog(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA log{};
    if (!GetFileAttributesExW(SiblingPath(path, kLogSuffix).c_str(), GetFileExInfoStandard, &log))
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    return log.nFileSizeHigh == 0 && log.nFileSizeLow == 0;
}

void LogFailure(const DatabaseClear& clear, const CppSQLite3Exception& error)
{
    if (clear.exceptionLine)
        CrashHandlerTraceW(TraceLevel::kError, clear.exceptionLine, error.GetErrorMessage().c_str());
}

// Why a clear changed nothing, as the user reads it beside SQLite's own words.
std::wstring WhyNot(const CppSQLite3Exception& error)
{
    constexpr int kBusy = 5;
    constexpr int kLocked = 6;
    if (error.GetCode() == kBusy || error.GetCode() == kLocked)
        return std::wstring(L"in use by another program (") + CppSQLite3Exception::CodeName(error.GetCode()) + L")";
    return error.GetErrorMessage();
}

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Gives every clear of the file that has no reason yet this one.
void FailAll(std::vector<std::wstring>& failures, const std::wstring& why)
{
    for (std::wstring& failure : failures)
        if (failure.empty())
            failure = why;
}

// One clear inside the file's transaction; why it was taken back, empty when it was not.
std::wstring RunInSavepoint(CppSQLite3DB& db, const DatabaseClear& clear, const std::set<std::wstring>& tables)
{
    Execute(db, kSavepoint);
    try
    {
        for (const ClearStatement& statement : clear.statements)
        {
            if (!statement.onlyWithTable.empty() && tables.count(statement.onlyWithTable) == 0)
                continue;
            Execute(db, statement.sql);
        }
    }
    catch (const CppSQLite3Exception& error)
    {
        LogFailure(clear, error);
        Execute(db, kRollbackToSavepoint);
        Execute(db, kReleaseSavepoint);
        return WhyNot(error);
    }
    Execute(db, kReleaseSavepoint);
    return {};
}

// How the clears of one file ended.
enum class FileOutcome
{
    kCommitted,
    kUntouched,         // nothing reached the file, so there is nothing to take back
    kFailedAfterBackup, // the commit failed, and the backup is there to put back
};

void RollBack(CppSQLite3DB& db)
{
    try
    {
        if (db.IsOpen())
            (void)db.ExecuteStatement(L"ROLLBACK");
        db.Close();
    }
    catch (const CppSQLite3Exception&)
    {
    }
}

// The backup copied beside the statements: both only read the file, which
// nothing writes before the commit, and the commit waits for the copy, so a
// clear takes the longer of the two rather than their sum. The copy reads
// through the connection's own handle, so it must be waited for before the
// connection closes. Unless kept, it is removed when the clear ends.
class CBesideCopy
{
  public:
    CBesideCopy(void* file, const std::wstring& target) : m_target(target)
    {
        const auto copy = [file, target] {
            try
            {
                return PlaceCopyOfOpenFile(file, target);
            }
            catch (const std::exception& error)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## PlaceCopy # ERROR # %hs: %ls", error.what(),
                                   target.c_str());
                return false;
            }
        };
        try
        {
            m_copy = std::async(std::launch::async, copy);
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the copy is made when it is waited for.
            m_copy = std::async(std::launch::deferred, copy);
        }
    }
    CBesideCopy(const CBesideCopy&) = delete;
    CBesideCopy& operator=(const CBesideCopy&) = delete;
    ~CBesideCopy()
    {
        (void)Wait();
        if (m_made && !m_kept)
            DeleteFileW(m_target.c_str());
    }

    // True when the copy is whole.
    bool Wait()
    {
        if (m_copy.valid())
            m_made = m_copy.get();
        return m_made;
    }
    void Keep() { m_kept = true; }
    [[nodiscard]] bool IsKept() const { return m_kept; }

  private:
    std::wstring m_target;
    std::future<bool> m_copy;
    bool m_made = false;
    bool m_kept = false;
};

// The clears of one file in one transaction, with why each that changed
// nothing did so (failures, one per clear). The backup is taken inside it,
// under the write lock, so it holds exactly what the clear changes and no
// writer can slip in between. The statements run in memory only (the cache
// never spills), so the file stays as it was while it is copied; the commit,
// after the copy is whole, is the first write to it.
FileOutcome RunTransaction(const std::wstring& path, const std::wstring& backup,
                           const std::vector<const DatabaseClear*>& clears, double& backupMs,
                           std::vector<std::wstring>& failures)
{
    const DatabaseClear& first = *clears.front();
    CppSQLite3DB db;
    // Declared after the connection: it is waited for before the connection closes.
    std::optional<CBesideCopy> copy;
    try
    {
        db.Open(path, false);
        Execute(db, kNoSpill);
        // A database in write-ahead mode keeps its latest commits in its log: a
        // copy of the file alone would lack them. The log is emptied into the
        // file first, and a clear whose log a writer filled again before the
        // write lock was taken gets no backup, so it is not made.
        const bool logged = IsWriteAheadLogged(db);
        if (logged)
            (void)db.ExecuteStatement(kEmptyLog);
        Execute(db, kBeginClear);
        if (logged && !HasEmptyLog(path))
        {
            CrashHandlerTraceW(
                TraceLevel::kError,
                L"Webscrub ## %ls::ClearDatabase # ERROR # No backup, not cleared (its log is in use): %ls",
                first.owner, path.c_str());
            RollBack(db);
            FailAll(failures, L"no backup could be made while its log is in use");
            return FileOutcome::kUntouched;
        }
        const std::set<std::wstring> tables = TableNames(db);
        copy.emplace(db.MainFileHandle(), backup);
        bool changed = false;
        for (size_t i = 0; i < clears.size(); ++i)
        {
            failures[i] = RunInSavepoint(db, *clears[i], tables);
            changed = failures[i].empty() || changed;
        }
        Stopwatch backupWatch = Stopwatch::StartNew();
        const bool backedUp = copy->Wait();
        backupMs += Milliseconds(backupWatch);
        if (!changed)
        {
            RollBack(db);
            return FileOutcome::kUntouched;
        }
        if (!backedUp)
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Webscrub ## %ls::ClearDatabase # ERROR # No backup, not cleared: %ls", first.owner,
                               path.c_str());
            RollBack(db);
            FailAll(failures, L"no backup could be made");
            return FileOutcome::kUntouched;
        }
        // From here the file may change: the backup stays until the outcome is known.
        copy->Keep();
        Execute(db, kCommitClear);
        db.Close();
        return FileOutcome::kCommitted;
    }
    catch (const CppSQLite3Exception& error)
    {
        // The file as a whole failed (busy, locked, damaged): every clear of it did.
        for (const DatabaseClear* clear : clears)
            LogFailure(*clear, error);
        FailAll(failures, WhyNot(error));
        // Kept only once the commit was under way; otherwise nothing reached the file.
        bool kept = false;
        if (copy)
        {
            (void)copy->Wait();
            kept = copy->IsKept();
        }
        RollBack(db);
        return kept ? FileOutcome::kFailedAfterBackup : FileOutcome::kUntouched;
    }
}

double ClearFile(const std::wstring& path, const std::vector<const DatabaseClear*>& clears,
                 std::vector<std::wstring>& failures)
{
    const DatabaseClear& first = *clears.front();
    // A database reached through a link is someone else's file.
    if (!LiesInside(path, first.allowedFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## %ls::ClearDatabase # ERROR # Skipped, resolves outside %ls: %ls", first.owner,
                           first.allowedFolder.c_str(), path.c_str());
        FailAll(failures, L"leads outside " + first.allowedFolder);
        return 0;
    }
    const std::wstring backup = SiblingPath(path, kBackupSuffix);
    double backupMs = 0;
    const FileOutcome outcome = RunTransaction(path, backup, clears, backupMs, failures);
    if (outcome == FileOutcome::kUntouched)
        return backupMs;
    // A commit leaves a sound file by SQLite's own guarantee; only a failure is checked.
    if (outcome == FileOutcome::kFailedAfterBackup && !IsSoundDatabase(path))
    {
        // The name may have become a link meanwhile: the backup goes back only over a plain file.
        const bool restored = PlaceCopy(backup, path);
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## %ls::ClearDatabase # ERROR # Unsound after clear, %ls: %ls", first.owner,
                           restored ? L"backup restored" : L"backup kept", path.c_str());
        if (!restored)
            return backupMs;
    }
    Stopwatch removeWatch = Stopwatch::StartNew();
    DeleteFileW(backup.c_str());
    return backupMs + Milliseconds(removeWatch);
}
} // namespace

void CDatabaseClears::Add(DatabaseClear clear)
{
    m_clears.push_back(std::move(clear));
}

ClearTimes CDatabaseClears::Run()
{
    Stopwatch watch = Stopwatch::StartNew();
    ClearTimes times;
    std::vector<DatabaseClear> clears;
    clears.swap(m_clears);
    m_failures.clear();
    std::vector<bool> done(clears.size(), false);
    std::vector<std::wstring> why(clears.size());
    for (size_t first = 0; first < clears.size(); ++first)
    {
        if (done[first])
            continue;
        std::vector<const DatabaseClear*> ofFile;
        std::vector<size_t> indexes;
        for (size_t other = first; other < clears.size(); ++other)
        {
            if (!done[other] && CompareStringOrdinal(clears[other].path.c_str(), -1, clears[first].path.c_str(), -1,
                                                     TRUE) == CSTR_EQUAL)
            {
                ofFile.push_back(&clears[other]);
                indexes.push_back(other);
                done[other] = true;
            }
        }
        std::vector<std::wstring> failures(ofFile.size());
        times.backupMs += ClearFile(clears[first].path, ofFile, failures);
        for (size_t i = 0; i < indexes.size(); ++i)
            why[indexes[i]] = failures[i];
    }
    for (size_t i = 0; i < clears.size(); ++i)
        if (!why[i].empty())
            m_failures.push_back({clears[i].tag, FileNameOf(clears[i].path) + L": " + why[i]});
    times.totalMs = Milliseconds(watch);
    return times;
}

void ClearDatabaseWithBackup(DatabaseClear clear)
{
    CDatabaseClears clears;
    clears.Add(std::move(clear));
    (void)clears.Run();
}
} // namespace webscrub
