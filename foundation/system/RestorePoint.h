#pragma once
// A nested system restore point around a change, and the service it needs.
//   INT64 sequence;
//   if (BeginRestorePoint(L"Before cleaning", &sequence)) { ...change...; EndRestorePoint(sequence); }
#include "foundation/text/KvString.h"

#include <windows.h>

#include <srrestoreptapi.h>

// Opens a nested restore point; its sequence number goes to sequenceNumber.
// Failures are logged ("ERROR ### SetSystemRestorePointBegin ...") and give false.
[[nodiscard]] bool BeginRestorePoint(const KvString& description, INT64* sequenceNumber);

// Closes the restore point BeginRestorePoint opened.
[[nodiscard]] bool EndRestorePoint(INT64 sequenceNumber);

// True when the service runs or its start was accepted (no wait for it to run).
// Needs administrator rights.
[[nodiscard]] bool EnsureServiceRunning(const KvString& serviceName);

// The request handed to the system: a settings change with the description
// cut to what the request holds (255 characters).
RESTOREPOINTINFOW MakeRestorePointInfo(DWORD eventType, INT64 sequenceNumber, const wchar_t* description);
