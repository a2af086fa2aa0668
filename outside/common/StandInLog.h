#pragma once
// The call log of a stand-in library: one line per call, appended to
// "<title>-calls-<process id>.log" beside the library's file, so a test sees
// what a program asked of it. Lines from several threads never mix.
#include <windows.h>

#include <string>

void StandInLogLine(HMODULE library, const wchar_t* title, const std::wstring& line);
