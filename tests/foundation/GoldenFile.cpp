/*
 * Compares text a test produced, byte for byte, with a file in the golden folder beside the test
 * program, and describes a mismatch by byte, line and column. MatchesGolden gets the expected
 * bytes from ReadGoldenFile, which records a test failure itself when the file cannot be opened
 * and then returns an empty string. Paths stay wide for Windows and become UTF-8 for the messages.
 */
#include "tests/foundation/GoldenFile.h"

#include "platform/Handles.h"

#include <windows.h>

#include <vector>

namespace
{
constexpr size_t kShownBytes = 40;

std::wstring GoldenFolder()
{
    std::vector<wchar_t> path(MAX_PATH * 4);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring folder(path.data(), length);
    // Keeps the last backslash, so the golden folder's name can be appended directly.
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + L"golden\\";
}

std::string Shown(const std::string& text, size_t from)
{
    // When one text is the beginning of the other, from equals the shorter one's size; substr
    // allows that and the part is shown as "".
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
    // The dots mean that text was cut off: from byte 10, a text of 51 bytes gets them and one of
    // 50 does not.
    return "\"" + shown + (from + kShownBytes < text.size() ? "...\"" : "\"");
}
} // namespace

std::string ReadGoldenFile(const std::wstring& relativePath)
{
    const std::wstring path = GoldenFolder() + relativePath;
    const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        ADD_FAILURE() << "golden file missing: " << Utf8(path);
        return {};
    }
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

::testing::AssertionResult MatchesGolden(const std::wstring& relativePath, const std::string& actual)
{
    const std::string expected = ReadGoldenFile(relativePath);
    if (expected == actual)
        return ::testing::AssertionSuccess();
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

std::string Utf8(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // The length was measured from an explicit size, so it counts no terminator and the string
    // needs no trimming.
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}
