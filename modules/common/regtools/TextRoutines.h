#pragma once
// Text routines of the registry tools: comparing registry and file names
// without regard to case, searching, replacing and trimming zero-terminated
// texts, matching list patterns, and converting between narrow and wide.
//
// Case-insensitive comparison goes through the active character functions:
// plain ASCII rules until InitCaseTables builds full tables from the system's
// character classification (the engine does so at start, before scanning),
// and again after FreeCaseTables.
//
// Results that point into a text point into the caller's text. Temporary
// results (IntToText, NarrowToWideTemp, WideToNarrowTemp) live in rings of
// buffers and stay valid until the same function has been called as many
// more times as its ring has buffers.
#include <windows.h>
// The common dialogs define FindText and ReplaceText as macros. Taking them in
// here and dropping the macros keeps these names the same in every file that
// includes this header, whatever it included before or includes after.
#include <commdlg.h>
#undef FindText
#undef ReplaceText

#include <cstddef>
#include <cstdint>

namespace regtools
{

// --- Case tables and the active character functions --------------------------

// Builds the Unicode case tables once (a second call returns true at once) and
// makes them active; false when memory is missing. Each successful call is
// one user, to be ended by one FreeCaseTables.
[[nodiscard]] bool InitCaseTables();
// Ends one user; the last frees the tables and makes the ASCII rules active again.
void FreeCaseTables();

// false when either is NUL; true when equal or equal without case.
[[nodiscard]] bool CharEqualNoCase(wchar_t a, wchar_t b);
// 0 when equal without case, otherwise the difference of the case-folded forms.
[[nodiscard]] int CharCompareNoCase(wchar_t a, wchar_t b);
[[nodiscard]] bool CharIsUpper(wchar_t c);
[[nodiscard]] bool CharIsLower(wchar_t c);
[[nodiscard]] bool CharIsAlpha(wchar_t c);
[[nodiscard]] bool CharIsAlnum(wchar_t c);

// --- Comparing and searching -------------------------------------------------

// 0 when text begins with prefix (exact); 1 or -1 by the first differing
// character; 2 when only prefix is null, -2 when text is null.
[[nodiscard]] int ComparePrefix(const wchar_t* text, const wchar_t* prefix);
// 0 when text begins with prefix without case, else the first non-zero
// character comparison; 1 when only prefix is null, -1 when text is null.
[[nodiscard]] int ComparePrefixNoCase(const wchar_t* text, const wchar_t* prefix);
// As ComparePrefixNoCase, but a mismatch at a "*" that ends prefix is a match.
[[nodiscard]] int ComparePrefixWildcard(const wchar_t* text, const wchar_t* prefix);
// 0 when text matches pattern ("?" one character, "*" any run, without case).
// A pattern also matches texts that continue beyond a full match of it;
// callers that need a whole match test the rest themselves.
[[nodiscard]] int MatchWildcard(const wchar_t* text, const wchar_t* pattern);

// Just after prefix when text begins with it without case; text itself for an
// empty prefix; null otherwise.
[[nodiscard]] const wchar_t* SkipPrefixNoCase(const wchar_t* text, const wchar_t* prefix);
// First occurrence (exact); text for an empty part; null when absent.
[[nodiscard]] const wchar_t* FindText(const wchar_t* text, const wchar_t* part);
// First occurrence without case; null for an empty text; text for an empty part.
[[nodiscard]] const wchar_t* FindTextNoCase(const wchar_t* text, const wchar_t* part);
// Just after the first occurrence without case; null when none.
[[nodiscard]] const wchar_t* FindTextEndNoCase(const wchar_t* text, const wchar_t* part);
// Last occurrence; text for an empty part; null when absent. An occurrence at
// the first character counts only when part is longer than one character.
[[nodiscard]] const wchar_t* FindLastText(const wchar_t* text, const wchar_t* part);
[[nodiscard]] const wchar_t* FindLastTextNoCase(const wchar_t* text, const wchar_t* part);
[[nodiscard]] const wchar_t* FindFirstChar(const wchar_t* text, wchar_t c);
[[nodiscard]] const wchar_t* FindLastChar(const wchar_t* text, wchar_t c);
// Mutable-text forms of the searches, for callers that cut the text at the hit.
inline wchar_t* FindText(wchar_t* text, const wchar_t* part)
{
    return const_cast<wchar_t*>(FindText(static_cast<const wchar_t*>(text), part));
}
inline wchar_t* FindTextNoCase(wchar_t* text, const wchar_t* part)
{
    return const_cast<wchar_t*>(FindTextNoCase(static_cast<const wchar_t*>(text), part));
}
inline wchar_t* FindLastTextNoCase(wchar_t* text, const wchar_t* part)
{
    return const_cast<wchar_t*>(FindLastTextNoCase(static_cast<const wchar_t*>(text), part));
}
inline wchar_t* FindLastChar(wchar_t* text, wchar_t c)
{
    return const_cast<wchar_t*>(FindLastChar(static_cast<const wchar_t*>(text), c));
}

// 1-based position of text in a list ended by a null or empty entry
// (lstrcmpi); 0 when absent.
[[nodiscard]] int IndexInList(const wchar_t* text, const wchar_t* const* list);

// --- Changing texts in place -------------------------------------------------

// Replaces the first (with last: the last) occurrence of find, found without
// case. The result is cut to maxLength - 1 characters. false when text or find
// is empty, find is absent or memory is missing.
[[nodiscard]] bool ReplaceText(wchar_t* text, const wchar_t* find, const wchar_t* replacement, bool last,
                               size_t maxLength);
// Removes bell, tab, line feed, carriage return, blank and double quote at both
// ends, then a final backslash followed by the digit 0. Returns text.
wchar_t* TrimText(wchar_t* text);
// As TrimText, with c removed at both ends too.
wchar_t* TrimChars(wchar_t* text, wchar_t c);
char* TrimTextA(char* text);
// The first character above blank (or the terminator).
[[nodiscard]] const wchar_t* SkipBlanks(const wchar_t* text);
// Appends within a buffer of size characters; the new length, 0 when the
// addition is empty or the text already fills the buffer.
size_t AppendTextBounded(wchar_t* text, const wchar_t* addition, size_t size);
// false for codes below 32 and blank " \ : < > / | ? *
[[nodiscard]] bool IsValidFileNameChar(wchar_t c);

// --- Numbers, INI values and memory ------------------------------------------

// Decimal text in the next of 16 ring buffers.
[[nodiscard]] const wchar_t* IntToText(int value);
// Skips leading characters below "!", then reads hexadecimal digits (at most
// maxLength characters; all when negative); one "x" is skipped anywhere.
[[nodiscard]] uint32_t ParseHexA(const char* text, int maxLength);
[[nodiscard]] bool WriteIniInt(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file);
// A zeroed heap block of count wide characters; release with FreeWide.
[[nodiscard]] wchar_t* AllocWide(size_t count);
void FreeWide(wchar_t* block);

// --- Narrow and wide ---------------------------------------------------------

// Converts into count characters; a text that does not fit is cut and
// terminated. Returns the length written (without the terminator); 0 and a
// zeroed target when the conversion fails.
size_t NarrowToWide(UINT codePage, const char* narrow, wchar_t* wide, size_t count);
size_t WideToNarrow(UINT codePage, const wchar_t* wide, char* narrow, size_t size);
// NarrowToWide with the system code page into a buffer of bytes bytes.
size_t NarrowToWideBuffer(const char* narrow, wchar_t* wide, size_t bytes);
// System code page conversions into the next of 8 ring buffers of 1024.
[[nodiscard]] const wchar_t* NarrowToWideTemp(const char* narrow);
[[nodiscard]] const char* WideToNarrowTemp(const wchar_t* wide);

} // namespace regtools
