/*
 * Measures, copies, compares, trims and formats strings in buffers the caller owns; nothing here
 * allocates. Capacities count the terminator too, and the copying and formatting functions end
 * their output with a zero when there is room for one. The case-blind functions compare through
 * FoldCase, and each variadic formatter hands its arguments to its V twin.
 */
#include "bootcompact/core/Text.h"

// ntdll's own (the native image) or the C run-time's (the harness): both the system's printf rules.
extern "C"
{
    int __cdecl _vsnprintf(char* buffer, size_t count, const char* format, va_list arguments);
    int __cdecl _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list arguments);
}

namespace bootcompact
{
uint32_t TextLength(const wchar_t* text, uint32_t bound)
{
    uint32_t length = 0;
    while (text && length < bound && text[length])
        ++length;
    return length;
}

uint32_t TextLength(const char* text, uint32_t bound)
{
    uint32_t length = 0;
    while (text && length < bound && text[length])
        ++length;
    return length;
}

// A null text counts as empty. With capacity 4, "abcdef" becomes "abc" and the answer is 3, so a
// cut copy shows only as a count below the text's length.
uint32_t TextCopy(wchar_t* out, uint32_t capacity, const wchar_t* text, uint32_t count)
{
    if (!out || capacity == 0)
        return 0;
    uint32_t copied = 0;
    while (text && copied + 1 < capacity && copied < count && text[copied])
    {
        out[copied] = text[copied];
        ++copied;
    }
    out[copied] = 0;
    return copied;
}

uint32_t TextCopyNarrow(char* out, uint32_t capacity, const char* text)
{
    if (!out || capacity == 0)
        return 0;
    uint32_t copied = 0;
    while (text && copied + 1 < capacity && text[copied])
    {
        out[copied] = text[copied];
        ++copied;
    }
    out[copied] = 0;
    return copied;
}

uint32_t TextAppend(wchar_t* out, uint32_t capacity, const wchar_t* text)
{
    const uint32_t length = TextLength(out, capacity);
    // Without a terminator inside the capacity, the buffer is left as it is and the answer equals
    // the capacity.
    if (length >= capacity)
        return length;
    return length + TextCopy(out + length, capacity - length, text);
}

// Folds a to z and the Latin-1 letters 0xE0 to 0xFE, so 0xE9 becomes 0xC9. 0xF7 is the division
// sign, not a letter, and 0xFF has its capital outside Latin-1; both stay unchanged, as do
// characters beyond them.
wchar_t FoldCase(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return static_cast<wchar_t>(c - (L'a' - L'A'));
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<wchar_t>(c - 0x20);
    return c;
}

bool TextEqualNoCase(const wchar_t* a, const wchar_t* b)
{
    // Two null texts are equal; null and an empty text are not.
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b)
    {
        if (FoldCase(*a) != FoldCase(*b))
            return false;
        if (!*a)
            return true;
    }
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    if (!text || !prefix)
        return false;
    for (; *prefix; ++text, ++prefix)
    {
        if (!*text || FoldCase(*text) != FoldCase(*prefix))
            return false;
    }
    return true;
}

// Both lengths are measured first, so the compare stays within the bound. An empty search text
// answers -1; "win" in "C:\Windows" is found at 3.
int FindNoCase(const wchar_t* text, const wchar_t* what, uint32_t bound)
{
    const uint32_t length = TextLength(text, bound);
    const uint32_t whatLength = TextLength(what);
    if (whatLength == 0 || whatLength > length)
        return -1;
    for (uint32_t at = 0; at + whatLength <= length; ++at)
    {
        uint32_t i = 0;
        while (i < whatLength && FoldCase(text[at + i]) == FoldCase(what[i]))
            ++i;
        if (i == whatLength)
            return static_cast<int>(at);
    }
    return -1;
}

int FindLast(const wchar_t* text, wchar_t c)
{
    int found = -1;
    for (int i = 0; text && text[i]; ++i)
    {
        if (text[i] == c)
            found = i;
    }
    return found;
}

namespace
{
bool Trimmed(wchar_t c, wchar_t extra)
{
    return c == L' ' || c == 7 || c == L'\t' || c == L'\n' || c == L'\r' || c == L'"' || (extra && c == extra);
}
} // namespace

uint32_t TrimText(wchar_t* text, wchar_t extra)
{
    if (!text)
        return 0;
    uint32_t length = TextLength(text);
    uint32_t start = 0;
    while (start < length && Trimmed(text[start], extra))
        ++start;
    while (length > start && Trimmed(text[length - 1], extra))
        --length;
    // Copying upward works in place because the target index is at or before the source: with
    // start 2, text[2] goes to text[0], then text[3] to text[1].
    for (uint32_t i = start; i < length; ++i)
        text[i - start] = text[i];
    text[length - start] = 0;
    return length - start;
}

void AddBackslash(wchar_t* path, uint32_t capacity)
{
    const uint32_t length = TextLength(path, capacity);
    // Needs room for the backslash and the terminator; an empty path stays empty.
    if (length > 0 && path[length - 1] != L'\\' && length + 1 < capacity)
    {
        path[length] = L'\\';
        path[length + 1] = 0;
    }
}

bool FormatTextV(wchar_t* out, uint32_t capacity, const wchar_t* format, va_list arguments)
{
    if (!out || capacity == 0)
        return false;
    // The system call gets one character less, because it writes no terminator when the text fills
    // the count exactly. With capacity 8, seven characters return 7 and out[7] ends them; eight
    // return -1 and the first seven remain.
    const int written = _vsnwprintf(out, capacity - 1, format, arguments);
    out[capacity - 1] = 0;
    if (written < 0 || static_cast<uint32_t>(written) >= capacity)
        return false;
    out[written] = 0;
    return true;
}

bool FormatText(wchar_t* out, uint32_t capacity, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool fitted = FormatTextV(out, capacity, format, arguments);
    va_end(arguments);
    return fitted;
}

bool FormatNarrowV(char* out, uint32_t capacity, const char* format, va_list arguments)
{
    if (!out || capacity == 0)
        return false;
    const int written = _vsnprintf(out, capacity - 1, format, arguments);
    out[capacity - 1] = 0;
    if (written < 0 || static_cast<uint32_t>(written) >= capacity)
        return false;
    out[written] = 0;
    return true;
}

bool FormatNarrow(char* out, uint32_t capacity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool fitted = FormatNarrowV(out, capacity, format, arguments);
    va_end(arguments);
    return fitted;
}

void FillBytes(void* out, uint8_t value, size_t bytes)
{
    // Volatile obliges the compiler to make each store, so it can neither drop the loop nor turn
    // it into a memset call.
    auto* p = static_cast<volatile uint8_t*>(out);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = value;
}

void CopyBytes(void* out, const void* in, size_t bytes)
{
    auto* o = static_cast<uint8_t*>(out);
    const auto* s = static_cast<const uint8_t*>(in);
    for (size_t i = 0; i < bytes; ++i)
        o[i] = s[i];
}
} // namespace bootcompact
