#include "modules/webscrub/browsers/DatabaseCopies.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace webscrub
{
namespace
{
constexpr wchar_t kBackupSuffix[] = L" backup";
// Immediate: a browser writing at the same time makes the clear fail at once, not half-way.
constexpr wchar_t kBeginClear[] = L"BEGIN IMMEDIATE";
constexpr wchar_t kCommitClear[] = L"COMMIT";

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
} // namespace

std::wstring SiblingPath(const std::wstring& path, const wchar_t* suffix)
{
    const size_t slash = path.find_last_of(L'\\');
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

bool IsOwnPlainFileOrAbsent(const std::wstring& path)
{
    // The search lists the entry itself, also a link whose target is gone.
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    FindClose(search);
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    // Not every link shows as a reparse point: it must resolve to its own name.
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return false;
    const std::wstring folder = ResolveFinalPath(path.substr(0, slash));
    const std::wstring resolved = ResolveFinalPath(path);
    return !folder.empty() && !resolved.empty() &&
           CompareStringOrdinal(resolved.c_str(), -1, (folder + path.substr(slash)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool PlaceCopy(const std::wstring& source, const std::wstring& target)
{
    if (!IsOwnPlainFileOrAbsent(target))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## PlaceCopy # ERROR # Refused, not a plain file: %ls",
                           target.c_str());
        return false;
    }
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

void ClearDatabaseWithBackup(const std::wstring& path, const std::wstring& allowedFolder,
                             std::initializer_list<const wchar_t*> statements, const wchar_t* owner,
                             const wchar_t* exceptionLine)
{
    // A database reached through a link is someone else's file.
    if (!LiesInside(path, allowedFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## %ls::ClearDatabase # ERROR # Skipped, resolves outside %ls: %ls", owner,
                           allowedFolder.c_str(), path.c_str());
        return;
    }
    const std::wstring backup = SiblingPath(path, kBackupSuffix);
    if (!PlaceCopy(path, backup))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## %ls::ClearDatabase # ERROR # No backup, not cleared: %ls",
                           owner, path.c_str());
        return;
    }
    bool committed = false;
    {
        CppSQLite3DB db;
        try
        {
            db.Open(path, false);
            // A busy or locked database answers a code, not an exception: the data is
            // still there, so it is reported as the failure it is.
            if (const int result = db.ExecuteStatement(kBeginClear); result != 0)
                throw CppSQLite3Exception(result, kBeginClear);
            for (const wchar_t* statement : statements)
                if (const int result = db.ExecuteStatement(statement); result != 0)
                    throw CppSQLite3Exception(result, statement);
            if (const int result = db.ExecuteStatement(kCommitClear); result != 0)
                throw CppSQLite3Exception(result, kCommitClear);
            committed = true;
            db.Close();
        }
        catch (const CppSQLite3Exception& error)
        {
            if (exceptionLine)
                CrashHandlerTraceW(TraceLevel::kError, exceptionLine, error.GetErrorMessage().c_str());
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
    }
    // A commit leaves a sound file by SQLite's own guarantee; only a failure is checked.
    if (!committed && !IsSoundDatabase(path))
    {
        // The name may have become a link meanwhile: the backup goes back only over a plain file.
        const bool restored = PlaceCopy(backup, path);
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## %ls::ClearDatabase # ERROR # Unsound after clear, %ls: %ls", owner,
                           restored ? L"backup restored" : L"backup kept", path.c_str());
        if (!restored)
            return;
    }
    DeleteFileW(backup.c_str());
}
} // namespace webscrub
