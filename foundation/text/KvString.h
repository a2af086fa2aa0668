#pragma once
// KvString: the shared library's wide string, a value type with copy-on-write
// sharing. A copy costs one interlocked increment; the buffer is copied only
// when one of the sharing strings is changed. Buffers of up to 512 characters
// come from the block pools (KvStringBlockPool.h), longer ones from the heap.
//
// Text arguments are 0-terminated wide texts; where a null text is allowed it
// counts as empty. Indexes and counts are character counts.
//
// There is deliberately no implicit conversion to const wchar_t*: it would
// let `s + 1` or `s + L'x'` compile as pointer arithmetic and hand out
// pointers into temporaries. Use GetString().
#include <cstdarg>
#include <type_traits>
#include <vector>
#include <windows.h>

// The header that stands immediately before a buffer's characters.
struct KvStringData
{
    volatile LONG nRefs; // strings that share the buffer; negative: never shared
    int nDataLength;     // characters in use, not counting the terminator
    int nAllocLength;    // characters that fit, not counting the terminator

    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};
static_assert(sizeof(KvStringData) == 12, "the buffer header is three 32-bit fields");

// A code page for narrow text, spelled out so that a code page constant
// (CP_UTF8 is a plain int) can never be taken for a byte count.
struct KvCodePage
{
    UINT value;
};

class KvString
{
  public:
    KvString();
    KvString(const KvString& source);
    KvString(KvString&& source) noexcept;
    KvString(const wchar_t* text);
    // Narrow text from the ANSI code page; a failed conversion gives the empty string.
    KvString(const char* text);
    // Exactly byteCount bytes from the ANSI code page.
    KvString(const char* bytes, int byteCount);
    // Narrow text from the given code page (65002: 7-bit ASCII, others "?").
    KvString(const char* text, KvCodePage codePage);
    // Exactly count characters; count 0 or less gives the empty string.
    KvString(const wchar_t* characters, int count);
    // The character repeated; a count of 0 or less gives the empty string.
    KvString(wchar_t character, int repeat);
    ~KvString();

    KvString& operator=(const KvString& source);
    KvString& operator=(KvString&& source) noexcept;
    KvString& operator=(const wchar_t* text);
    KvString& operator=(const char* text);
    KvString& operator=(wchar_t character);
    // A narrow character is widened by sign extension, without a code page
    // (0x80..0xFF become 0xFF80..0xFFFF), as the older generation stored it.
    KvString& operator=(char character);

    KvString& operator+=(const KvString& text);
    KvString& operator+=(const wchar_t* text);
    KvString& operator+=(wchar_t character);
    KvString& operator+=(char character);
    friend KvString operator+(const KvString& left, const KvString& right);
    friend KvString operator+(const KvString& left, const wchar_t* right);
    friend KvString operator+(const wchar_t* left, const KvString& right);
    friend KvString operator+(const KvString& left, wchar_t right);
    friend KvString operator+(wchar_t left, const KvString& right);
    friend KvString operator+(const KvString& left, char right);
    friend KvString operator+(char left, const KvString& right);

    // Ordering code unit by code unit as unsigned 16-bit values; a text that
    // is a prefix of the other orders first. A null text counts as empty.
    [[nodiscard]] int Compare(const wchar_t* text) const;
    [[nodiscard]] int Compare(const KvString& text) const;
    // The C run time's locale collation, with and without case.
    [[nodiscard]] int Collate(const wchar_t* text) const;
    [[nodiscard]] int CollateNoCase(const wchar_t* text) const;

    int GetLength() const { return GetData()->nDataLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    // Never null; valid until this string is next changed or destroyed.
    const wchar_t* GetString() const { return m_chars; }
    void Empty();

    // Writable access: GetBuffer unshares and grows to at least minimum
    // characters keeping the text; ReleaseBuffer(-1) measures up to the first 0.
    wchar_t* GetBuffer(int minimum);
    void ReleaseBuffer(int length = -1);
    wchar_t* GetBufferSetLength(int length);

    // Index of the first occurrence, -1 if none (or text is null).
    int Find(const wchar_t* text) const;
    // From start on (a negative start counts as 0); -1 when start is beyond the text.
    int Find(const wchar_t* text, int start) const;
    int Find(wchar_t character) const;
    // Find on lower-cased copies of both.
    int FindNoCase(const KvString& text, int start = 0) const;
    int FindOneOf(const wchar_t* characters) const;
    int ReverseFind(wchar_t character) const;
    // The leading run of characters that are, or are not, in the set.
    KvString SpanIncluding(const wchar_t* characters) const;
    KvString SpanExcluding(const wchar_t* characters) const;
    // False for an empty text or one longer than the string; case matters.
    [[nodiscard]] bool StartsWith(const wchar_t* text) const;
    [[nodiscard]] bool EndsWith(const wchar_t* text) const;
    // 0 outside the text.
    wchar_t GetAt(int index) const;
    // Writes inside the text only; the index, or -1 (and nothing written) outside it.
    int SetAt(int index, wchar_t character);
    // Appends the pieces between separators (an empty piece between two
    // adjacent ones, none for a leading one) and the rest after the last.
    bool Tokenize(const wchar_t* separator, std::vector<KvString>& pieces) const;
    // The piece after index separators: false (out emptied) when there are
    // fewer; a null text answers false and leaves out alone.
    static bool ExtractSubString(KvString& out, const wchar_t* text, int index, wchar_t separator);
    // Index of the last character that is one of characters, -1 if none.
    int ReverseFindOneOf(const wchar_t* characters) const;
    // Negative, 0 or positive; a null text counts as empty.
    int CompareNoCase(const wchar_t* text) const;

    // Substrings with clamped arguments; the whole string comes back shared.
    KvString Mid(int start, int count) const;
    KvString MidToEnd(int start) const;
    KvString Left(int count) const;
    KvString Right(int count) const;

    // Index clamped to 0..length; both return the new length.
    int InsertChar(int index, wchar_t character);
    int Insert(int index, const wchar_t* text);
    // Removes up to count characters from index (clamped to the text);
    // answers the length before.
    int Delete(int index, int count = 1);
    // Removes every occurrence; answers how many.
    int Remove(wchar_t character);
    // Answers the number replaced; equal characters leave the buffer alone.
    int Replace(wchar_t oldCharacter, wchar_t newCharacter);
    // Replaces every occurrence of oldText (null newText deletes);
    // returns the number of replacements.
    int Replace(const wchar_t* oldText, const wchar_t* newText);

    // ASCII letters only, as the C locale does.
    KvString& MakeUpper();
    KvString& MakeLower();

    KvString& TrimEnd();                          // trailing white space
    KvString& TrimEndChars(const wchar_t* set);   // trailing run of set
    KvString& TrimStartChars(const wchar_t* set); // leading run of set
    KvString& TrimChars(const wchar_t* set);      // both runs
    KvString& TrimStart();                        // leading white space
    KvString& TrimEndChar(wchar_t character);     // trailing run of one character
    KvString& TrimStartChar(wchar_t character);   // leading run of one character
    // The older generation's spellings of the same operations.
    KvString& TrimRight() { return TrimEnd(); }
    KvString& TrimRightChars(const wchar_t* set) { return TrimEndChars(set); }
    KvString& TrimRight(wchar_t character) { return TrimEndChar(character); }
    KvString& TrimLeft() { return TrimStart(); }
    KvString& TrimLeft(const wchar_t* set) { return TrimStartChars(set); }
    KvString& TrimLeft(wchar_t character) { return TrimStartChar(character); }

    // Moves the text into the smallest buffer that holds it.
    void FreeExtra();
    // A locked buffer is private and never shared: copies take the characters.
    void LockBuffer();
    void UnlockBuffer();

    void FormatInt(int value);         // "%i"
    void FormatInt64(long long value); // "%I64i"
    void FormatDouble(double value);   // "%f"
    void FormatFloat(float value);     // "%f"
    long long ParseInt64() const;
    double ParseDouble() const;
    float ParseFloat() const;
    unsigned long ParseULong(int base) const;
    // The system's message formatting of pattern ("%1" inserts); on failure
    // the text stays. Arguments as for Format.
    template <typename... Args> bool FormatMessage(const wchar_t* pattern, const Args&... args)
    {
        static_assert((!std::is_class_v<Args> && ...), "pass strings to FormatMessage as GetString()");
        return FormatMessageArgs(pattern, args...);
    }
    // The system's text for an error code; false and the text unchanged when there is none.
    bool LoadSystemMessage(DWORD errorCode);

    // printf-style, the C run-time's wide conventions (%s is a wide text,
    // %S and %hs narrow; a null text prints as "(null)").
    // An object passed through ... would arrive as a hidden pointer to a
    // copy, not as its text: class arguments (KvString, std::wstring) are
    // refused at compile time; pass GetString() / c_str().
    template <typename... Args> void Format(const wchar_t* format, const Args&... args)
    {
        static_assert((!std::is_class_v<Args> && ...), "pass strings to Format as GetString()");
        FormatArgs(format, args...);
    }
    void FormatV(const wchar_t* format, va_list args);

  protected:
    KvStringData* GetData() const { return reinterpret_cast<KvStringData*>(m_chars) - 1; }
    void AllocBuffer(int length);
    void AssignCopy(int count, const wchar_t* characters);
    void ConcatInPlace(int count, const wchar_t* characters);
    void CopyBeforeWrite();
    void Release();
    static void FreeData(KvStringData* data);

  private:
    friend class KvStringInspector; // tests read the buffer header
    void FormatArgs(const wchar_t* format, ...);
    bool FormatMessageArgs(const wchar_t* pattern, ...);
    static KvString Concat(int leftCount, const wchar_t* left, int rightCount, const wchar_t* right);
    KvString(int count, const wchar_t* characters);
    bool PointsInside(const wchar_t* text) const;
    int InsertChars(int index, int count, const wchar_t* characters);
    void TakeOver(KvString& source) noexcept;

    wchar_t* m_chars;
};

bool operator==(const KvString& left, const KvString& right);
bool operator==(const KvString& left, const wchar_t* right);
bool operator==(const wchar_t* left, const KvString& right);
bool operator!=(const KvString& left, const KvString& right);
bool operator!=(const KvString& left, const wchar_t* right);
bool operator!=(const wchar_t* left, const KvString& right);
bool operator<(const KvString& left, const KvString& right);
bool operator<(const KvString& left, const wchar_t* right);
bool operator<(const wchar_t* left, const KvString& right);
bool operator>(const KvString& left, const KvString& right);
bool operator>(const KvString& left, const wchar_t* right);
bool operator>(const wchar_t* left, const KvString& right);
bool operator<=(const KvString& left, const KvString& right);
bool operator<=(const KvString& left, const wchar_t* right);
bool operator<=(const wchar_t* left, const KvString& right);
bool operator>=(const KvString& left, const KvString& right);
bool operator>=(const KvString& left, const wchar_t* right);
bool operator>=(const wchar_t* left, const KvString& right);

// The ordering of string-keyed dictionaries.
struct KvStringLess
{
    bool operator()(const KvString& left, const KvString& right) const { return left < right; }
};
