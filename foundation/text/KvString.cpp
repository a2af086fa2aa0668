/*
 * Keeps wide text in reference-counted buffers and changes it by copy-on-write. A string holds one
 * pointer to the characters, and the header just before them carries the share count, the length
 * and the capacity. Copying raises the count. A change writes in place when the buffer is unshared
 * and large enough; otherwise the new text is built in a temporary string and TakeOver swaps it
 * in, so the old buffer stays readable until the new one is complete. Code that writes through
 * GetBuffer must then record the new length, as ReleaseBuffer does.
 */
#include "foundation/text/KvString.h"

#include "foundation/text/KvStringBlockPool.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace
{
// The buffer every empty string points at: never counted, never freed and
// never written.
struct EmptyBuffer
{
    KvStringData header;
    // Must directly follow the header, because data() finds the characters at the address just
    // past it.
    wchar_t terminator[2];
};
// The count of -1 keeps copies from counting this buffer, and the capacity of 0 makes the first
// added character allocate a real one.
EmptyBuffer g_emptyBuffer = {{-1, 0, 0}, {0, 0}};

wchar_t* EmptyChars()
{
    return g_emptyBuffer.header.data();
}

// Lengths are signed 32-bit counts; a longer text cannot be held.
int TextLength(const wchar_t* text)
{
    // Null counts as length 0, so callers can pass the pointer on: with a count of 0 it is not
    // read.
    if (text == nullptr)
        return 0;
    std::size_t length = wcslen(text);
    if (length > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return static_cast<int>(length);
}

int SumLength(int a, int b)
{
    // Added in 64 bits, because INT_MAX + 1 would already overflow an int before it could be
    // tested.
    long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX)
        throw std::bad_alloc();
    return static_cast<int>(sum);
}

void CopyChars(wchar_t* target, const wchar_t* source, int count)
{
    // memmove, because inserting, trimming and replacing shift text within one buffer. A count of
    // 0 or less copies nothing, whatever the pointers are.
    if (count > 0)
        std::memmove(target, source, static_cast<std::size_t>(count) * sizeof(wchar_t));
}

bool InSet(const wchar_t* set, wchar_t character)
{
    // wcschr also matches the set's own terminator, so without the first test an embedded 0
    // character would count as a member of every set.
    return character != 0 && wcschr(set, character) != nullptr;
}
} // namespace

KvString::KvString() : m_chars(EmptyChars()) {}

// Starts on the empty buffer so that AssignCopy finds a valid header. A source with a negative
// count is not shared; its characters are copied. An empty source also takes that path and leaves
// this string on the empty buffer.
KvString::KvString(const KvString& source) : m_chars(EmptyChars())
{
    KvStringData* data = source.GetData();
    if (data->nRefs >= 0)
    {
        InterlockedIncrement(&data->nRefs);
        m_chars = source.m_chars;
    }
    else
    {
        AssignCopy(data->nDataLength, source.m_chars);
    }
}

KvString::KvString(KvString&& source) noexcept : m_chars(source.m_chars)
{
    source.m_chars = EmptyChars();
}

KvString::KvString(const wchar_t* text) : KvString(TextLength(text), text) {}

KvString::KvString(int count, const wchar_t* characters) : m_chars(EmptyChars())
{
    if (count > 0)
    {
        AllocBuffer(count);
        CopyChars(m_chars, characters, count);
    }
}

KvString::~KvString()
{
    Release();
}

// Points the string at a fresh, unshared buffer whose length is already recorded and terminated,
// but whose characters the caller must still fill in. The previous pointer is dropped without a
// release, so call this only on a string that still holds the empty buffer.
void KvString::AllocBuffer(int length)
{
    if (length <= 0)
    {
        m_chars = EmptyChars();
        return;
    }
    KvStringData* data = nullptr;
    int capacity = length;
    if (length <= KvStringPools::kLargestCapacity)
    {
        for (int poolCapacity : KvStringPools::kCapacities)
        {
            // The first listed capacity that holds the length wins, and the spare room lets later
            // appends stay in place.
            if (length <= poolCapacity)
            {
                capacity = poolCapacity;
                break;
            }
        }
        data = static_cast<KvStringData*>(KvStringPools::ForCapacity(capacity)->Alloc());
    }
    else
    {
        std::size_t bytes = sizeof(KvStringData) + (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t);
        // With length INT_MAX and a 32-bit size, the characters need 2^32 bytes, which wraps to 0
        // and leaves 12; 12 / 2 = 6 is not above the length, so it throws. Without wrapping,
        // length 1000 gives 2014 bytes, and 1007 is above 1000.
        if (bytes / sizeof(wchar_t) <= static_cast<std::size_t>(length))
            throw std::bad_alloc(); // the size wrapped around on a 32-bit build
        data = static_cast<KvStringData*>(::operator new(bytes));
    }
    data->nRefs = 1;
    data->nDataLength = length;
    // FreeData uses this value to pick the pool or the heap, so it must be the rounded capacity,
    // not the requested length, and must not change while the buffer lives.
    data->nAllocLength = capacity;
    data->data()[length] = 0;
    m_chars = data->data();
}

void KvString::FreeData(KvStringData* data)
{
    if (KvStringBlockPool* pool = KvStringPools::ForCapacity(data->nAllocLength))
        pool->Free(data);
    else
        ::operator delete(data);
}

// Gives up this string's share and leaves it empty, so a second call does nothing. The string
// whose decrement brings the count to 0 frees the buffer; a negative count only goes further down,
// so such a buffer is freed at once.
void KvString::Release()
{
    KvStringData* data = GetData();
    if (data != &g_emptyBuffer.header)
    {
        if (InterlockedDecrement(&data->nRefs) <= 0)
            FreeData(data);
        m_chars = EmptyChars();
    }
}

// Moves the buffer over without touching any count. The source ends up empty, so its destructor
// has nothing to free.
void KvString::TakeOver(KvString& source) noexcept
{
    // Without this test a self-move would release the text and leave the string empty.
    if (this == &source)
        return;
    Release();
    m_chars = source.m_chars;
    source.m_chars = EmptyChars();
}

bool KvString::PointsInside(const wchar_t* text) const
{
    // Compared as addresses: a text elsewhere is simply not inside.
    auto address = reinterpret_cast<std::uintptr_t>(text);
    auto first = reinterpret_cast<std::uintptr_t>(m_chars);
    // The upper end is inclusive, so a pointer to the terminator of a full buffer counts as
    // inside. The test covers the whole capacity, not just the text in use.
    return address >= first && address <= first + GetData()->nAllocLength * sizeof(wchar_t);
}

void KvString::CopyBeforeWrite()
{
    KvStringData* data = GetData();
    // A count of 1 or a negative one means nobody else reads this buffer, so it can be written as
    // it is.
    if (data->nRefs > 1)
    {
        KvString copy(data->nDataLength, m_chars);
        TakeOver(copy);
    }
}

void KvString::AssignCopy(int count, const wchar_t* characters)
{
    KvStringData* data = GetData();
    if (data->nRefs > 1 || count > data->nAllocLength)
    {
        // The new buffer is filled before the old one goes, so characters
        // may come from the old buffer.
        KvString copy(count, characters);
        TakeOver(copy);
        return;
    }
    if (data == &g_emptyBuffer.header)
        return; // count is 0
    // The characters may be the tail of this same buffer: assigning "abcde" from its own position
    // 2 moves 3 characters to the front, and the terminator is written only afterwards.
    CopyChars(m_chars, characters, count);
    data->nDataLength = count;
    m_chars[count] = 0;
}

KvString& KvString::operator=(const KvString& source)
{
    // Covers self-assignment and two strings that already share a buffer.
    if (m_chars == source.m_chars)
        return *this;
    KvStringData* own = GetData();
    KvStringData* other = source.GetData();
    // A buffer of this string with a negative count keeps its place as long as the text fits, so
    // characters are copied into it rather than the pointer replaced. A source with a negative
    // count cannot be shared either, which includes an empty source.
    if ((own->nRefs < 0 && own != &g_emptyBuffer.header) || other->nRefs < 0)
    {
        AssignCopy(other->nDataLength, source.m_chars);
    }
    else
    {
        InterlockedIncrement(&other->nRefs);
        Release();
        m_chars = source.m_chars;
    }
    return *this;
}

KvString& KvString::operator=(KvString&& source) noexcept
{
    TakeOver(source);
    return *this;
}

KvString& KvString::operator=(const wchar_t* text)
{
    AssignCopy(TextLength(text), text);
    return *this;
}

KvString KvString::Concat(int leftCount, const wchar_t* left, int rightCount, const wchar_t* right)
{
    KvString result;
    int length = SumLength(leftCount, rightCount);
    if (length > 0)
    {
        result.AllocBuffer(length);
        CopyChars(result.m_chars, left, leftCount);
        CopyChars(result.m_chars + leftCount, right, rightCount);
    }
    return result;
}

KvString operator+(const KvString& left, const KvString& right)
{
    return KvString::Concat(left.GetLength(), left.m_chars, right.GetLength(), right.m_chars);
}

KvString operator+(const KvString& left, const wchar_t* right)
{
    return KvString::Concat(left.GetLength(), left.m_chars, TextLength(right), right);
}

// Appends in place if the buffer is unshared and has room, otherwise joins into a new one. The
// characters may be this string's own text: count was fixed by the caller, and the old buffer is
// released only after Concat has read it.
void KvString::ConcatInPlace(int count, const wchar_t* characters)
{
    if (count <= 0)
        return;
    KvStringData* data = GetData();
    int length = SumLength(data->nDataLength, count);
    if (data->nRefs > 1 || length > data->nAllocLength)
    {
        KvString joined = Concat(data->nDataLength, m_chars, count, characters);
        TakeOver(joined);
        return;
    }
    CopyChars(m_chars + data->nDataLength, characters, count);
    data->nDataLength = length;
    m_chars[length] = 0;
}

KvString& KvString::operator+=(const KvString& text)
{
    ConcatInPlace(text.GetLength(), text.m_chars);
    return *this;
}

KvString& KvString::operator+=(const wchar_t* text)
{
    ConcatInPlace(TextLength(text), text);
    return *this;
}

KvString& KvString::operator+=(wchar_t character)
{
    ConcatInPlace(1, &character);
    return *this;
}

void KvString::Empty()
{
    // A string without text keeps the buffer it may have, so reserved capacity survives; with
    // text, the buffer is given up.
    if (GetData()->nDataLength == 0)
        return;
    Release();
}

wchar_t* KvString::GetBuffer(int minimum)
{
    KvStringData* data = GetData();
    if (data->nRefs > 1 || minimum > data->nAllocLength)
    {
        int length = data->nDataLength;
        KvString grown;
        // Never smaller than the current text, so a shared string asked for less than it holds
        // still keeps all of it.
        grown.AllocBuffer(minimum > length ? minimum : length);
        CopyChars(grown.m_chars, m_chars, length + 1);
        // AllocBuffer recorded the requested size as the length. With 3 characters in use and a
        // minimum of 10 it says 10, and this puts it back to 3.
        if (grown.m_chars != EmptyChars())
            grown.GetData()->nDataLength = length;
        TakeOver(grown);
    }
    return m_chars;
}

void KvString::ReleaseBuffer(int length)
{
    // The buffer may have become shared since GetBuffer, and the length and terminator written
    // below would then change the other strings too.
    CopyBeforeWrite();
    KvStringData* data = GetData();
    if (data == &g_emptyBuffer.header)
        return;
    if (length < -1)
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::ReleaseBuffer: length %d, measuring instead", length);
    // The measuring stops at the capacity, so text that fills the buffer without a terminator is
    // still bounded, and the slot after it is free for the 0.
    if (length < 0)
        length = static_cast<int>(wcsnlen(m_chars, static_cast<std::size_t>(data->nAllocLength)));
    if (length > data->nAllocLength)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::ReleaseBuffer: length %d beyond capacity %d", length,
                           data->nAllocLength);
        length = data->nAllocLength;
    }
    data->nDataLength = length;
    m_chars[length] = 0;
}

// Sets the length directly, cutting the text or extending it. When it grows, the characters past
// the old text are not initialised, and the caller has to fill them.
wchar_t* KvString::GetBufferSetLength(int length)
{
    if (length < 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::GetBufferSetLength: negative length %d", length);
        length = 0;
    }
    GetBuffer(length);
    // Still on the empty buffer only when length is 0, and then there is nothing to record.
    if (KvStringData* data = GetData(); data != &g_emptyBuffer.header)
    {
        data->nDataLength = length;
        m_chars[length] = 0;
    }
    return m_chars;
}

int KvString::Find(const wchar_t* text) const
{
    if (text == nullptr)
        return -1;
    // wcsstr stops at the first 0 character, so text behind an embedded 0 is not found here,
    // although Replace does reach it. An empty text is found at 0.
    const wchar_t* found = wcsstr(m_chars, text);
    return found == nullptr ? -1 : static_cast<int>(found - m_chars);
}

int KvString::ReverseFindOneOf(const wchar_t* characters) const
{
    if (characters == nullptr)
        return -1;
    for (int i = GetLength() - 1; i >= 0; --i)
    {
        if (InSet(characters, m_chars[i]))
            return i;
    }
    return -1;
}

int KvString::CompareNoCase(const wchar_t* text) const
{
    return _wcsicmp(m_chars, text == nullptr ? L"" : text);
}

KvString KvString::Mid(int start, int count) const
{
    int length = GetLength();
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcde" is "abc".
    if (start < 0)
        start = 0;
    if (count < 0)
        count = 0;
    if (start > length)
        return KvString();
    // Compared by subtraction because start + count could overflow: MidToEnd passes INT_MAX. With
    // length 5 and start 2 the count becomes 3.
    if (count > length - start)
        count = length - start;
    if (start == 0 && count == length)
        return *this;
    return KvString(count, m_chars + start);
}

KvString KvString::MidToEnd(int start) const
{
    return Mid(start, INT_MAX);
}

KvString KvString::Left(int count) const
{
    if (count < 0)
        count = 0;
    if (count >= GetLength())
        return *this;
    return KvString(count, m_chars);
}

KvString KvString::Right(int count) const
{
    if (count < 0)
        count = 0;
    int length = GetLength();
    if (count >= length)
        return *this;
    // With length 5 and count 2 the copy starts at position 3.
    return KvString(count, m_chars + length - count);
}

int KvString::InsertChar(int index, wchar_t character)
{
    return InsertChars(index, 1, &character);
}

int KvString::Insert(int index, const wchar_t* text)
{
    int count = TextLength(text);
    // InsertChars may release the buffer or shift its characters before it reads the text, so text
    // from this string is copied first.
    if (count > 0 && PointsInside(text))
    {
        KvString copy(count, text);
        return InsertChars(index, count, copy.m_chars);
    }
    return InsertChars(index, count, text);
}

// Opens a gap and fills it. The characters must not lie in this string's buffer; Insert sees to
// that.
int KvString::InsertChars(int index, int count, const wchar_t* characters)
{
    int length = GetLength();
    if (count == 0)
        return length;
    if (index < 0)
        index = 0;
    if (index > length)
        index = length;
    int newLength = SumLength(length, count);
    GetBuffer(newLength);
    // The extra 1 moves the terminator along. Inserting "XY" at 1 in "abcd" moves the 4 characters
    // from position 1 to position 3, then fills 1 and 2: "aXYbcd", length 6.
    CopyChars(m_chars + index + count, m_chars + index, length - index + 1);
    CopyChars(m_chars + index, characters, count);
    GetData()->nDataLength = newLength;
    return newLength;
}

int KvString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    int oldCount = TextLength(oldText);
    if (oldCount == 0)
        return 0;
    if (PointsInside(oldText) || PointsInside(newText))
    {
        KvString oldCopy(oldText);
        KvString newCopy(newText);
        return Replace(oldCopy.m_chars, newCopy.m_chars);
    }
    int newCount = TextLength(newText);
    int length = GetLength();

    // Left to right without overlap, across embedded 0 characters too; the
    // positions are found in the original text, so inserted text is never
    // searched again.
    std::vector<int> found;
    // Replacing "aa" in "aaa" matches at 0 and goes on at 2, where too little text is left, so
    // there is one match.
    for (int i = 0; i + oldCount <= length;)
    {
        if (wmemcmp(m_chars + i, oldText, static_cast<std::size_t>(oldCount)) == 0)
        {
            found.push_back(i);
            i += oldCount;
        }
        else
        {
            ++i;
        }
    }
    if (found.empty())
        return 0;

    // Computed in 64 bits because the change is multiplied by the number of matches. Length 10
    // with three matches of 2 characters replaced by 5 gives 10 + 3 * 3 = 19.
    long long grown = static_cast<long long>(length) +
                      static_cast<long long>(newCount - oldCount) * static_cast<long long>(found.size());
    if (grown > INT_MAX)
        throw std::bad_alloc();
    int newLength = static_cast<int>(grown);

    KvStringData* data = GetData();
    if (data->nRefs > 1 || newLength > data->nAllocLength)
    {
        KvString result;
        result.AllocBuffer(newLength);
        int read = 0;
        int write = 0;
        for (int position : found)
        {
            CopyChars(result.m_chars + write, m_chars + read, position - read);
            write += position - read;
            CopyChars(result.m_chars + write, newText, newCount);
            write += newCount;
            read = position + oldCount;
        }
        CopyChars(result.m_chars + write, m_chars + read, length - read);
        TakeOver(result);
    }
    else if (newCount <= oldCount)
    {
        // Shrinking: the write position never overtakes the read position.
        int read = 0;
        int write = 0;
        for (int position : found)
        {
            // For "a--b--c" with "--" replaced by "-", the matches are at 1 and 4: "a-" is
            // written, then "b" moves from 3 to 2, "-" goes to 3 and the final "c" to 4, giving
            // length 5.
            CopyChars(m_chars + write, m_chars + read, position - read);
            write += position - read;
            CopyChars(m_chars + write, newText, newCount);
            write += newCount;
            read = position + oldCount;
        }
        CopyChars(m_chars + write, m_chars + read, length - read);
    }
    else
    {
        // Growing in place: fill from the end so no unread text is overwritten.
        int read = length;
        int write = newLength;
        for (auto it = found.rbegin(); it != found.rend(); ++it)
        {
            // The tail is the unchanged text between this match and the one handled before it. For
            // "a-b-c" with "-" replaced by "=>", "c" moves from 4 to 6 and "=>" goes to 4, then
            // "b" moves from 2 to 3 and "=>" goes to 1. Both positions then meet at 1, so the text
            // before the first match needs no move.
            int tail = read - (*it + oldCount);
            write -= tail;
            CopyChars(m_chars + write, m_chars + *it + oldCount, tail);
            write -= newCount;
            CopyChars(m_chars + write, newText, newCount);
            read = *it;
        }
    }
    GetData()->nDataLength = newLength;
    m_chars[newLength] = 0;
    return static_cast<int>(found.size());
}

KvString& KvString::MakeUpper()
{
    // The letters are changed in the buffer itself, so it must be unshared first, even if no
    // letter turns out to change.
    CopyBeforeWrite();
    for (int i = 0; i < GetLength(); ++i)
    {
        if (m_chars[i] >= L'a' && m_chars[i] <= L'z')
            m_chars[i] = static_cast<wchar_t>(m_chars[i] - L'a' + L'A');
    }
    return *this;
}

KvString& KvString::MakeLower()
{
    CopyBeforeWrite();
    for (int i = 0; i < GetLength(); ++i)
    {
        if (m_chars[i] >= L'A' && m_chars[i] <= L'Z')
            m_chars[i] = static_cast<wchar_t>(m_chars[i] - L'A' + L'a');
    }
    return *this;
}

KvString& KvString::TrimEnd()
{
    int length = GetLength();
    int keep = length;
    while (keep > 0 && iswspace(m_chars[keep - 1]))
        --keep;
    // Only a real cut touches the buffer, so a string with nothing to trim stays shared.
    if (keep < length)
        GetBufferSetLength(keep);
    return *this;
}

KvString& KvString::TrimEndChars(const wchar_t* set)
{
    if (set == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::TrimEndChars: null set, nothing trimmed");
        return *this;
    }
    int length = GetLength();
    int keep = length;
    while (keep > 0 && InSet(set, m_chars[keep - 1]))
        --keep;
    if (keep < length)
        GetBufferSetLength(keep);
    return *this;
}

KvString& KvString::TrimStartChars(const wchar_t* set)
{
    if (set == nullptr || *set == 0)
        return *this;
    int length = GetLength();
    int skip = 0;
    while (skip < length && InSet(set, m_chars[skip]))
        ++skip;
    if (skip > 0)
    {
        // The shift below writes straight into the buffer. It has to come before the new length is
        // set, because that writes a terminator into the text: for "xxab" the "ab" moves to the
        // front, then the length becomes 2.
        CopyBeforeWrite();
        CopyChars(m_chars, m_chars + skip, length - skip);
        GetBufferSetLength(length - skip);
    }
    return *this;
}

KvString& KvString::TrimChars(const wchar_t* set)
{
    if (PointsInside(set))
    {
        KvString setCopy(set);
        return TrimChars(setCopy.m_chars);
    }
    TrimStartChars(set);
    // TrimStartChars passes over a null set silently, so the trace comes from here, once.
    return TrimEndChars(set);
}
