/*
 * Feeds list files to LoadRegList and checks which lines become entries. The text must be UTF-16,
 * and entries count only after a [RegList] section line. The return value is the number of entries
 * loaded, and a refused, empty or missing file gives 0. The cases build their files in memory,
 * while the fixture with comments and quoted fields is compared with a golden dump.
 */
#include "modules/regscrub/lists/RegListFile.h"

#include "modules/common/regtools/MyLogfile.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstdio>

using regscrub::LoadRegList;
using regscrub::RecordStringList;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{

// Copies the characters as they lie in memory, which on Windows is UTF-16 with the low byte first.
// No mark is added, so a case that wants one puts it in its text.
std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Writes one line per entry, the flags, a tab and the text, in list order. A change in the parsed
// match type or in the order therefore shows up against the golden file.
std::string Dump(RecordStringList& list)
{
    std::wstring out;
    for (int index = 0; index < list.GetEntryCount(); ++index)
    {
        out += std::to_wstring(list.GetRecord(index).flags) + L"\t" + list.GetText(index) + L"\n";
    }
    return Utf8(out);
}

} // namespace

TEST(RegListFile, FixtureWithBomCommentsAndQuotedFieldsParsesToTheGolden)
{
    SandboxFolder folder;
    const std::wstring path = folder.Create(L"BlackList.cfg", ReadGoldenFile(L"regscrub\\blacklist_fixture.cfg"));
    RecordStringList list;
    ASSERT_TRUE(list.Init(64, "BlackList"));
    EXPECT_EQ(LoadRegList(list, path.c_str()), 10);
    EXPECT_TRUE(MatchesGolden(L"regscrub\\blacklist_parsed.txt", Dump(list)));
}

TEST(RegListFile, AHundredThousandLinesLoad)
{
    constexpr int kCount = 100000;
    std::wstring content = L"\xFEFF; many entries\r\n[RegList]\r\n";
    for (int index = 0; index < kCount; ++index)
    {
        content += L"HKEY_CURRENT_USER\\Software\\Entry" + std::to_wstring(index) + L",*,-nocase\r\n";
    }
    SandboxFolder folder;
    const std::wstring path = folder.Create(L"BlackList.cfg", Utf16(content));
    RecordStringList list;
    ASSERT_TRUE(list.Init(64, "BlackList"));
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(LoadRegList(list, path.c_str()), kCount);
    std::printf("%d list lines loaded in %llu ms\n", kCount, GetTickCount64() - started);
    // The value field "*" does not become part of the stored text; the entry is the key alone.
    EXPECT_EQ(list.GetText(kCount - 1), L"HKEY_CURRENT_USER\\Software\\Entry" + std::to_wstring(kCount - 1));
    // Entry7 comes earlier in the list and is a prefix of the searched text, but with no backslash
    // after it this is no match, so index 77 is the answer.
    EXPECT_EQ(list.Match(L"hkey_current_user\\software\\entry77"), 77);
}

TEST(RegListFile, SectionLineAndEncodingRules)
{
    const std::wstring entries = L"HKEY_CURRENT_USER\\Software\\One\r\nHKEY_CURRENT_USER\\Software\\Two\r\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        int expected;
    };
    // The short case is 13 characters, or 26 bytes, and so falls under the limit despite its valid
    // section line. The UTF-8 case is well above the limit, so its encoding is what gets it
    // refused. Text after the closing bracket, as in "[REGLIST] x", does no harm.
    const Case cases[] = {
        {"the mark before the section line is dropped", Utf16(L"\xFEFF[RegList]\r\n" + entries), 2},
        {"a later section line counts", Utf16(L"\xFEFF;\r\n[reglist]\r\n" + entries), 2},
        {"comment first, then section", Utf16(L"\xFEFF; list\r\n[RegList]\r\n" + entries), 2},
        {"no mark at all", Utf16(L"[RegList]\n" + entries), 2},
        {"lines before the section are ignored", Utf16(L"\xFEFF;\r\nHKEY_X\\Y\r\n[REGLIST] x\r\n" + entries), 2},
        {"UTF-8 is refused", "\xEF\xBB\xBF; list\r\n[RegList]\r\nHKEY_CURRENT_USER\\Software\\One\r\n", 0},
        {"28 bytes or less", Utf16(L"[RegList]\nHK\n"), 0},
        {"empty file", "", 0},
    };
    for (const Case& c : cases)
    {
        SandboxFolder folder;
        const std::wstring path = folder.Create(L"WhiteList.cfg", c.bytes);
        RecordStringList list;
        ASSERT_TRUE(list.Init(128, "WhiteList"));
        EXPECT_EQ(LoadRegList(list, path.c_str()), c.expected) << c.what;
    }
    RecordStringList missing;
    ASSERT_TRUE(missing.Init(128, "WhiteList"));
    EXPECT_EQ(LoadRegList(missing, L"C:\\no\\such\\folder\\WhiteList.cfg"), 0);
}

TEST(RegListFile, RefusedEncodingIsLogged)
{
    SandboxFolder folder;
    // The content is written as single-byte text without a mark. It has a valid section and entry,
    // so the encoding is the only reason for the 0 and the log line.
    const std::wstring path =
        folder.Create(L"BlackList.cfg", std::string("[RegList]\r\nHKEY_CURRENT_USER\\Software\\One\r\n"));
    const std::wstring logPath = folder.Path() + L"list.log";
    regtools::MyLogfile log;
    ASSERT_TRUE(log.Open(logPath.c_str(), 4096, 0, regtools::MyLogfile::kTraceLogSizeLimit));
    RecordStringList list;
    ASSERT_TRUE(list.Init(64, "BlackList"));
    EXPECT_EQ(LoadRegList(list, path.c_str(), &log), 0);
    // The log is closed before the test reads the file back, so the check sees its finished
    // content.
    log.Close();
    EXPECT_NE(ReadWholeFile(logPath).find("UNICODE File Type missmatch: " + Utf8(path)), std::string::npos);
}
