#pragma once
// Windows version and name, processor width, memory and byte-size texts.
// Values marked "kept" are computed on the first call and never refreshed.
#include "platform/PlatformString.h"

#include <windows.h>

// Kept name of the running Windows ("Windows 7", "Windows Server 2008 R2", ...).
CString GetWindowsName();

// The name GetWindowsName gives for a version and product type.
CString GetWindowsNameFor(DWORD major, DWORD minor, bool server);

// "<major>.<minor>" of the running Windows.
CString GetWindowsVersionText();

// Kept: "<major>.<minor> (<64 or 32>) <service pack>" of the running Windows,
// the bits those of Windows (IsWindows64Bit); without the extended version
// information "<major>.<minor> (<bits>)".
CString GetWindowsVersionDetails();

// Kept: the native processor architecture is AMD64 (also for a 32-bit program
// running on 64-bit Windows).
[[nodiscard]] bool IsWindows64Bit();

// Kept FormatByteSize of the total physical memory in steps of 1024; the number
// of bytes goes to totalBytes when given.
CString GetTotalMemoryText(ULONGLONG* totalBytes = nullptr);

// "1.5 kB", "2.0 GB", "512 Byte", "0 Bytes": steps of 1024 with the flag set,
// else of 1000; one decimal from kB on.
CString FormatByteSize(ULONGLONG size, bool stepsOf1024);
// A size that may be unknown or below nothing (a file's recorded size, a
// difference of figures): "0 Bytes" for 0 or less, else steps of 1024.
CString FormatSignedByteSize(LONGLONG size);
