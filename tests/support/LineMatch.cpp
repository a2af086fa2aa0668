/*
 * Cuts the text output of helper programs into lines, accepting both "\n" and "\r\n" ends, and
 * picks single values out of it.
 */
#include "tests/support/LineMatch.h"

#include <sstream>

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines are kept, but a final "\n" adds none: "a\r\n\nb\n" gives "a", "" and "b".
        lines.push_back(line);
    }
    return lines;
}

std::wstring LineField(const std::wstring& output, const std::wstring& name, size_t n)
{
    const std::wstring key = name + L": ";
    size_t seen = 0;
    for (size_t start = 0; start < output.size();)
    {
        size_t end = output.find(L'\n', start);
        if (end == std::wstring::npos)
            end = output.size();
        std::wstring line = output.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // Only lines with the key are counted, from zero: in "a: 1\nb: 2\na: 3" name "a" with n =
        // 1 gives "3".
        if (line.compare(0, key.size(), key) == 0 && seen++ == n)
            return line.substr(key.size());
        start = end + 1;
    }
    return L"<none>";
}
