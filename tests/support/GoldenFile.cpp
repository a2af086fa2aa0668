/*
 * Compares a test's output with an expected file in the golden folder beside the program and
 * describes the first difference. MatchesGolden reads the file through ReadGoldenFile, and Shown
 * makes short excerpts of both texts for the message.
 */
#include "tests/support/GoldenFile.h"

#include "tests/support/ProgramFolder.h"

#include <windows.h>

namespace
{
constexpr size_t kShownBytes = 40;

// Quotes at most 40 bytes with line breaks and tabs made visible; "..." tells that more follows.
// The start may equal the text's length, which gives an empty excerpt.
std::string Shown(const std::string& text, size_t from)
{
    std::string part = text.substr(from, kShownBytes);
    std::string shown;
    for (char c : part)
    {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += c;
    }
    return "\"" + shown + (from + kShownBytes < text.size() ? "...\"" : "\"");
}
} // namespace

std::string ReadGoldenFile(const std::wstring& relativePath)
{
    const std::wstring path = TestSupport::ProgramFolder() + L"golden\\" + relativePath;
    // An empty golden file reads as empty too: only a missing one is a failure.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        ADD_FAILURE() << "golden file missing: " << Utf8(path);
        return {};
    }
    return TestSupport::ReadWholeFile(path);
}

::testing::AssertionResult MatchesGolden(const std::wstring& relativePath, const std::string& actual)
{
    const std::string expected = ReadGoldenFile(relativePath);
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // Stops at the shorter length when one text begins with the other.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i)
    {
        if (expected[i] == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    }
    return ::testing::AssertionFailure() << Utf8(relativePath) << ": first difference at byte " << at << " (line "
                                         << line << ", column " << at - lineStart + 1 << ")\n  expected "
                                         << Shown(expected, at) << " (" << expected.size() << " bytes)\n  actual   "
                                         << Shown(actual, at) << " (" << actual.size() << " bytes)";
}
