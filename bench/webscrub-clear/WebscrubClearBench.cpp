// Clearing a large Chrome History through the back-end (download, form and
// browse history together, as a resolve does) against the same DELETE
// statements run straight through SQLite on a second copy, measured in the
// same run. Prints our time, the raw baseline's, their ratio, what of our time
// the backup took, and for comparison the raw statements in one transaction. Works only
// in a folder of its own below the temporary folder and removes it at the end.
#include "bench/common/Comparison.h"
#include "bench/webscrub-clear/CountingVfs.h"
#include "modules/webscrub/browsers/Chrome.h"

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
constexpr int kUrls = 200000;
constexpr int kVisits = 300000;
constexpr int kDownloads = 50000;
constexpr int kSegments = 50000;
constexpr int kSegmentUsage = 100000;
constexpr int kSearchTerms = 50000;
constexpr int kRounds = 8;
constexpr double kGoal = 1.2;

// The back-end's statements for download, form and browse history on the tables of this History.
const char* const kStatements[] = {"DELETE FROM downloads",
                                   "DELETE FROM downloads_url_chains",
                                   "DELETE FROM downloads_slices",
                                   "DELETE FROM keyword_search_terms",
                                   "DELETE FROM urls",
                                   "DELETE FROM visits",
                                   "DELETE FROM segments",
                                   "DELETE FROM segment_usage"};

bool Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "webscrub-clear: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

bool Fill(sqlite3* db, const char* sql, int rows)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    for (int row = 0; row < rows; ++row)
    {
        const std::string text = "http://site" + std::to_string(row % 5000) + ".test/page/" + std::to_string(row);
        sqlite3_bind_int(statement, 1, row + 1);
        sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE)
        {
            sqlite3_finalize(statement);
            return false;
        }
        sqlite3_reset(statement);
    }
    return sqlite3_finalize(statement) == SQLITE_OK;
}

bool MakeHistory(const std::wstring& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK)
        return false;
    const bool made =
        Exec(db,
             "CREATE TABLE urls (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, visit_count INTEGER)") &&
        Exec(db, "CREATE INDEX urls_url_index ON urls (url)") &&
        Exec(db, "CREATE TABLE visits (id INTEGER PRIMARY KEY, url INTEGER, visit_time INTEGER)") &&
        Exec(db, "CREATE INDEX visits_url_index ON visits (url)") &&
        Exec(db, "CREATE TABLE downloads (id INTEGER PRIMARY KEY, target_path LONGVARCHAR, referrer VARCHAR)") &&
        Exec(db, "CREATE TABLE segments (id INTEGER PRIMARY KEY, name VARCHAR, url_id INTEGER)") &&
        Exec(db, "CREATE TABLE segment_usage (id INTEGER PRIMARY KEY, segment_id INTEGER NOT NULL, time_slot INTEGER "
                 "NOT NULL, visit_count INTEGER DEFAULT 0 NOT NULL)") &&
        Exec(db, "CREATE TABLE downloads_url_chains (id INTEGER NOT NULL, chain_index INTEGER NOT NULL, url "
                 "LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index))") &&
        Exec(db, "CREATE TABLE downloads_slices (download_id INTEGER NOT NULL, offset INTEGER NOT NULL, "
                 "received_bytes INTEGER NOT NULL, finished INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (download_id, "
                 "offset))") &&
        Exec(db, "CREATE TABLE keyword_search_terms (keyword_id INTEGER, url_id INTEGER, term LONGVARCHAR)") &&
        Exec(db, "BEGIN") && Fill(db, "INSERT INTO urls (id, url, title) VALUES (?, ?, 'title')", kUrls) &&
        Fill(db, "INSERT INTO visits (id, url, visit_time) VALUES (?, length(?), 1)", kVisits) &&
        Fill(db, "INSERT INTO downloads (id, target_path, referrer) VALUES (?, ?, 'r')", kDownloads) &&
        Fill(db, "INSERT INTO segments (id, name, url_id) VALUES (?, ?, 1)", kSegments) &&
        Fill(db, "INSERT INTO keyword_search_terms (keyword_id, url_id, term) VALUES (1, ?, ?)", kSearchTerms) &&
        Fill(db, "INSERT INTO segment_usage (id, segment_id, time_slot) VALUES (?, length(?), 1)", kSegmentUsage) &&
        Exec(db, "INSERT INTO downloads_url_chains SELECT id, 0, target_path FROM downloads") &&
        Exec(db, "INSERT INTO downloads_url_chains SELECT id, 1, referrer || target_path FROM downloads") &&
        Exec(db, "INSERT INTO downloads_slices SELECT id, 0, 10, 0 FROM downloads") && Exec(db, "COMMIT");
    sqlite3_close(db);
    return made;
}

// The statements on an opened database, which they close.
bool RawClearOn(sqlite3* db, bool cleared, bool oneTransaction)
{
    sqlite3_busy_timeout(db, 1000);
    if (oneTransaction)
        cleared = cleared && Exec(db, "BEGIN IMMEDIATE");
    for (const char* sql : kStatements)
        cleared = cleared && Exec(db, sql);
    if (oneTransaction)
        cleared = cleared && Exec(db, "COMMIT");
    sqlite3_close(db);
    return cleared;
}

bool RawClear(const std::wstring& path, bool oneTransaction)
{
    sqlite3* db = nullptr;
    bool cleared = sqlite3_open16(path.c_str(), &db) == SQLITE_OK;
    return RawClearOn(db, cleared, oneTransaction);
}

// The raw clear through the layer that counts its file calls: how many reads
// and writes of pages one clear makes.
bench::FileCallCounts CountRawClear(const std::wstring& path)
{
    bench::FileCallCounts counts{-1, -1};
    const char* vfs = bench::CountingVfsName();
    if (!vfs)
        return counts;
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) == SQLITE_OK;
    bench::ResetFileCallCounts();
    if (RawClearOn(db, opened, false))
        counts = bench::CountedFileCalls();
    return counts;
}

// Page-sized reads spread over the file, each as SQLite makes it (its offset
// in an OVERLAPPED) or, for comparison, at the file's position; milliseconds.
double TimedPageReads(const std::wstring& path, long long count, bool overlapped)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    constexpr long long kPage = 4096;
    const long long pages = std::max<long long>(size.QuadPart / kPage, 1);
    std::vector<char> buffer(kPage);
    const double ms = bench::Timed([&] {
        for (long long i = 0; i < count; ++i)
        {
            const long long offset = (i % pages) * kPage;
            DWORD read = 0;
            if (overlapped)
            {
                OVERLAPPED at{};
                at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
                at.OffsetHigh = static_cast<DWORD>(offset >> 32);
                ReadFile(file, buffer.data(), kPage, &read, &at);
            }
            else
            {
                LARGE_INTEGER to{};
                to.QuadPart = offset;
                SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
                ReadFile(file, buffer.data(), kPage, &read, nullptr);
            }
        }
    });
    CloseHandle(file);
    return ms;
}

int Count(const std::wstring& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open16(path.c_str(), &db) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM urls) + (SELECT count(*) FROM visits) + "
                               "(SELECT count(*) FROM downloads) + (SELECT count(*) FROM segments) + "
                               "(SELECT count(*) FROM keyword_search_terms) + (SELECT count(*) FROM segment_usage) + "
                               "(SELECT count(*) FROM downloads_url_chains) + (SELECT count(*) FROM downloads_slices)",
                               -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
        {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// A fresh copy still waits in the system's cache for its write to disk, and
// the first commit's flush would pay for it. The History a user clears has
// long been on disk, so each copy is flushed before the clock runs.
void PlaceOnDisk(const std::wstring& from, const std::wstring& to)
{
    CopyFileW(from.c_str(), to.c_str(), FALSE);
    HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(file);
    CloseHandle(file);
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            // Only what this program made: plain files and folders, never a link.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}
} // namespace

int wmain()
{
    wchar_t temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp) == 0)
        return 2;
    const std::wstring root =
        std::wstring(temp) + L"webscrub-clear-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    const std::wstring profile = root + L"google\\chrome\\user data\\default\\";
    for (const wchar_t* step : {L"", L"google\\", L"google\\chrome\\", L"google\\chrome\\user data\\",
                                L"google\\chrome\\user data\\default\\"})
    {
        CreateDirectoryW((root + step).c_str(), nullptr);
    }
    const std::wstring master = root + L"master.db";
    // Beside the back-end's file, so both sides meet the same folder depth and disk.
    const std::wstring baseline = profile + L"Baseline";
    const std::wstring baselineTx = profile + L"Baseline one transaction";
    if (!MakeHistory(master))
    {
        RemoveTree(root);
        return 2;
    }
    const int rows = Count(master);

    webscrub::CChrome chrome(root);
    std::vector<double> ours;
    std::vector<double> raw;
    std::vector<double> rawTx;
    std::vector<double> backups;
    bool correct = true;
    for (int round = 0; round < kRounds; ++round)
    {
        for (const std::wstring& copy : {chrome.GetHistoryPath(), baseline, baselineTx})
            PlaceOnDisk(master, copy);
        // The clear works on what the last read listed; the reads are not measured.
        (void)chrome.GetDownloadHistory(true);
        (void)chrome.GetFormHistory(true);
        (void)chrome.GetBrowseHistory(true);

        const auto runOurs = [&] {
            ours.push_back(bench::Timed([&] {
                chrome.ClearTogether({webscrub::kFormHistory, webscrub::kDownloadHistory, webscrub::kBrowseHistory});
            }));
            backups.push_back(chrome.GetLastClearTimes().backupMs);
        };
        const auto runRaw = [&](const std::wstring& path, bool oneTransaction, std::vector<double>& times) {
            times.push_back(bench::Timed([&] { correct = RawClear(path, oneTransaction) && correct; }));
        };
        // Ours and the raw baseline take turns going first: under Wine the
        // first clear after the copies meets slower calls, which used to fall
        // on ours in every other round and never on the raw side. The
        // comparison in one transaction, which sets no goal, always runs last.
        if (round % 2 == 0)
        {
            runOurs();
            runRaw(baseline, false, raw);
        }
        else
        {
            runRaw(baseline, false, raw);
            runOurs();
        }
        runRaw(baselineTx, true, rawTx);
        correct = correct && Count(chrome.GetHistoryPath()) == 0 && Count(baseline) == 0 && Count(baselineTx) == 0;
    }
    // Where the time of both sides goes under Wine: the clear's file calls,
    // counted on one more raw clear, made again alone.
    PlaceOnDisk(master, baseline);
    const bench::FileCallCounts calls = CountRawClear(baseline);
    const long long fileCalls = calls.reads + calls.writes;
    std::vector<double> withOffset;
    std::vector<double> atPosition;
    for (int run = 0; fileCalls > 0 && run < bench::kMinRounds; ++run)
    {
        withOffset.push_back(TimedPageReads(master, fileCalls, true));
        atPosition.push_back(TimedPageReads(master, fileCalls, false));
    }
    RemoveTree(root);

    std::printf("webscrub-clear: History with %d rows, the back-end's clear against raw SQLite; rounds (ours/raw):",
                rows);
    for (size_t i = 0; i < ours.size(); ++i)
        std::printf(" %.0f/%.0f", ours[i], raw[i]);
    std::printf("\n");
    bench::Report({"webscrub-clear", ours, raw, kGoal, bench::Pick::kBest});
    // The backup of the quickest round, and the stricter baseline for comparison (no goal).
    const size_t best = static_cast<size_t>(std::min_element(ours.begin(), ours.end()) - ours.begin());
    std::printf("webscrub-clear: of ours, what the backup added (the wait for its copy, made beside the statements, "
                "and its removal) %.1f ms\n",
                backups[best]);
    bench::Report({"webscrub-clear, raw in one transaction", ours, rawTx, 0.0, bench::Pick::kBest});
    const double rawBest = bench::Picked(raw, bench::Pick::kBest);
    const double pageReads = bench::Picked(withOffset, bench::Pick::kBest);
    std::printf("webscrub-clear: a clear makes %lld reads and %lld writes of pages, each a ReadFile or WriteFile with "
                "its offset in an OVERLAPPED, which Wine follows with a request to its server; as many such page "
                "reads alone take %.1f ms (%.0f%% of the raw side's best), at the file's position %.1f ms (best of "
                "%zu)\n",
                calls.reads, calls.writes, pageReads, rawBest > 0 ? 100.0 * pageReads / rawBest : 0.0,
                bench::Picked(atPosition, bench::Pick::kBest), withOffset.size());
    if (!correct)
    {
        std::printf("webscrub-clear: FAILED, rows were left\n");
        return 1;
    }
    return 0;
}
