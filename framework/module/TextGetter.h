#pragma once
// The two ways a module hands a text to a host's buffer.

// Every text getter but the sub-results one: a null buffer or zero length asks
// for the size (text length + 1); otherwise copies what fits, always terminated,
// and returns the copied length + 1. A negative length copies nothing and is
// returned as it is.
int CopyTextToBuffer(const wchar_t* text, int textLength, wchar_t* buffer, int length);

// The sub-results getter: the size query answers JSON length + 1, a copy answers
// the full JSON length (not what was copied), and a one-character buffer is left
// untouched.
int CopyJsonToBuffer(const wchar_t* json, int jsonLength, wchar_t* buffer, int length);
