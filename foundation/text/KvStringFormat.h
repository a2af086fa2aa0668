#pragma once
// The first guess of KvString::FormatV at a formatted text's length, made by
// one scan of the format that walks a copy of the argument list in step.
// A conversion it does not know ends the scan: from there its walk of the
// arguments would be out of step. The formatting itself is bounded and grows,
// so the guess only saves retries.
#include <cstdarg>

int KvStringEstimateFormatLength(const wchar_t* format, va_list args);
