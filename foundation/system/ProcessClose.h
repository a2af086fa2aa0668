#pragma once
// Ending other running copies of a program the polite way first.
#include "foundation/text/KvString.h"

#include <windows.h>

// For every running process but the own one whose executable name equals
// exeName (ignoring case): a close message to each of its top-level windows
// (sent when sendMessage is set, else posted), then a poll every 50 ms until
// it has ended; it is terminated once timeLimitMs have passed.
void CloseProcessesByName(const KvString& exeName, bool sendMessage, DWORD timeLimitMs);
// The same for the processes whose image is exactly imagePath (ignoring case),
// so that a program of the same name in another folder is never touched.
void CloseProcessesByImage(const KvString& exeName, const KvString& imagePath, bool sendMessage, DWORD timeLimitMs);
