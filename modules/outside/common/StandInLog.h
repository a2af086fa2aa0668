#pragma once
// For the stand-ins of the cockpit and the outside modules, which tests drive
// through the tray program: a log of every call beside the stand-in's own DLL,
// one UTF-8 line a call, and the sidecar files a test writes there to steer it.
#include <string>

// Appends line to <folder of this DLL>\<fileName>.
void AppendStandInLog(const wchar_t* fileName, const std::wstring& line);
// The text of <folder of this DLL>\<fileName> (ASCII or UTF-8), empty when missing.
std::wstring ReadStandInFile(const wchar_t* fileName);
// True when <folder of this DLL>\<fileName> exists.
bool StandInFileExists(const wchar_t* fileName);
