#pragma once
// Asks Windows' own drive optimiser to re-trim an SSD (Windows 7 and later).
#include <string>

// <Windows>\System32\defrag.exe, or <Windows>\SYSNATIVE\defrag.exe for a
// 32-bit process on 64-bit Windows (the native program, past the redirection).
std::wstring GetSsdTrimProgramPath();
// Starts "defrag.exe <drive>: /L" hidden and waits up to 10 s; true only when
// it ended within them. Each outcome is one trace line.
bool RunSsdTrim(wchar_t driveLetter);
