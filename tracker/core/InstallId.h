#pragma once
// The installation id the KPI tracker reports: 32 hexadecimal digits of 128
// random bits, made once and kept as the REG_SZ value "ID" of the tracker's
// key. Nothing of the machine goes into it.
#include <windows.h>

#include <string>

namespace tracker
{
// The stored id, or a new one stored now; a new one each time when the
// registry takes none (logged).
std::wstring GetInstallId(HKEY root, const std::wstring& key);
} // namespace tracker
