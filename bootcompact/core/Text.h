#pragma once
// Bounded string work without a C library: lengths, copies, case-blind
// compares, trimming and printf-style formatting (through the system's own
// _vsnprintf and _vsnwprintf, which answer -1 when the text does not fit).
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace bootcompact
{
// Paths and texts live in buffers of this many characters; the completion line in twice as many.
constexpr uint32_t kTextChars = 1024;
constexpr uint32_t kLongTextChars = 2048;

uint32_t TextLength(const wchar_t* text, uint32_t bound = 0x7FFFFFFF);
uint32_t TextLength(const char* text, uint32_t bound = 0x7FFFFFFF);
// Copies at most capacity - 1 characters and terminates; the characters copied.
uint32_t TextCopy(wchar_t* out, uint32_t capacity, const wchar_t* text, uint32_t count = 0x7FFFFFFF);
// Appends while the result fits; the resulting length.
// Narrow copy, bounded the same way.
uint32_t TextCopyNarrow(char* out, uint32_t capacity, const char* text);
uint32_t TextAppend(wchar_t* out, uint32_t capacity, const wchar_t* text);
wchar_t FoldCase(wchar_t c);
bool TextEqualNoCase(const wchar_t* a, const wchar_t* b);
// Whether text begins with prefix, without regard to case.
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix);
// First occurrence of what in text (within bound characters), without regard to case; -1 when absent.
int FindNoCase(const wchar_t* text, const wchar_t* what, uint32_t bound = 0x7FFFFFFF);
int FindLast(const wchar_t* text, wchar_t c);
// Removes blank, BEL, tab, LF, CR and double quote (and extra, when not 0) at
// both ends, in place; the new length.
uint32_t TrimText(wchar_t* text, wchar_t extra = 0);
// A trailing backslash, when the path has none and it fits.
void AddBackslash(wchar_t* path, uint32_t capacity);
// Formats into out; false (out holding what fitted, terminated) when the text did not fit.
bool FormatText(wchar_t* out, uint32_t capacity, const wchar_t* format, ...);
bool FormatTextV(wchar_t* out, uint32_t capacity, const wchar_t* format, va_list arguments);
bool FormatNarrowV(char* out, uint32_t capacity, const char* format, va_list arguments);
bool FormatNarrow(char* out, uint32_t capacity, const char* format, ...);
void FillBytes(void* out, uint8_t value, size_t bytes);
void CopyBytes(void* out, const void* in, size_t bytes);
} // namespace bootcompact
