#pragma once
// Single registry values by key path or open key, for callers outside CRegistry.
#include "platform/PlatformString.h"

#include <windows.h>

#include <string>
#include <vector>

// Creates or opens root\keyPath in the 64-bit view (flag set) or the 32-bit
// view (flag clear) and writes a REG_SZ with its terminating zero.
// 1 when the key existed, 0 when it was created, -1 on failure.
[[nodiscard]] int RegWriteStringValue(HKEY root, const CString& keyPath, const CString& valueName, const CString& text,
                                      bool view64Bit);

// The same for a REG_BINARY from hexadecimal text: a pair of digits at every
// third position (0, 3, 6 ... as in "0a,1b,2c"), as long as the position is
// not past the end; a position at the very end reads an empty pair (a 0 byte),
// and a pair that is no hexadecimal number is 0 too.
[[nodiscard]] int RegWriteBinaryFromHex(HKEY root, const CString& keyPath, const CString& valueName,
                                        const CString& hexText, bool view64Bit);

// The same for a REG_DWORD. previous receives the value read before the write
// when the key existed (RegReadDwordValue), else the written value.
[[nodiscard]] int RegWriteDwordValue(HKEY root, const CString& keyPath, const CString& valueName, DWORD value,
                                     DWORD& previous, bool view64Bit);

// The bytes RegWriteBinaryFromHex writes for a text.
std::vector<BYTE> HexPairsToBytes(const CString& hexText);

// REG_SZ as stored; REG_EXPAND_SZ with its variables expanded (as stored when
// that fails); REG_DWORD as a decimal number; empty for other types and failures.
CString RegReadStringValue(HKEY key, const CString& valueName);
// The same as a standard text, for readers of many values.
std::wstring RegReadStringText(HKEY key, const wchar_t* valueName);

// REG_DWORD as stored; a string value read as a decimal number; 0 otherwise.
DWORD RegReadDwordValue(HKEY key, const CString& valueName);
DWORD RegReadDwordValue(HKEY key, const wchar_t* valueName);
