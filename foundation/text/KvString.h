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

class KvString
{
  public:
    KvString();
    KvString(const KvString& source);
    KvString(KvString&& source) noexcept;
    KvString(const wchar_t* text);
    ~KvString();

    KvString& operator=(const KvString& source);
    KvString& operator=(KvString&& source) noexcept;
    KvString& operator=(const wchar_t* text);

    KvString& operator+=(const KvString& text);
    KvString& operator+=(const wchar_t* text);
    KvString& operator+=(wchar_t character);
    friend KvString operator+(const KvString& left, const KvString& right);
    friend KvString operator+(const KvString& left, const wchar_t* right);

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
    static KvString Concat(int leftCount, const wchar_t* left, int rightCount, const wchar_t* right);
    KvString(int count, const wchar_t* characters);
    bool PointsInside(const wchar_t* text) const;
    int InsertChars(int index, int count, const wchar_t* characters);
    void TakeOver(KvString& source) noexcept;

    wchar_t* m_chars;
};
