// Reading grows with the size of the file, whatever its shape: a file four
// times as large costs about four times the processor time, not sixteen.
// Processor time of this thread is measured, not clock time, so a loaded
// machine slows both sizes alike.
#include "modules/webscrub/ini/KVIniFileReader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

using webscrub::CKVIniFileReader;

namespace
{
constexpr size_t kSmallCharacters = 1u << 20;
constexpr size_t kLargeCharacters = 4u << 20;
// Linear growth gives 4, quadratic 16; the margin takes in cache effects and timer steps.
constexpr double kMaxRatio = 8.0;
constexpr int kRuns = 2;

// Fills a text of about the given size with lines made by line(i).
std::wstring Shape(size_t characters, const wchar_t* head, const std::function<std::wstring(size_t)>& line)
{
    std::wstring text = head;
    text.reserve(characters + 256);
    for (size_t i = 0; text.size() < characters; ++i)
        text += line(i);
    return text;
}

double ThreadSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

// The least processor time of a few reads and writes of the text.
double ReadCost(const std::wstring& text, size_t& sections)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run)
    {
        const double start = ThreadSeconds();
        CKVIniFileReader ini;
        EXPECT_TRUE(ini.LoadFromText(text.c_str(), static_cast<int>(text.size())));
        const std::wstring written = ini.ComposeText();
        best = std::min(best, ThreadSeconds() - start);
        sections = ini.GetPrivateProfileSectionNames(nullptr, 0);
        EXPECT_FALSE(written.empty());
    }
    return best;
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
        const double small = ReadCost(Shape(kSmallCharacters, c.head, c.line), smallSections);
        const double large = ReadCost(Shape(kLargeCharacters, c.head, c.line), largeSections);
        EXPECT_GE(largeSections, smallSections) << c.name;
        // Below a timer step or two the ratio says nothing; such a read is fast at any shape.
        const double ratio = large / std::max(small, 0.02);
        std::printf("%ls: %.3f s for 1 MB, %.3f s for 4 MB, ratio %.1f\n", c.name, small, large, ratio);
        EXPECT_LT(ratio, kMaxRatio) << c.name << ": " << small << " s for 1 MB, " << large << " s for 4 MB";
    }
}
