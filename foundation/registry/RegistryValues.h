#pragma once
// Single registry values by key path or open key, for callers outside CRegistry.
#include "platform/PlatformString.h"

#include <windows.h>

// Creates or opens root\keyPath in the 64-bit view (flag set) or the 32-bit
// view (flag clear) and writes a REG_SZ with its terminating zero.
// 1 when the key existed, 0 when it was created, -1 on failure.
[[nodiscard]] int RegWriteStringValue(HKEY root, const CString& keyPath, const CString& valueName, const CString& text,
                                      bool view64Bit);

// REG_SZ as stored; REG_EXPAND_SZ with its variables expanded (as stored when
// that fails); REG_DWORD as a decimal number; empty for other types and failures.
CString RegReadStringValue(HKEY key, const CString& valueName);

// REG_DWORD as stored; a string value read as a decimal number; 0 otherwise.
DWORD RegReadDwordValue(HKEY key, const CString& valueName);
