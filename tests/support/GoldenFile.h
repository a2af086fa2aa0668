#pragma once
// Golden files: expected bytes of fixed formats, kept in tests/golden and
// copied by the build to C:\Altivo\golden, the only place the test prefix reaches.
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>

// The golden file's bytes (relativePath below the golden folder); empty with a
// failure when it cannot be read.
std::string ReadGoldenFile(const std::wstring& relativePath);

// Whole-file comparison; a mismatch names the first differing byte with its
// line and column and shows both texts from there.
::testing::AssertionResult MatchesGolden(const std::wstring& relativePath, const std::string& actual);
