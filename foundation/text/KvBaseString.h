#pragma once
// Narrow and wide text holders that know the code page of their text:
// KvAString holds narrow text of a chosen code page (UTF-8 for messages to
// another process), KvWString wide text converted from narrow input. Both
// offer an edit buffer: GetBuffer hands out a copy to write into and
// ReleaseBuffer takes the written text back as the new text.
#include <memory>
#include <windows.h>

namespace KvOSAL
{
// Not a platform code page: the library's marker for 7-bit ASCII, converted
// without the platform's converter (other characters become '?').
constexpr UINT kCodePageAscii7 = 65002;

class KvBaseString
{
  public:
    KvBaseString() = default;
    KvBaseString(const KvBaseString&) = delete;
    KvBaseString& operator=(const KvBaseString&) = delete;
    virtual ~KvBaseString() = default;

    // Length of the converted text in its own units, 0 when there is none.
    virtual int GetLength() const = 0;
    bool IsEmpty() const { return GetLength() < 1; }
};

class KvAString : public KvBaseString
{
  public:
    // Wide text converted to codePage (both code pages of the object).
    KvAString(const wchar_t* text, UINT codePage);
    // Empty, text in textCodePage, narrow input read in sourceCodePage.
    KvAString(UINT textCodePage, UINT sourceCodePage);
    KvAString(const char* text, UINT textCodePage, UINT sourceCodePage);
    // The other's text re-encoded into textCodePage (both code pages of this object).
    KvAString(const KvAString& other, UINT textCodePage);
    KvAString(const KvAString& other);
    KvAString& operator=(const KvAString& other);
    KvAString& operator=(const wchar_t* text);
    KvAString& operator=(const char* text);

    // Never null: an empty text when there is none.
    const char* GetString() const;
    // Bytes without the terminator.
    int GetLength() const override;
    UINT GetCodePage() const { return m_codePage; }
    UINT GetSourceCodePage() const { return m_sourceCodePage; }

    // The edit buffer (length 0: the current length), created once with the text.
    char* GetBuffer(int length = 0);
    // The edit buffer's text, read in the source code page, becomes the text.
    void ReleaseBuffer();

  private:
    std::unique_ptr<char[]> m_text;
    UINT m_codePage;
    UINT m_sourceCodePage;
    std::unique_ptr<char[]> m_editBuffer;
};

class KvWString : public KvBaseString
{
  public:
    KvWString() = default;
    explicit KvWString(const wchar_t* text);
    // Narrow text read in codePage, which the object keeps for later narrow input.
    explicit KvWString(const char* text, UINT codePage = CP_ACP);
    explicit KvWString(const KvAString& text);
    KvWString(const KvWString& other);
    KvWString& operator=(const KvWString& other);
    KvWString& operator=(const wchar_t* text);
    KvWString& operator=(const char* text);

    // Never null: an empty text when there is none.
    const wchar_t* GetString() const;
    int GetLength() const override;
    UINT GetCodePage() const { return m_codePage; }

    wchar_t* GetBuffer(int length = 0);
    void ReleaseBuffer();

  private:
    std::unique_ptr<wchar_t[]> m_text;
    UINT m_codePage = 0;
    std::unique_ptr<wchar_t[]> m_editBuffer;
};

// Newly allocated texts with their terminator, or null for a null or empty
// text or a failed conversion. Code page 65002 converts 7-bit ASCII only and
// writes "?" for everything else, in both directions.
std::unique_ptr<char[]> WideToMultiByteText(const wchar_t* text, UINT codePage);
std::unique_ptr<wchar_t[]> MultiByteToWideText(const char* text, UINT codePage);
std::unique_ptr<wchar_t[]> AnsiToWideText(const char* text);
std::unique_ptr<wchar_t[]> DuplicateWideText(const wchar_t* text);
// A plain copy when the code pages are equal, else through wide text.
std::unique_ptr<char[]> ConvertNarrowText(const char* text, UINT fromCodePage, UINT toCodePage);

// Into a caller's buffer of size units in the ANSI code page, always
// terminated; nothing happens for size 0.
void WideToAnsi(char* out, const wchar_t* text, int size);
void AnsiToWide(wchar_t* out, const char* text, int size);
// Null for a null text; else the buffer, emptied first and then filled.
char* WideToAnsiZ(char* out, const wchar_t* text, int size);
wchar_t* AnsiToWideZ(wchar_t* out, const char* text, int size);
} // namespace KvOSAL
