#pragma once
// Ending other running copies of a program the polite way first.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <string>

// For every running process but the own one whose executable name equals
// exeName (ignoring case): a close message to each of its top-level windows
// (sent when sendMessage is set, else posted), then a poll every 50 ms until
// it has ended; it is terminated once timeLimitMs have passed.
void CloseProcessesByName(const KvString& exeName, bool sendMessage, DWORD timeLimitMs);
// The same for the processes whose image is exactly imagePath (ignoring case),
// so that a program of the same name in another folder is never touched.
void CloseProcessesByImage(const KvString& exeName, const KvString& imagePath, bool sendMessage, DWORD timeLimitMs);

// Who runs a process: its session and its user (the SID as text).
struct ProcessOwner
{
    DWORD sessionId = 0;
    std::wstring userSid;
};

// False when the process's session or user cannot be read.
[[nodiscard]] bool ReadProcessOwner(DWORD processId, ProcessOwner& owner);
// Only a process of the caller's own session and user is the caller's to
// close; one whose user is unknown never is.
[[nodiscard]] bool IsSameSessionAndUser(const ProcessOwner& process, const ProcessOwner& caller);
// CloseProcessesByName for the processes of the caller's session and user
// only: a browser of another user on the same machine is left running.
void CloseOwnProcessesByName(const KvString& exeName, bool sendMessage, DWORD timeLimitMs);
