/*
 * Formats printf-style wide text into a KvString in two stages: one scan of the format estimates
 * the length, then the C run-time writes into a buffer of that size. FormatArgs packs its variable
 * arguments and hands them to FormatV, which formats into a separate string and takes it over on
 * success. When the output does not fit, the exact length is measured and the write is tried
 * again. Each pass over the arguments walks its own va_copy, because a va_list that has been
 * walked cannot be read a second time.
 */
#include "foundation/text/KvStringFormat.h"

#include "foundation/text/KvString.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace
{
constexpr int kNullTextLength = 6; // the C run-time's "(null)"
constexpr int kCharacterLength = 2;
constexpr int kIntegerLength = 32;
constexpr int kFloatLength = 128;
constexpr int kAlternateFormLength = 2; // "0x"
constexpr long long kNumberLimit = 1 << 24;
constexpr int kFirstGuessLimit = 1 << 20; // characters; a larger output grows on the retry

enum class SizePrefix
{
    None,
    Int64,
    Narrow,
    Wide
};

// A width or precision; absurd values are held to a limit the heap can serve.
int ReadNumber(const wchar_t*& p)
{
    long long value = 0;
    while (*p >= L'0' && *p <= L'9')
    {
        // Once the limit is reached, further digits are skipped but still consumed, so p ends
        // after the number: "99999999999" stops growing at 99999999 and returns 16777216.
        if (value < kNumberLimit)
            value = value * 10 + (*p - L'0');
        ++p;
    }
    return static_cast<int>(value < kNumberLimit ? value : kNumberLimit);
}

int HoldNumber(int value)
{
    // A negative "*" width means left-justified in the same width, so -20 counts as 20. INT_MIN
    // has no positive counterpart and is replaced before the negation could overflow.
    if (value < 0)
        value = value == INT_MIN ? INT_MAX : -value;
    return value < kNumberLimit ? value : static_cast<int>(kNumberLimit);
}

int Larger(int a, int b)
{
    return a > b ? a : b;
}

// The estimate for one string argument before precision and width.
int TextEstimate(bool wide, va_list& walk)
{
    // The walk comes in by reference, so the caller's position moves past the argument read here.
    if (wide)
    {
        const wchar_t* text = va_arg(walk, const wchar_t*);
        return text == nullptr ? kNullTextLength : Larger(1, static_cast<int>(wcsnlen(text, kNumberLimit)));
    }
    const char* text = va_arg(walk, const char*);
    return text == nullptr ? kNullTextLength : Larger(1, static_cast<int>(strnlen(text, kNumberLimit)));
}
} // namespace

int KvStringEstimateFormatLength(const wchar_t* format, va_list args)
{
    if (format == nullptr)
        return 0;
    va_list walk;
    va_copy(walk, args);
    const wchar_t* end = format + wcslen(format);
    long long total = 0;
    for (const wchar_t* p = format; *p != 0 && total < kFirstGuessLimit; ++p)
    {
        // Literal text and each %% pair count the rest of the format.
        if (*p != L'%' || *++p == L'%')
        {
            // The sum errs high on purpose of simplicity: "abc" adds 3, 2 and 1, so 6 for three
            // characters. For "%%", p already stands on the second sign.
            total += end - p;
            continue;
        }
        if (*p == 0)
            break; // a lone % at the end

        int width = 0;
        // A "0" is taken here as a flag, so "%08d" leaves only the 8 for ReadNumber. A "*" must
        // fetch its int at this point to keep the walk in step with the format.
        for (; *p != 0; ++p)
        {
            if (*p == L'#')
                total += kAlternateFormLength;
            else if (*p == L'*')
                width = HoldNumber(va_arg(walk, int));
            else if (*p != L'-' && *p != L'+' && *p != L'0' && *p != L' ')
                break;
        }
        if (width == 0)
            width = ReadNumber(p);
        int precision = 0;
        if (*p == L'.')
        {
            ++p;
            if (*p == L'*')
            {
                int given = va_arg(walk, int);
                // A negative precision passed through "*" counts as not given, which 0 stands for
                // in this scan.
                precision = given < 0 ? 0 : HoldNumber(given);
                ++p;
            }
            else
            {
                precision = ReadNumber(p);
            }
        }

        SizePrefix prefix = SizePrefix::None;
        if (wcsncmp(p, L"I64", 3) == 0)
        {
            p += 3;
            prefix = SizePrefix::Int64;
        }
        else if (*p == L'h')
        {
            prefix = SizePrefix::Narrow;
            ++p;
        }
        else if (*p == L'l')
        {
            prefix = SizePrefix::Wide;
            ++p;
        }
        else if (*p == L'F' || *p == L'N' || *p == L'L')
        {
            ++p;
        }

        int item = 0;
        bool known = true;
        switch (*p)
        {
        case L'c':
        case L'C':
        case L's':
        case L'S':
            if (*p == L'c' || *p == L'C')
            {
                (void)va_arg(walk, int);
                item = kCharacterLength;
            }
            else if (*p == L's')
            {
                // In wide functions a plain %s is wide text and a plain %S narrow text; h and l
                // override that. A wrong choice here would measure the text with the wrong
                // character size.
                item = TextEstimate(prefix != SizePrefix::Narrow, walk);
            }
            else
            {
                item = TextEstimate(prefix == SizePrefix::Wide, walk);
            }
            // A precision only shortens a text, while the width below only lengthens it: "%10.3s"
            // with "abcdef" gives 3, then 10.
            if (precision != 0 && precision < item)
                item = precision;
            item = Larger(item, width);
            break;
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            if (prefix == SizePrefix::Int64)
                (void)va_arg(walk, long long);
            else
                (void)va_arg(walk, int);
            item = Larger(kIntegerLength, width + precision);
            break;
        case L'p':
            (void)va_arg(walk, void*);
            item = Larger(kIntegerLength, width + precision);
            break;
        case L'e':
        case L'g':
        case L'G':
            (void)va_arg(walk, double);
            item = Larger(kFloatLength, width + precision);
            break;
        case L'f':
            // A large double can print over 300 digits before the point, more than any small fixed
            // allowance, so the run-time measures it. The 6 covers the default decimals: "%.2f" is
            // measured with 8. A failed measurement returns a negative number, which counts as 0.
            item = Larger(0, _scwprintf(L"%*.*f", width, precision + 6, va_arg(walk, double)));
            break;
        case L'n':
            (void)va_arg(walk, int*);
            break;
        default:
            known = false;
            break;
        }
        if (!known || *p == 0)
            break;
        total += item;
    }
    va_end(walk);
    return static_cast<int>(total < kFirstGuessLimit ? total : kFirstGuessLimit);
}

void KvString::FormatArgs(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void KvString::FormatV(const wchar_t* format, va_list args)
{
    if (format == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::FormatV: null format");
        Empty();
        return;
    }
    // Formatted into a buffer of its own: the format and the arguments may
    // point into this string's buffer.
    KvString result;
    // At least one character is requested, even for an empty format.
    int size = Larger(1, KvStringEstimateFormatLength(format, args));
    for (;;)
    {
        wchar_t* buffer = result.GetBuffer(size);
        // The capacity is read back from the string's data and not assumed to equal size, so all
        // the room really there is used.
        int capacity = result.GetData()->nAllocLength;
        va_list pass;
        va_copy(pass, args);
        int written = _vsnwprintf(buffer, static_cast<std::size_t>(capacity), format, pass);
        va_end(pass);
        // An output of exactly capacity characters is a success, but _vsnwprintf then writes no
        // terminator; ReleaseBuffer is therefore told the length.
        if (written >= 0 && written <= capacity)
        {
            result.ReleaseBuffer(written);
            TakeOver(result);
            return;
        }
        va_copy(pass, args);
        int needed = _vscwprintf(format, pass);
        va_end(pass);
        // The write failed although the text would fit, or could not be measured at all (-1). More
        // room cannot help, and a retry would repeat forever.
        if (needed <= capacity)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"KvString::FormatV: the C run-time cannot format \"%s\"", format);
            Empty();
            return;
        }
        size = needed;
    }
}
