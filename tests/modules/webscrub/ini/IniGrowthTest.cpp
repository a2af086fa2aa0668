// Reading grows with the size of the file, whatever its shape: a file four
// times as large takes about four times the heap work, not sixteen. The work
// is counted in blocks and bytes (tests/support/HeapWork.h), which a busy
// machine does not change; the reader's times at several sizes are printed by
// "scripts/fuzz.sh ini growth".
#include "modules/webscrub/ini/KVIniFileReader.h"
#include "tests/support/HeapWork.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using webscrub::CKVIniFileReader;

namespace
{
constexpr size_t kSmallCharacters = 1u << 18;
constexpr size_t kLargeCharacters = 1u << 20;
// Linear growth gives 4, quadratic 16.
constexpr double kMaxRatio = 8.0;

// Fills a text of about the given size with lines made by line(i).
std::wstring Shape(size_t characters, const wchar_t* head, const std::function<std::wstring(size_t)>& line)
{
    std::wstring text = head;
    text.reserve(characters + 256);
    for (size_t i = 0; text.size() < characters; ++i)
        text += line(i);
    return text;
}

// The heap work of a read and a write of the text.
TestSupport::HeapWork ReadWork(const std::wstring& text, size_t& sections)
{
    return TestSupport::CountHeapWork([&] {
        CKVIniFileReader ini;
        EXPECT_TRUE(ini.LoadFromText(text.c_str(), static_cast<int>(text.size())));
        EXPECT_FALSE(ini.ComposeText().empty());
        sections = ini.GetPrivateProfileSectionNames(nullptr, 0);
    });
}
} // namespace

TEST(IniGrowthTest, ReadingGrowsLinearlyWithTheFile)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* head;
        std::function<std::wstring(size_t)> line;
    };
    const auto n = [](size_t i) { return std::to_wstring(i); };
    const Case cases[] = {
        {L"lines before any section", L"", [](size_t) { return std::wstring(L"a\r\n"); }},
        {L"keys of one section", L"[S]\r\n", [&](size_t i) { return L"key" + n(i) + L"=value\r\n"; }},
        {L"every key twice", L"[S]\r\n",
         [&](size_t i) { return L"k" + n(i) + L"=first\r\nk" + n(i) + L"=the second and longer\r\n"; }},
        {L"one key over and over", L"[S]\r\n", [&](size_t i) { return L"k=" + n(i) + L"\r\n"; }},
        {L"many sections", L"", [&](size_t i) { return L"[s" + n(i) + L"]\r\nk=v\r\n"; }},
        {L"a header repeated between new ones", L"[a]\r\n",
         [&](size_t i) { return L"[n" + n(i) + L"]\r\n[a]\r\nk" + n(i) + L"=v\r\n; note\r\n"; }},
        {L"profile list", L"[General]\r\nStartWithLastProfile=1\r\n\r\n",
         [&](size_t i) {
             return L"[Profile" + n(i) + L"]\r\nName=default-" + n(i) + L"\r\nIsRelative=1\r\nPath=Profiles/x" + n(i) +
                    L".default\r\nDefault=1\r\n\r\n";
         }},
    };
    for (const Case& c : cases)
    {
        size_t smallSections = 0;
        size_t largeSections = 0;
        const TestSupport::HeapWork small = ReadWork(Shape(kSmallCharacters, c.head, c.line), smallSections);
        const TestSupport::HeapWork large = ReadWork(Shape(kLargeCharacters, c.head, c.line), largeSections);
        EXPECT_GE(largeSections, smallSections) << c.name;
        EXPECT_EQ(TestSupport::HeapGrowthProblem(small, large, kMaxRatio), "") << c.name;
    }
}
