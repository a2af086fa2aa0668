#pragma once
// What the tests of Altivo.exe as a separate process share besides the fixture.
#include "tests/main/AltivoFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Skipped without a display: a normal start opens the main window.
#define REQUIRE_DISPLAY()                                                                                              \
    if (!HasDisplay())                                                                                                 \
    GTEST_SKIP() << "the main window needs a display"

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Lines of the process in the order given, each after the one before.
inline void ExpectInOrder(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& expected)
{
    int at = 0;
    for (const std::wstring& text : expected)
    {
        const int found = FindLine(lines, text, at);
        ASSERT_GE(found, 0) << "missing in order: " << std::string(text.begin(), text.end());
        at = found + 1;
    }
}
