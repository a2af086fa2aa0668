#pragma once
// The text forms shared by DateTime and TimeSpan.
//
// A pattern names each part by a letter run: D day, M month, Y year, h hour,
// m minute, s second, f millisecond, u microsecond within the millisecond, t
// the tick digit. A run becomes the value with as many digits as the run is
// long ("YYYY" 2016, "MM" 03, "M" 3; at most five for Y, three for f and u,
// two for the others, one for t). Everything else is copied as it stands, a
// "%" as well: a pattern never reaches a printf-style formatter.
#include <string>
#include <vector>

// letters: the part letters the caller knows, values: one per letter, in that order.
std::wstring FormatTimePattern(const std::wstring& pattern, const std::wstring& letters,
                               const std::vector<long long>& values);

// Every separator ends a piece, empty ones between two separators included;
// what follows the last separator is a piece only when it is not empty.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);
