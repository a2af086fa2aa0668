// Ini values written as the system's profile calls write them, through the one
// writer: the edits as a table of texts, and files the system's reader reads
// back in every encoding they come in.
#include "foundation/files/IniFileWrite.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// Checks ini editing on two levels. The first test hands EditIniText a whole text with one edit
// and compares the whole text that comes back, so line ends, blank lines and neighbouring entries
// count as much as the edited line. The second test edits real files through an IniFileWrite,
// calls Save, and then lets the system's own profile reader judge the result along with the file's
// first bytes. An edit reaches those checks only through Save, which is why its answer is asserted
// before anything is read back.
TEST(IniFileWrite, EditsAsTheProfileCallsMakeThem)
{
    // Null is what asks for a removal: a key with a null value loses its line, and a null key with
    // a null value takes out the whole section.
    const wchar_t* const kNone = nullptr;
    const struct
    {
        const char* name;
        std::wstring text;
        std::wstring section;
        const wchar_t* key;
        const wchar_t* value;
        std::wstring expected;
    } cases[] = {
        {"a new file", L"", L"S", L"k", L"v", L"[S]\r\nk=v\r\n"},
        {"a key replaced whatever its case and blanks", L"[s]\r\n K = old\r\nx=1\r\n", L"S", L"k", L"new",
         L"[s]\r\nk=new\r\nx=1\r\n"},
        {"a key added after its section's last line", L"[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", L"S", L"k", L"v",
         L"[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\nb=2\r\n"},
        {"a section added at the end", L"[S]\r\na=1\r\n", L"T", L"k", L"v", L"[S]\r\na=1\r\n\r\n[T]\r\nk=v\r\n"},
        {"a comment is no key", L"[S]\r\n;k=old\r\n", L"S", L"k", L"v", L"[S]\r\n;k=old\r\nk=v\r\n"},
        {"a key removed", L"[S]\r\na=1\r\nk=v\r\n", L"S", L"k", kNone, L"[S]\r\na=1\r\n"},
        {"a section removed with its lines", L"[S]\r\na=1\r\n[T]\r\nb=2\r\n", L"S", kNone, kNone, L"[T]\r\nb=2\r\n"},
        {"nothing to remove", L"[S]\r\na=1", L"T", kNone, kNone, L"[S]\r\na=1"},
        {"a key of the same name in another section", L"[T]\r\nk=1\r\n[S]\r\n", L"S", L"k", L"2",
         L"[T]\r\nk=1\r\n[S]\r\nk=2\r\n"},
        {"lines ending in a bare line feed", L"[S]\na=1\n", L"S", L"a", L"2", L"[S]\r\na=2\r\n"},
    };
    // The placing of blank lines is part of the match. In the third row k=v goes directly after
    // a=1 and before the blank line that parts [S] from [T], while a new section at the end gets a
    // blank line of its own in front.
    for (const auto& c : cases)
        EXPECT_EQ(EditIniText(c.text, c.section, c.key, c.value), c.expected) << c.name;
}

// What is written the system reads back, in the encoding the file came in.
TEST(IniFileWrite, TheSystemReadsBackWhatWasWrittenInTheFilesEncoding)
{
    const TestSupport::SandboxFolder folder;
    const struct
    {
        const char* name;
        std::string before;
        std::string mark; // the bytes the file starts with afterwards
    } files[] = {
        {"none yet", "", ""},
        {"the code page", "[Other]\r\nx=1\r\n", "[Other]"},
        {"UTF-16", std::string("\xFF\xFE[\0O\0]\0\r\0\n\0", 14), std::string("\xFF\xFE[\0O\0]\0", 8)},
        {"UTF-8", "\xEF\xBB\xBF[Other]\r\n", "\xEF\xBB\xBF[Other]"},
    };
    int number = 0;
    for (const auto& file : files)
    {
        const std::wstring path = folder.Path(L"file" + std::to_wstring(++number) + L".ini");
        // A row with no bytes before leaves the path uncreated, so Save has to make the file
        // itself.
        if (!file.before.empty())
            TestSupport::WriteWholeFile(path, file.before);
        IniFileWrite ini(path);
        ini.Set(L"Statistics", L"LastAvgValue", L"41000");
        ini.Set(L"Statistics", L"HardwareType", L"\"Core\"");
        // This section is added and removed again before Save, so neither edit may show in the
        // file.
        ini.Set(L"Gone", L"k", L"v");
        ini.RemoveSection(L"Gone");
        ASSERT_TRUE(ini.Save()) << file.name;
        wchar_t value[64] = {};
        GetPrivateProfileStringW(L"Statistics", L"LastAvgValue", L"", value, 64, path.c_str());
        EXPECT_STREQ(value, L"41000") << file.name;
        GetPrivateProfileStringW(L"Statistics", L"HardwareType", L"", value, 64, path.c_str());
        EXPECT_STREQ(value, L"Core") << file.name << ": quotes read off as the system does";
        // The fallback text comes back only when the key is not found, which tells a removed key
        // from one left with an empty value.
        GetPrivateProfileStringW(L"Gone", L"k", L"none", value, 64, path.c_str());
        EXPECT_STREQ(value, L"none") << file.name;
        // A search backwards from position 0 can match only at the very start, so this is a
        // starts-with test that never looks further into the file.
        EXPECT_EQ(TestSupport::ReadWholeFile(path).rfind(file.mark, 0), 0u) << file.name;
    }
    EXPECT_EQ(TestSupport::EntriesOf(folder.Path()).size(), 4u) << "no temporary file is left";
}
