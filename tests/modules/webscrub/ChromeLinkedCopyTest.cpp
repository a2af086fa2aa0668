// The names where the Chrome back-end puts its read copies and its backups lie
// in a folder the user can write, while the cleaner may run elevated: a link
// planted there, or a database that is itself a link, must never be written
// through or copied out. The links are planted from the Linux side.
#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"

#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

using namespace webscrub;

namespace
{
using webscrub::CChrome;

constexpr wchar_t kRoot[] = L"C:\\webscrub-copy-links\\";
constexpr wchar_t kDecoy[] = L"C:\\webscrub-copy-links\\decoy.bin";
constexpr char kDecoyBytes[] = "decoy behind a copy name\n";

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    char bytes[256] = {};
    DWORD read = 0;
    ReadFile(file, bytes, sizeof(bytes), &read, nullptr);
    CloseHandle(file);
    return std::string(bytes, read);
}

void MakeDatabase(const std::wstring& path, const wchar_t* table, const wchar_t* insert)
{
    DeleteFileW(path.c_str());
    CppSQLite3DB db;
    db.Open(path);
    ASSERT_EQ(db.ExecuteStatement(table), 0);
    ASSERT_EQ(db.ExecuteStatement(insert), 0);
    db.Close();
}

int Rows(const std::wstring& path, const std::wstring& table)
{
    CppSQLite3DB db;
    db.Open(path, true);
    CppSQLite3Query rows = db.ExecuteQuery(L"SELECT count(*) FROM " + table);
    return std::stoi(rows.GetFieldText(0, L"-1"));
}
} // namespace

TEST(ChromeLinkedCopyTest, LinksAtCopyAndBackupNamesAreRefusedAndTheirTargetsStayWhole)
{
    if (ReadBytes(kDecoy) != kDecoyBytes)
        GTEST_SKIP() << "the links are planted from the Linux side by the test fixture";
    CChrome chrome{std::wstring(kRoot) + L"Local\\"};
    const std::wstring history = chrome.GetHistoryPath();
    const std::wstring cookies = chrome.GetCookiesPath();
    MakeDatabase(history, L"CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT, title TEXT)",
                 L"INSERT INTO urls (url, title) VALUES ('http://a.test/', 'A')");
    MakeDatabase(cookies, L"CREATE TABLE cookies (creation_utc INTEGER, value TEXT)",
                 L"INSERT INTO cookies VALUES (1, 'v')");
    TestSupport::TraceLogWatch log;

    // "History copy" is a link: the count is refused rather than written through it.
    EXPECT_EQ(chrome.GetBrowseHistory(true).size(), 0u);
    EXPECT_TRUE(log.Contains(L"Webscrub ## PlaceCopy # ERROR # Refused, not a plain file: " + history + L" copy"));

    // "Web Data" is itself a link: never copied out.
    EXPECT_EQ(chrome.GetFormHistory(true).size(), 0u);
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::OpenDatabase # ERROR # Skipped, resolves outside "));

    // "Cookies backup" is a link: without a backup nothing is cleared.
    ASSERT_EQ(chrome.GetCookies(true).size(), 1u);
    chrome.ClearCookies();
    EXPECT_EQ(Rows(cookies, L"cookies"), 1);
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::ClearDatabase # ERROR # No backup, not cleared: " + cookies));

    EXPECT_EQ(ReadBytes(kDecoy), kDecoyBytes);
    DeleteFileW(history.c_str());
    DeleteFileW(cookies.c_str());
}
