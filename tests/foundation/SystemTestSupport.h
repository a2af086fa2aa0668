#pragma once
// What the system-function tests ask the system directly, beside the code
// under test.
#include <windows.h>

#include <string>
#include <vector>

namespace SystemTest
{
// The running Windows as the system reports it (RtlGetVersion, not shimmed).
OSVERSIONINFOEXW RunningVersion();

// A registry value as the registry holds it, read with the view flags given.
bool ReadRawValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view, DWORD& type,
                  std::vector<BYTE>& data);

// The file's contents as wide text; empty when it cannot be read.
std::wstring ReadWideFile(const std::wstring& path);
} // namespace SystemTest
