#pragma once
// Output lines of helper programs, matched as whole lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first line that starts with start; else "(no line <start>)", so that a
// failed comparison names the line that never came.
inline std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return line;
    return "(no line " + start + ")";
}

// Each expected line appears, in this order (other lines may come between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& expected)
{
    auto at = lines.begin();
    for (const std::string& line : expected)
    {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\" in\n" << Joined(lines);
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Lines of a text, split at "\n" without the "\r".
std::vector<std::string> SplitLines(const std::string& text);

// The value of the n-th line "name: value" of a helper program's output; "<none>" when there is none.
std::wstring LineField(const std::wstring& output, const std::wstring& name, size_t n = 0);
