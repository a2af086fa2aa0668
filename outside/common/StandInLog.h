#pragma once
// The call log of a stand-in library: one line per call in the trace log, as
// every library of the suite logs. Only while the environment variable the
// stand-in names holds a file path (tests set it) is the line also appended to
// that file, so a test reads what a program asked of it. A stand-in never
// writes beside itself: the installation's folder stays as it was installed,
// and a process without administrator rights may not write there.
#include <string>

void StandInLogLine(const wchar_t* title, const wchar_t* pathVariable, const std::wstring& line);
