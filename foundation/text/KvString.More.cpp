// The wider set of members the older generation of the library gives
// KvString: narrow input, character edits, searches, comparisons and numbers.
#include "foundation/text/KvString.h"
#include "foundation/text/KvBaseString.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <memory>

namespace
{
// The shared empty buffer is the only one without capacity.
bool IsSharedEmpty(const KvStringData* data)
{
    return data->nAllocLength == 0;
}

// Byte 0xE9 becomes -23 and then the wide unit 0xFFE9, not 0x00E9; ASCII characters keep their
// value.
wchar_t Widen(char character)
{
    // Sign extension, on purpose: the older generation stored bytes this way.
    return static_cast<wchar_t>(static_cast<short>(static_cast<signed char>(character)));
}

int LengthOf(const wchar_t* text)
{
    return text == nullptr ? 0 : static_cast<int>(wcslen(text));
}

// Compares units as unsigned values and lets the length decide when the common part is equal:
// L"ab" against L"abc" gives -1. The lengths are passed in, so a zero inside a text doesn't end
// the comparison.
int CompareUnits(const wchar_t* left, int leftLength, const wchar_t* right, int rightLength)
{
    const int common = std::min(leftLength, rightLength);
    for (int i = 0; i < common; ++i)
    {
        const auto a = static_cast<unsigned short>(left[i]);
        const auto b = static_cast<unsigned short>(right[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return leftLength == rightLength ? 0 : (leftLength < rightLength ? -1 : 1);
}

bool InSet(const wchar_t* set, wchar_t character)
{
    // wcschr finds the terminator when asked for zero, so zero is ruled out first. A null set
    // contains nothing.
    return set != nullptr && character != 0 && wcschr(set, character) != nullptr;
}

// A negative byteCount means terminated text, and the converter then counts the terminator in
// size. A failed conversion gives an empty text.
KvString FromAnsi(const char* bytes, int byteCount)
{
    KvString result;
    if (bytes == nullptr || byteCount == 0)
        return result;
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes, byteCount, nullptr, 0);
    if (size <= 0)
        return result;
    wchar_t* buffer = result.GetBufferSetLength(size);
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes, byteCount, buffer, size);
    result.ReleaseBuffer(written > 0 ? written : 0);
    if (byteCount < 0)
        result.ReleaseBuffer(-1); // the whole text came with its terminator
    return result;
}
} // namespace

KvString::KvString(const char* text) : KvString()
{
    *this = FromAnsi(text, -1);
}

KvString::KvString(const char* bytes, int byteCount) : KvString()
{
    // A negative count is stopped here, since FromAnsi would take it as terminated text and read
    // on to a zero.
    if (byteCount > 0)
        *this = FromAnsi(bytes, byteCount);
}

KvString::KvString(const char* text, KvCodePage codePage) : KvString()
{
    // Goes through the library's own converter, so the 7-bit ASCII marker works as a code page
    // here too. Null means an empty text or a failure, and this string then stays empty.
    const std::unique_ptr<wchar_t[]> wide = KvOSAL::MultiByteToWideText(text, codePage.value);
    if (wide)
        *this = wide.get();
}

// A null pointer or a count below 1 becomes length 0. The count isn't checked against the text
// here, so the caller must have that many characters.
KvString::KvString(const wchar_t* characters, int count)
    : KvString(characters != nullptr && count > 0 ? count : 0, characters)
{
}

KvString::KvString(wchar_t character, int repeat) : KvString()
{
    if (repeat <= 0)
        return;
    wchar_t* buffer = GetBufferSetLength(repeat);
    std::fill(buffer, buffer + repeat, character);
}

KvString& KvString::operator=(const char* text)
{
    return *this = FromAnsi(text, -1);
}

KvString& KvString::operator=(wchar_t character)
{
    AssignCopy(1, &character);
    return *this;
}

KvString& KvString::operator=(char character)
{
    return *this = Widen(character);
}

KvString& KvString::operator+=(char character)
{
    return *this += Widen(character);
}

KvString operator+(const wchar_t* left, const KvString& right)
{
    return KvString::Concat(LengthOf(left), left, right.GetLength(), right.GetString());
}

KvString operator+(const KvString& left, wchar_t right)
{
    return KvString::Concat(left.GetLength(), left.GetString(), 1, &right);
}

KvString operator+(wchar_t left, const KvString& right)
{
    return KvString::Concat(1, &left, right.GetLength(), right.GetString());
}

KvString operator+(const KvString& left, char right)
{
    return left + Widen(right);
}

KvString operator+(char left, const KvString& right)
{
    return Widen(left) + right;
}

int KvString::Compare(const wchar_t* text) const
{
    // Null compares as an empty text. A plain pointer is measured up to its first zero, while the
    // overload below uses the stored length of both sides.
    return CompareUnits(m_chars, GetLength(), text == nullptr ? L"" : text, LengthOf(text));
}

int KvString::Compare(const KvString& text) const
{
    return CompareUnits(m_chars, GetLength(), text.m_chars, text.GetLength());
}

int KvString::Collate(const wchar_t* text) const
{
    // Uses the C runtime's collation for the current locale, so the order can differ from Compare,
    // and both texts end at their first zero.
    return wcscoll(m_chars, text == nullptr ? L"" : text);
}

int KvString::CollateNoCase(const wchar_t* text) const
{
    return _wcsicoll(m_chars, text == nullptr ? L"" : text);
}

bool operator==(const KvString& left, const KvString& right)
{
    return left.Compare(right) == 0;
}
bool operator==(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) == 0;
}
bool operator==(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) == 0;
}
bool operator!=(const KvString& left, const KvString& right)
{
    return left.Compare(right) != 0;
}
bool operator!=(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) != 0;
}
bool operator!=(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) != 0;
}
bool operator<(const KvString& left, const KvString& right)
{
    return left.Compare(right) < 0;
}
bool operator<(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) < 0;
}
// The sides are swapped for Compare, so the sign is turned too: left < right holds when
// right.Compare(left) is above 0.
bool operator<(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) > 0;
}
bool operator>(const KvString& left, const KvString& right)
{
    return left.Compare(right) > 0;
}
bool operator>(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) > 0;
}
bool operator>(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) < 0;
}
bool operator<=(const KvString& left, const KvString& right)
{
    return left.Compare(right) <= 0;
}
bool operator<=(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) <= 0;
}
bool operator<=(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) >= 0;
}
bool operator>=(const KvString& left, const KvString& right)
{
    return left.Compare(right) >= 0;
}
bool operator>=(const KvString& left, const wchar_t* right)
{
    return left.Compare(right) >= 0;
}
bool operator>=(const wchar_t* left, const KvString& right)
{
    return right.Compare(left) <= 0;
}

int KvString::Find(const wchar_t* text, int start) const
{
    if (start < 0)
        start = 0;
    // A start equal to the length is allowed and points at the terminator, where only an empty
    // text can be found.
    if (text == nullptr || start > GetLength())
        return -1;
    const wchar_t* found = wcsstr(m_chars + start, text);
    // The index counts from the front of the whole text, not from start: L"b" in L"abcabc" from 2
    // gives 4.
    return found == nullptr ? -1 : static_cast<int>(found - m_chars);
}

int KvString::Find(wchar_t character) const
{
    if (IsEmpty())
        return -1;
    const wchar_t* found = wcschr(m_chars, character);
    // A search for zero would match the terminator, hence the extra test.
    return found == nullptr || character == 0 ? -1 : static_cast<int>(found - m_chars);
}

int KvString::FindNoCase(const KvString& text, int start) const
{
    // The lowering is done on copies, so this text and the argument keep their case.
    KvString lowerThis(*this);
    KvString lowerText(text);
    lowerThis.MakeLower();
    lowerText.MakeLower();
    return lowerThis.Find(lowerText.GetString(), start);
}

int KvString::FindOneOf(const wchar_t* characters) const
{
    for (int i = 0; i < GetLength(); ++i)
    {
        if (InSet(characters, m_chars[i]))
            return i;
    }
    return -1;
}

int KvString::ReverseFind(wchar_t character) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
    {
        if (m_chars[i] == character)
            return i;
    }
    return -1;
}

KvString KvString::SpanIncluding(const wchar_t* characters) const
{
    int count = 0;
    // Stops at the first character outside the set: L"12ab3" with the set L"123" gives L"12".
    while (count < GetLength() && InSet(characters, m_chars[count]))
        ++count;
    return Left(count);
}

KvString KvString::SpanExcluding(const wchar_t* characters) const
{
    int count = 0;
    // A null or empty set stops nothing, so the whole text is returned.
    while (count < GetLength() && !InSet(characters, m_chars[count]))
        ++count;
    return Left(count);
}

bool KvString::StartsWith(const wchar_t* text) const
{
    const int length = LengthOf(text);
    // An empty or null text doesn't count as a prefix. The length test has to come before wmemcmp,
    // which would otherwise read past a shorter text.
    return length > 0 && length <= GetLength() && wmemcmp(m_chars, text, static_cast<size_t>(length)) == 0;
}

bool KvString::EndsWith(const wchar_t* text) const
{
    const int length = LengthOf(text);
    return length > 0 && length <= GetLength() &&
           wmemcmp(m_chars + GetLength() - length, text, static_cast<size_t>(length)) == 0;
}

wchar_t KvString::GetAt(int index) const
{
    return index >= 0 && index < GetLength() ? m_chars[index] : 0;
}

int KvString::SetAt(int index, wchar_t character)
{
    if (index < 0 || index >= GetLength())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvString::SetAt: index %d outside a text of %d", index, GetLength());
        return -1;
    }
    // Other strings can share this buffer, and without this step they would change as well.
    CopyBeforeWrite();
    m_chars[index] = character;
    return index;
}

// Pieces are appended, so entries already in the vector stay.
bool KvString::Tokenize(const wchar_t* separator, std::vector<KvString>& pieces) const
{
    const int separatorLength = LengthOf(separator);
    int a = 0;
    if (separatorLength > 0)
    {
        for (int b = Find(separator, a); b >= 0; b = Find(separator, a))
        {
            // A separator at the very front adds no piece, but later empty pieces are kept:
            // L",a,,b" split at L"," gives L"a", L"" and L"b". A separator at the very end adds
            // none.
            if (a != 0 || b != 0)
                pieces.push_back(Mid(a, b - a));
            a = b + 1;
        }
    }
    if (a < GetLength())
        pieces.push_back(MidToEnd(a));
    return true;
}

// A null text leaves out untouched, while an index past the last piece empties it; both answer
// false.
bool KvString::ExtractSubString(KvString& out, const wchar_t* text, int index, wchar_t separator)
{
    if (text == nullptr)
        return false;
    const wchar_t* at = text;
    for (int i = 0; i < index; ++i)
    {
        at = wcschr(at, separator);
        // For a zero separator wcschr returns the terminator, and stepping past that would read
        // beyond the text.
        if (at == nullptr || separator == 0)
        {
            out.Empty();
            return false;
        }
        ++at;
    }
    // For index 1 in L"a,b,c" the loop has passed one comma, and the next comma ends the piece
    // L"b". The last piece has no separator after it and runs to the terminator.
    const wchar_t* end = wcschr(at, separator);
    out = KvString(at, end == nullptr || separator == 0 ? LengthOf(at) : static_cast<int>(end - at));
    return true;
}

int KvString::Delete(int index, int count)
{
    const int length = GetLength();
    if (index < 0)
        index = 0;
    if (count <= 0 || index >= length)
        return length;
    // Limited by subtraction, so index + count can't overflow or pass the end. For L"abcdef" with
    // index 1 and count 2, the 3 units L"def" move to index 1 and the length becomes 4.
    count = std::min(count, length - index);
    CopyBeforeWrite();
    wmemmove(m_chars + index, m_chars + index + count, static_cast<size_t>(length - index - count));
    GetBufferSetLength(length - count);
    return length;
}

int KvString::Remove(wchar_t character)
{
    const int length = GetLength();
    int count = 0;
    // Counted first, so a text without the character is left alone and its buffer isn't copied.
    for (int i = 0; i < length; ++i)
        count += m_chars[i] == character ? 1 : 0;
    if (count == 0)
        return 0;
    CopyBeforeWrite();
    // write never gets ahead of read, so the kept characters can move forward in the same buffer:
    // removing the dashes from L"a-b-c" leaves L"abc" and answers 2.
    int write = 0;
    for (int read = 0; read < length; ++read)
    {
        if (m_chars[read] != character)
            m_chars[write++] = m_chars[read];
    }
    GetBufferSetLength(write);
    return count;
}

int KvString::Replace(wchar_t oldCharacter, wchar_t newCharacter)
{
    if (oldCharacter == newCharacter)
        return 0;
    int count = 0;
    for (int i = 0; i < GetLength(); ++i)
    {
        if (m_chars[i] == oldCharacter)
        {
            // The copy is made at the first match only. m_chars is read anew at each step, so the
            // loop goes on in the new buffer at the same index.
            if (count++ == 0)
                CopyBeforeWrite();
            m_chars[i] = newCharacter;
        }
    }
    return count;
}

KvString& KvString::TrimStart()
{
    int skip = 0;
    while (skip < GetLength() && iswspace(m_chars[skip]))
        ++skip;
    // With nothing to skip, Delete gets count 0 and returns before it touches the buffer.
    Delete(0, skip);
    return *this;
}

KvString& KvString::TrimEndChar(wchar_t character)
{
    const wchar_t set[] = {character, 0};
    return TrimEndChars(set);
}

KvString& KvString::TrimStartChar(wchar_t character)
{
    const wchar_t set[] = {character, 0};
    return TrimStartChars(set);
}

void KvString::FreeExtra()
{
    KvStringData* data = GetData();
    if (IsSharedEmpty(data) || data->nAllocLength <= data->nDataLength)
        return;
    // A negative nRefs marks a locked buffer. It is noted before the exchange so that the lock can
    // be put on the new buffer afterwards.
    const bool locked = data->nRefs < 0;
    KvString copy(data->nDataLength, m_chars);
    if (copy.GetData()->nAllocLength >= data->nAllocLength)
        return; // already the smallest buffer that holds it
    TakeOver(copy);
    if (locked)
        LockBuffer();
}

void KvString::LockBuffer()
{
    // The shared empty buffer must not carry one string's lock, so locking an empty text of that
    // kind does nothing.
    if (IsSharedEmpty(GetData()))
        return;
    // The buffer is made private first, or the mark would overwrite the count that other strings
    // rely on.
    CopyBeforeWrite();
    GetData()->nRefs = -1;
}

void KvString::UnlockBuffer()
{
    // The count is set and not lowered: 1 is right because LockBuffer made this string the only
    // owner. Call this only on a locked buffer.
    if (!IsSharedEmpty(GetData()))
        GetData()->nRefs = 1;
}

void KvString::FormatInt(int value)
{
    Format(L"%i", value);
}

void KvString::FormatInt64(long long value)
{
    Format(L"%I64i", value);
}

void KvString::FormatDouble(double value)
{
    // %f writes six decimals, so 1.5 ends in five zeros and smaller fractions are rounded away.
    Format(L"%f", value);
}

void KvString::FormatFloat(float value)
{
    Format(L"%f", static_cast<double>(value));
}

long long KvString::ParseInt64() const
{
    // Reads the leading number and ignores what follows: L"12px" gives 12, and a text without a
    // number gives 0. Values out of range are held at the 64-bit limits.
    return _wcstoi64(m_chars, nullptr, 10);
}

double KvString::ParseDouble() const
{
    return wcstod(m_chars, nullptr);
}

float KvString::ParseFloat() const
{
    return static_cast<float>(ParseDouble());
}

unsigned long KvString::ParseULong(int base) const
{
    // Base 0 lets the prefix decide, so L"0x10" gives 16, while base 10 stops at the x and gives
    // 0.
    return wcstoul(m_chars, nullptr, base);
}

bool KvString::FormatMessageArgs(const wchar_t* pattern, ...)
{
    if (pattern == nullptr)
        return false;
    va_list args;
    va_start(args, pattern);
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the platform stores a pointer in text, hence its address
    // under a cast. Inserts such as %1 pick arguments by number and expect wide strings unless the
    // pattern names another format.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, pattern, 0, 0,
                                          reinterpret_cast<wchar_t*>(&text), 0, &args);
    va_end(args);
    // This string hasn't been touched yet, so a failure keeps its old text.
    if (length == 0 || text == nullptr)
        return false;
    *this = text;
    // The platform allocated this buffer, so LocalFree must release it, and only after the
    // assignment has read it.
    LocalFree(text);
    return true;
}

bool KvString::LoadSystemMessage(DWORD errorCode)
{
    wchar_t* text = nullptr;
    // System messages can contain inserts such as %1, and no arguments are passed here, so
    // FORMAT_MESSAGE_IGNORE_INSERTS is needed to leave them in the text as they are.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return false;
    *this = text;
    LocalFree(text);
    return true;
}
