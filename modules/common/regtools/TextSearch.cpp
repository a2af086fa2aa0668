// Comparing, searching, replacing and trimming zero-terminated wide texts.
#include "modules/common/regtools/TextRoutines.h"

#include <cwchar>
#include <new>
#include <type_traits>

namespace regtools
{
namespace
{
// Walks zero-terminated texts one character at a time and leaves the folding of case to
// CharEqualNoCase and CharCompareNoCase. Prefix comparison, backward search and trimming each have
// one shared helper in the unnamed namespace, which the public functions call with a flag, a
// matcher or an extra character. ReplaceText builds on the two searches without case. No state is
// kept between calls. Hits are pointers into the caller's text, so they no longer mark the same
// characters once ReplaceText or a trim has rewritten it.
constexpr wchar_t kBell = 7;
constexpr wchar_t kBlank = 32;

bool IsTrimmed(wchar_t c)
{
    return c == kBell || c == L'\t' || c == L'\n' || c == L'\r' || c == kBlank || c == L'"';
}

// Needs no length check: CharEqualNoCase is false for a NUL, so a text shorter than part stops the
// loop at its own terminator. An empty part matches everywhere.
bool StartsAtNoCase(const wchar_t* text, const wchar_t* part)
{
    for (; *part; ++text, ++part)
    {
        if (!CharEqualNoCase(*text, *part))
        {
            return false;
        }
    }
    return true;
}

// With finalStar, a mismatch at a "*" that ends prefix counts as a match.
int ComparePrefixFolded(const wchar_t* text, const wchar_t* prefix, bool finalStar)
{
    if (!text)
    {
        return -1;
    }
    if (!prefix)
    {
        return 1;
    }
    for (; *prefix; ++text, ++prefix)
    {
        if (const int result = CharCompareNoCase(*text, *prefix))
        {
            // With prefix "Soft*", the text "Software" differs at "w" against "*" and yields 0,
            // and so does "Soft", whose terminator meets the star. A star in the middle of prefix
            // is compared like any other character.
            return (finalStar && *prefix == L'*' && prefix[1] == 0) ? 0 : result;
        }
    }
    return 0;
}

// Tries start positions from the last one where part still fits down to the lowest, so matches may
// read the full length of part at each of them.
template <typename Matches> const wchar_t* FindLast(const wchar_t* text, const wchar_t* part, Matches matches)
{
    if (!text || !part)
    {
        return nullptr;
    }
    if (!*part)
    {
        return text;
    }
    const size_t textLength = wcslen(text);
    const size_t partLength = wcslen(part);
    if (partLength > textLength)
    {
        return nullptr;
    }
    // A one-character part is not looked for at the very first character:
    // callers rely on this to tell "only a leading separator" from "found".
    const size_t lowest = partLength > 1 ? 0 : 1;
    // The decrement happens inside the test, which keeps the unsigned index from wrapping within
    // the body. With a text of 5 and a part of 2 characters, start begins at 4 and the body sees
    // 3, 2, 1, 0; with a part of 1 it sees 4 down to 1.
    for (size_t start = textLength - partLength + 1; start-- > lowest;)
    {
        if (matches(text + start, part))
        {
            return text + start;
        }
    }
    return nullptr;
}

// Works in place: finds the first kept character, shortens the length from the end, then moves the
// rest to the front of the buffer. The returned pointer is therefore the one passed in, which
// keeps it valid for freeing.
template <typename Char> Char* Trim(Char* text, Char extra)
{
    if (!text)
    {
        return text;
    }
    auto trimmed = [extra](Char c) {
        // Going through the unsigned type keeps a narrow character above 127 in the range 128 to
        // 255 instead of sign-extending it. An extra of 0 means no additional character.
        return IsTrimmed(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(c))) || (extra && c == extra);
    };
    Char* start = text;
    while (*start && trimmed(*start))
    {
        ++start;
    }
    size_t length = 0;
    while (start[length])
    {
        ++length;
    }
    while (length > 0 && trimmed(start[length - 1]))
    {
        --length;
    }
    // Registry texts written by some installers end in a literal "\0".
    if (length >= 2 && start[length - 2] == Char('\\') && start[length - 1] == Char('0'))
    {
        length -= 2;
    }
    // Copying upwards is right for this overlap, because start is never before text.
    for (size_t i = 0; i < length; ++i)
    {
        text[i] = start[i];
    }
    text[length] = 0;
    return text;
}
} // namespace

int ComparePrefix(const wchar_t* text, const wchar_t* prefix)
{
    if (!text)
    {
        return -2;
    }
    if (!prefix)
    {
        return 2;
    }
    for (; *prefix; ++text, ++prefix)
    {
        if (*text != *prefix)
        {
            // A text that ends early compares its terminator with a prefix character, so "Soft"
            // against "Software" gives -1.
            return *text > *prefix ? 1 : -1;
        }
    }
    return 0;
}

int ComparePrefixNoCase(const wchar_t* text, const wchar_t* prefix)
{
    return ComparePrefixFolded(text, prefix, false);
}

int ComparePrefixWildcard(const wchar_t* text, const wchar_t* prefix)
{
    return ComparePrefixFolded(text, prefix, true);
}

int MatchWildcard(const wchar_t* text, const wchar_t* pattern)
{
    if (!text || !pattern)
    {
        return text == pattern ? 0 : 1;
    }
    // Taken as "everything", so names without a dot match too; the general matching below would
    // demand one.
    if (wcscmp(pattern, L"*.*") == 0)
    {
        return 0;
    }
    // Matches the fixed head before the first star. Nothing can be shifted here, so the first
    // mismatch is final.
    while (*text && *pattern && *pattern != L'*')
    {
        if (*pattern != L'?')
        {
            if (const int result = CharCompareNoCase(*text, *pattern))
            {
                return result;
            }
        }
        ++text;
        ++pattern;
    }
    if (*text)
    {
        // The pattern now stands at a star or at its end. A star sets both retry points in the
        // first turn, before a mismatch can use them.
        const wchar_t* retryPattern = pattern;
        const wchar_t* retryText = text;
        while (*text && *pattern)
        {
            if (*pattern == L'*')
            {
                if (!*++pattern)
                {
                    return 0;
                }
                retryPattern = pattern;
                retryText = text;
            }
            else if (*pattern == L'?' || CharCompareNoCase(*text, *pattern) == 0)
            {
                ++text;
                ++pattern;
            }
            else
            {
                // Lets the latest star take one more character and tries again. For "abcd" and
                // "a*cd", the "b" fails against "c", the retry moves to "cd", and the pattern is
                // used up. Earlier stars need no retry, since the latest one can absorb the same
                // characters.
                pattern = retryPattern;
                text = ++retryText;
            }
        }
        if (!*pattern)
        {
            return 0; // text left over beyond a full match
        }
    }
    // The text is used up, and stars left over may stand for nothing. Any other character left is
    // returned as the non-zero result: "ab" against "abc" gives "c".
    while (*pattern == L'*')
    {
        ++pattern;
    }
    return *pattern;
}

const wchar_t* SkipPrefixNoCase(const wchar_t* text, const wchar_t* prefix)
{
    if (!text || !prefix)
    {
        return nullptr;
    }
    return StartsAtNoCase(text, prefix) ? text + wcslen(prefix) : nullptr;
}

const wchar_t* FindText(const wchar_t* text, const wchar_t* part)
{
    if (!text || !part)
    {
        return nullptr;
    }
    return *part ? wcsstr(text, part) : text;
}

const wchar_t* FindTextNoCase(const wchar_t* text, const wchar_t* part)
{
    if (!text || !part || !*text)
    {
        return nullptr;
    }
    if (!*part)
    {
        return text;
    }
    for (; *text; ++text)
    {
        if (StartsAtNoCase(text, part))
        {
            return text;
        }
    }
    return nullptr;
}

const wchar_t* FindTextEndNoCase(const wchar_t* text, const wchar_t* part)
{
    const wchar_t* found = FindTextNoCase(text, part);
    return found ? found + wcslen(part) : nullptr;
}

const wchar_t* FindLastText(const wchar_t* text, const wchar_t* part)
{
    return FindLast(text, part, [](const wchar_t* at, const wchar_t* p) { return wcsncmp(at, p, wcslen(p)) == 0; });
}

const wchar_t* FindLastTextNoCase(const wchar_t* text, const wchar_t* part)
{
    return FindLast(text, part, StartsAtNoCase);
}

const wchar_t* FindFirstChar(const wchar_t* text, wchar_t c)
{
    // Without the test for c, wcschr would find the terminator when asked for NUL.
    return (text && c) ? wcschr(text, c) : nullptr;
}

const wchar_t* FindLastChar(const wchar_t* text, wchar_t c)
{
    return (text && c) ? wcsrchr(text, c) : nullptr;
}

int IndexInList(const wchar_t* text, const wchar_t* const* list)
{
    if (!text || !list)
    {
        return 0;
    }
    // The list must end in a null or empty entry, as nothing else stops the loop.
    for (int index = 0; list[index] && list[index][0]; ++index)
    {
        if (lstrcmpiW(text, list[index]) == 0)
        {
            return index + 1;
        }
    }
    return 0;
}

bool ReplaceText(wchar_t* text, const wchar_t* find, const wchar_t* replacement, bool last, size_t maxLength)
{
    if (!text || !*text || !find || !*find || maxLength == 0)
    {
        return false;
    }
    const wchar_t* found = last ? FindLastTextNoCase(text, find) : FindTextNoCase(text, find);
    if (!found)
    {
        return false;
    }
    if (!replacement)
    {
        replacement = L"";
    }
    const size_t textLength = wcslen(text);
    const size_t findLength = wcslen(find);
    const size_t replacementLength = wcslen(replacement);
    const size_t before = static_cast<size_t>(found - text);
    // With "abcdef", "cd" replaced by "XYZ" gives 6 - 2 + 3 = 7 characters. A maxLength of 6 then
    // keeps 5 of them, "abXYZ", and the terminator.
    const size_t newLength = textLength - findLength + replacementLength;
    // The result is put together in a separate block because head, replacement and tail may
    // overlap in text. It also leaves text untouched when memory is missing, and allows
    // replacement to point into text.
    wchar_t* block = new (std::nothrow) wchar_t[newLength + 1];
    if (!block)
    {
        return false;
    }
    wmemcpy(block, text, before);
    wmemcpy(block + before, replacement, replacementLength);
    wmemcpy(block + before + replacementLength, found + findLength, textLength - before - findLength);
    block[newLength] = 0;
    const size_t kept = newLength < maxLength ? newLength : maxLength - 1;
    wmemcpy(text, block, kept);
    text[kept] = 0;
    delete[] block;
    return true;
}

wchar_t* TrimText(wchar_t* text)
{
    return Trim<wchar_t>(text, 0);
}

wchar_t* TrimChars(wchar_t* text, wchar_t c)
{
    return Trim<wchar_t>(text, c);
}

char* TrimTextA(char* text)
{
    return Trim<char>(text, 0);
}

const wchar_t* SkipBlanks(const wchar_t* text)
{
    if (!text)
    {
        return nullptr;
    }
    while (*text && *text <= kBlank)
    {
        ++text;
    }
    return text;
}

size_t AppendTextBounded(wchar_t* text, const wchar_t* addition, size_t size)
{
    if (!text || !addition || !*addition || size == 0)
    {
        return 0;
    }
    // The bounded count never reads past the buffer. A text without a terminator in it gives
    // length equal to size and is refused below.
    size_t length = wcsnlen(text, size);
    if (length + 1 >= size)
    {
        return 0;
    }
    // Keeps one place for the terminator: with "abcde" in a buffer of 8, two more characters fit
    // and 7 is returned. An addition that is too long is cut without a separate signal.
    while (*addition && length + 1 < size)
    {
        text[length++] = *addition++;
    }
    text[length] = 0;
    return length;
}

bool IsValidFileNameChar(wchar_t c)
{
    if (c < kBlank)
    {
        return false;
    }
    switch (c)
    {
    case L' ':
    case L'"':
    case L'\\':
    case L':':
    case L'<':
    case L'>':
    case L'/':
    case L'|':
    case L'?':
    case L'*':
        return false;
    default:
        return true;
    }
}

} // namespace regtools
