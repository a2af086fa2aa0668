#pragma once
// Another running copy of a program and its window.
#include <windows.h>

// Id of the first process (by snapshot) whose executable name equals exeName,
// ignoring case, other than this one; this process's id when only it matches;
// -1 when none does.
[[nodiscard]] long long FindOtherProcessId(const wchar_t* exeName);

// Takes the first top-level window of the process whose title (its first 500
// characters) contains titlePart (case-sensitive), brings it to the top,
// shows it, centres it on the primary work area without resizing and makes it
// the foreground window. False for process id 0, an empty text, or no window.
[[nodiscard]] bool BringProcessWindowToFront(DWORD processId, const wchar_t* titlePart);

// Where BringProcessWindowToFront puts a window of that size: x = (R - w) / 2,
// y = (B - h) / 2 with the work area's right and bottom edges.
POINT CentredWindowPosition(const RECT& workArea, int width, int height);
