/*
 * Copies a text into a caller's buffer, cutting it to fit, with two different rules for the
 * returned length.
 */
#include "framework/module/TextGetter.h"

#include <algorithm>
#include <cwchar>

int CopyTextToBuffer(const wchar_t* text, int textLength, wchar_t* buffer, int length)
{
    if (buffer == nullptr || length == 0)
        return textLength + 1;
    if (length < 0)
        return length;
    // One place is kept for the terminator: length 4 and ten characters copy 3 and return 4.
    const int n = std::min(length - 1, textLength);
    wmemcpy(buffer, text, n);
    buffer[n] = L'\0';
    return n + 1;
}

int CopyJsonToBuffer(const wchar_t* json, int jsonLength, wchar_t* buffer, int length)
{
    if (buffer == nullptr || length == 0)
        return jsonLength + 1;
    const int n = std::min(length - 1, jsonLength);
    if (n > 0)
    {
        wmemcpy(buffer, json, n);
        buffer[n] = L'\0';
    }
    return jsonLength;
}
