#pragma once
// Strings converted once from the other character width and read-only after
// construction: KvAString holds narrow text of a chosen code page (UTF-8 for
// messages to another process), KvWString wide text from ANSI.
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
};

class KvAString : public KvBaseString
{
  public:
    KvAString(const wchar_t* text, UINT codePage);

    // Never null: an empty text when there is none.
    const char* GetString() const;
    // Bytes without the terminator.
    int GetLength() const override;
    UINT GetCodePage() const { return m_codePage; }

  private:
    std::unique_ptr<char[]> m_text;
    UINT m_codePage;
};

class KvWString : public KvBaseString
{
  public:
    explicit KvWString(const char* ansiText);

    // Never null: an empty text when there is none.
    const wchar_t* GetString() const;
    int GetLength() const override;

  private:
    std::unique_ptr<wchar_t[]> m_text;
};

// Newly allocated narrow text with its terminator, or null for a null or
// empty text or a failed conversion.
std::unique_ptr<char[]> WideToMultiByteText(const wchar_t* text, UINT codePage);
} // namespace KvOSAL
