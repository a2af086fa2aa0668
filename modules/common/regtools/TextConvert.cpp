// Narrow and wide conversions, ring buffers for temporary results, numbers.
#include "foundation/files/IniFileWrite.h"
#include "modules/common/regtools/TextRoutines.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace regtools
{
namespace
{
// Converts text between code pages and UTF-16, turns numbers into text and back, and allocates
// wide strings. Both directions run through ConvertWithCut, which differs only in the conversion
// call and in the rule for where a text may be cut. The Temp functions and IntToText return slots
// of shared rings, so their results last only until the ring comes round again and must not be
// freed or kept.
constexpr size_t kIntRingSize = 16;
constexpr size_t kIntTextLength = 64;
constexpr size_t kConvertRingSize = 8;
constexpr size_t kConvertTextLength = 1024;

// The buffers are shared; only the turn counter is atomic, so two threads
// never get the same buffer from one round of calls.
template <typename Char, size_t Count, size_t Length> class Ring
{
  public:
    // fetch_add returns the old count, so with 16 buffers turn 16 goes back to buffer 0. Relaxed
    // order is enough, as the counter only hands out slots and does not guard their contents.
    Char* Next() { return m_buffers[m_turn.fetch_add(1, std::memory_order_relaxed) % Count]; }

  private:
    Char m_buffers[Count][Length] = {};
    std::atomic<size_t> m_turn{0};
};

Ring<wchar_t, kIntRingSize, kIntTextLength> s_intRing;
Ring<wchar_t, kConvertRingSize, kConvertTextLength> s_wideRing;
Ring<char, kConvertRingSize, kConvertTextLength> s_narrowRing;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    // Callers test for a negative value, because 0 is a valid digit.
    return -1;
}
// Converts source into target (count elements) in one go when it fits;
// otherwise converts it whole and keeps what fits, as far as fit allows.
// Returns the length written; 0 and a zeroed target when all fails.
template <typename From, typename To, typename Convert, typename Fit>
size_t ConvertWithCut(const From* source, To* target, size_t count, Convert convert, Fit fit)
{
    if (!target || count == 0)
    {
        return 0;
    }
    target[0] = 0;
    if (!source)
    {
        return 0;
    }
    const int capacity = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    // The conversions include the terminator in their count, so an empty source gives 1 here and a
    // length of 0.
    if (const int written = convert(source, target, capacity); written > 0)
    {
        return static_cast<size_t>(written - 1);
    }
    const int needed = convert(source, nullptr, 0);
    // When memory runs out the pointer is null, and the function ends in the zeroed result below
    // instead of throwing.
    std::unique_ptr<To[]> whole(needed > 0 ? new (std::nothrow) To[needed] : nullptr);
    if (whole && convert(source, whole.get(), needed) > 0)
    {
        const size_t wholeLength = static_cast<size_t>(needed - 1);
        // With count 4 and a converted text of 6 characters, 3 are offered to fit, which may lower
        // the number but not raise it.
        const size_t kept = fit(whole.get(), wholeLength < count ? wholeLength : count - 1);
        memcpy(target, whole.get(), kept * sizeof(To));
        target[kept] = 0;
        return kept;
    }
    // A failed conversion can leave part of its output behind, so the whole target is cleared.
    memset(target, 0, count * sizeof(To));
    return 0;
}
} // namespace

size_t NarrowToWide(UINT codePage, const char* narrow, wchar_t* wide, size_t count)
{
    return ConvertWithCut(
        narrow, wide, count,
        [codePage](const char* from, wchar_t* to, int capacity) {
            return MultiByteToWideChar(codePage, 0, from, -1, to, capacity);
        },
        [](const wchar_t*, size_t kept) { return kept; });
}

size_t WideToNarrow(UINT codePage, const wchar_t* wide, char* narrow, size_t size)
{
    return ConvertWithCut(
        wide, narrow, size,
        [codePage](const wchar_t* from, char* to, int capacity) {
            return WideCharToMultiByte(codePage, 0, from, -1, to, capacity, nullptr, nullptr);
        },
        [codePage](const char* whole, size_t kept) {
            // A cut may split a multi-byte character; its lead byte goes too.
            size_t safe = 0;
            // The walk has to begin at the start, since a trail byte can have the value of a lead
            // byte. For a single byte followed by a pair, cut at 2, i goes to 1 and then to 3; 3
            // is past the cut, so 1 byte is kept.
            for (size_t i = 0; i < kept;)
            {
                i += IsDBCSLeadByteEx(codePage, static_cast<BYTE>(whole[i])) ? 2 : 1;
                if (i <= kept)
                {
                    safe = i;
                }
            }
            return safe;
        });
}

size_t NarrowToWideBuffer(const char* narrow, wchar_t* wide, size_t bytes)
{
    return NarrowToWide(CP_ACP, narrow, wide, bytes / sizeof(wchar_t));
}

const wchar_t* NarrowToWideTemp(const char* narrow)
{
    // The text is cut at 1023 characters, and the eighth later call, from whichever thread, reuses
    // the buffer. A null source gives an empty text.
    wchar_t* buffer = s_wideRing.Next();
    NarrowToWide(CP_ACP, narrow, buffer, kConvertTextLength);
    return buffer;
}

const char* WideToNarrowTemp(const wchar_t* wide)
{
    char* buffer = s_narrowRing.Next();
    WideToNarrow(CP_ACP, wide, buffer, kConvertTextLength);
    return buffer;
}

const wchar_t* IntToText(int value)
{
    // One expression can hold up to 16 of these results at once, if no other thread draws from the
    // ring.
    wchar_t* buffer = s_intRing.Next();
    swprintf(buffer, kIntTextLength, L"%d", value);
    return buffer;
}

uint32_t ParseHexA(const char* text, int maxLength)
{
    if (!text)
    {
        return 0;
    }
    // The cast keeps bytes from 0x80 up from turning negative where char is signed and being
    // skipped as blanks.
    while (*text && static_cast<unsigned char>(*text) < '!')
    {
        ++text;
    }
    uint32_t value = 0;
    bool sawX = false;
    // The limit starts after the blanks and includes the x: "0x1F" gives 0x1F with a limit of 4,
    // but 1 with 3. A negative limit reads to the end.
    for (int read = 0; *text && (maxLength < 0 || read < maxLength); ++text, ++read)
    {
        if (*text == 'x' || *text == 'X')
        {
            if (sawX)
            {
                break;
            }
            // One x is skipped wherever it stands, so "1x2" reads as 0x12; a second one ends the
            // number.
            sawX = true;
            continue;
        }
        const int digit = HexDigit(*text);
        if (digit < 0)
        {
            break;
        }
        // Beyond eight digits the highest ones are shifted out: "123456789" gives 0x23456789.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

bool WriteIniInt(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file)
{
    wchar_t text[kIntTextLength] = {};
    swprintf(text, kIntTextLength, L"%d", value);
    IniFileWrite ini(file);
    ini.Set(section, key, text);
    return ini.Save();
}

wchar_t* AllocWide(size_t count)
{
    // The upper limit keeps the multiplication below from overflowing into a block that is too
    // small.
    if (count == 0 || count > SIZE_MAX / sizeof(wchar_t))
    {
        return nullptr;
    }
    // The zeroed block is already an empty string. It comes from the process heap, so it must go
    // back through FreeWide, not through delete or free.
    return static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(wchar_t)));
}

void FreeWide(wchar_t* block)
{
    if (block)
    {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

} // namespace regtools
