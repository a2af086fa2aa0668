/*
 * Converts between wide text, platform code pages and 7-bit ASCII, and builds two string holders
 * on those converters. The converting functions return newly allocated, terminated text, with null
 * standing for no text, and the holders keep that result. GetString turns null back into an empty
 * text, so callers of the holders don't meet it. Editing takes a pair of calls: GetBuffer gives a
 * separate copy, and the holder's text stays as it was until ReleaseBuffer reads the copy back.
 */
#include "foundation/text/KvBaseString.h"

#include <cstring>
#include <cwchar>

namespace KvOSAL
{
namespace
{
std::unique_ptr<char[]> ToAscii7(const wchar_t* text)
{
    const size_t length = wcslen(text);
    auto narrow = std::make_unique<char[]>(length + 1);
    for (size_t i = 0; i < length; ++i)
        narrow[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    narrow[length] = 0;
    return narrow;
}

std::unique_ptr<wchar_t[]> FromAscii7(const char* text)
{
    const size_t length = strlen(text);
    auto wide = std::make_unique<wchar_t[]>(length + 1);
    for (size_t i = 0; i < length; ++i)
    {
        // Plain char can be signed: without this cast byte 0xE9 would be negative, pass the test
        // below 128 and be widened instead of becoming a question mark.
        const auto byte = static_cast<unsigned char>(text[i]);
        wide[i] = byte < 128 ? static_cast<wchar_t>(byte) : L'?';
    }
    wide[length] = 0;
    return wide;
}

std::unique_ptr<char[]> CopyNarrow(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const size_t size = strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    memcpy(copy.get(), text, size);
    return copy;
}

// A buffer of at least length + 1 units holding the text (length 0: its own length).
template <typename Char> std::unique_ptr<Char[]> EditCopy(const Char* text, size_t textLength, int length)
{
    const size_t size = (length > 0 ? static_cast<size_t>(length) : 0) + 1;
    // The larger size wins, so a short request never cuts the text: 3 characters with length 10
    // give 11 units, and with length 2 they give 4.
    const size_t total = size > textLength + 1 ? size : textLength + 1;
    auto buffer = std::make_unique<Char[]>(total);
    if (text)
        memcpy(buffer.get(), text, textLength * sizeof(Char));
    buffer[textLength] = 0;
    return buffer;
}
} // namespace

std::unique_ptr<char[]> WideToMultiByteText(const wchar_t* text, UINT codePage)
{
    if (!text || !*text)
        return nullptr;
    if (codePage == kCodePageAscii7)
        return ToAscii7(text);
    // -1: the whole text with its terminator, so the result is terminated.
    const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return nullptr;
    auto narrow = std::make_unique<char[]>(size);
    if (WideCharToMultiByte(codePage, 0, text, -1, narrow.get(), size, nullptr, nullptr) <= 0)
        return nullptr;
    return narrow;
}

std::unique_ptr<wchar_t[]> MultiByteToWideText(const char* text, UINT codePage)
{
    if (!text || !*text)
        return nullptr;
    if (codePage == kCodePageAscii7)
        return FromAscii7(text);
    // With -1 the size includes the terminator, so the buffer needs no extra unit and the result
    // is terminated.
    const int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (size <= 0)
        return nullptr;
    auto wide = std::make_unique<wchar_t[]>(size);
    if (MultiByteToWideChar(codePage, 0, text, -1, wide.get(), size) <= 0)
        return nullptr;
    return wide;
}

std::unique_ptr<wchar_t[]> AnsiToWideText(const char* text)
{
    return MultiByteToWideText(text, CP_ACP);
}

std::unique_ptr<wchar_t[]> DuplicateWideText(const wchar_t* text)
{
    if (!text || !*text)
        return nullptr;
    const size_t size = wcslen(text) + 1;
    auto copy = std::make_unique<wchar_t[]>(size);
    wmemcpy(copy.get(), text, size);
    return copy;
}

std::unique_ptr<char[]> ConvertNarrowText(const char* text, UINT fromCodePage, UINT toCodePage)
{
    if (!text || !*text)
        return nullptr;
    if (fromCodePage == toCodePage)
        return CopyNarrow(text);
    // A failed first step gives null, which the second step answers with null, so no check is
    // needed between them.
    const std::unique_ptr<wchar_t[]> wide = MultiByteToWideText(text, fromCodePage);
    return WideToMultiByteText(wide.get(), toCodePage);
}

void WideToAnsi(char* out, const wchar_t* text, int size)
{
    if (!out || size <= 0)
        return;
    // Emptied before the null test, so a null text leaves an empty result and not old bytes.
    out[0] = 0;
    if (!text)
        return;
    // The count includes the terminator: "abc" into 10 bytes gives 4, so the zero lands on index
    // 3. A buffer that is too small gives 0, and the zero then goes to the last byte, size - 1.
    const int written = WideCharToMultiByte(CP_ACP, 0, text, -1, out, size, nullptr, nullptr);
    // A text too long for the buffer is cut, never left unterminated.
    out[written > 0 ? written - 1 : size - 1] = 0;
}

void AnsiToWide(wchar_t* out, const char* text, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    if (!text)
        return;
    const int written = MultiByteToWideChar(CP_ACP, 0, text, -1, out, size);
    out[written > 0 ? written - 1 : size - 1] = 0;
}

char* WideToAnsiZ(char* out, const wchar_t* text, int size)
{
    // A null text returns before out is touched, whereas WideToAnsi would empty it.
    if (!text)
        return nullptr;
    WideToAnsi(out, text, size);
    return out;
}

wchar_t* AnsiToWideZ(wchar_t* out, const char* text, int size)
{
    if (!text)
        return nullptr;
    AnsiToWide(out, text, size);
    return out;
}

KvAString::KvAString(const wchar_t* text, UINT codePage)
    : m_text(WideToMultiByteText(text, codePage)), m_codePage(codePage), m_sourceCodePage(codePage)
{
}

KvAString::KvAString(UINT textCodePage, UINT sourceCodePage)
    : m_codePage(textCodePage), m_sourceCodePage(sourceCodePage)
{
}

// The initializers use the parameters, as m_text is declared first and is built before the code
// page members have values.
KvAString::KvAString(const char* text, UINT textCodePage, UINT sourceCodePage)
    : m_text(ConvertNarrowText(text, sourceCodePage, textCodePage)), m_codePage(textCodePage),
      m_sourceCodePage(sourceCodePage)
{
}

KvAString::KvAString(const KvAString& other, UINT textCodePage)
    : m_text(ConvertNarrowText(other.m_text.get(), other.m_codePage, textCodePage)), m_codePage(textCodePage),
      m_sourceCodePage(textCodePage)
{
}

// The other's text is already in its text code page: converting it again from
// the source code page would garble every character outside ASCII.
KvAString::KvAString(const KvAString& other)
    : KvBaseString(), m_text(CopyNarrow(other.m_text.get())), m_codePage(other.m_codePage),
      m_sourceCodePage(other.m_sourceCodePage)
{
}

KvAString& KvAString::operator=(const KvAString& other)
{
    if (this != &other)
    {
        // Only the text and the code pages are taken over. An edit buffer open in this object
        // stays open, and a later ReleaseBuffer replaces the text assigned here.
        m_text = CopyNarrow(other.m_text.get());
        m_codePage = other.m_codePage;
        m_sourceCodePage = other.m_sourceCodePage;
    }
    return *this;
}

KvAString& KvAString::operator=(const wchar_t* text)
{
    m_text = WideToMultiByteText(text, m_codePage);
    return *this;
}

KvAString& KvAString::operator=(const char* text)
{
    // The new text is built before the old one is freed, so text may point into this object's own
    // string.
    m_text = ConvertNarrowText(text, m_sourceCodePage, m_codePage);
    return *this;
}

const char* KvAString::GetString() const
{
    return m_text ? m_text.get() : "";
}

int KvAString::GetLength() const
{
    return m_text ? static_cast<int>(strlen(m_text.get())) : 0;
}

char* KvAString::GetBuffer(int length)
{
    // While an edit buffer is open, the same one is returned whatever length is asked for; a new
    // length takes effect only after ReleaseBuffer.
    if (!m_editBuffer)
        m_editBuffer = EditCopy(m_text.get(), static_cast<size_t>(GetLength()), length);
    return m_editBuffer.get();
}

void KvAString::ReleaseBuffer()
{
    if (!m_editBuffer)
        return;
    m_text = ConvertNarrowText(m_editBuffer.get(), m_sourceCodePage, m_codePage);
    m_editBuffer.reset();
}

// The code page stays 0, which is CP_ACP, so later narrow input is read as ANSI text.
KvWString::KvWString(const wchar_t* text) : m_text(DuplicateWideText(text)) {}

KvWString::KvWString(const char* text, UINT codePage)
    : m_text(MultiByteToWideText(text, codePage)), m_codePage(codePage)
{
}

KvWString::KvWString(const KvAString& text)
    : m_text(MultiByteToWideText(text.GetString(), text.GetCodePage())), m_codePage(text.GetCodePage())
{
}

KvWString::KvWString(const KvWString& other)
    : KvBaseString(), m_text(DuplicateWideText(other.m_text.get())), m_codePage(other.m_codePage)
{
}

KvWString& KvWString::operator=(const KvWString& other)
{
    if (this != &other)
    {
        m_text = DuplicateWideText(other.m_text.get());
        m_codePage = other.m_codePage;
    }
    return *this;
}

KvWString& KvWString::operator=(const wchar_t* text)
{
    m_text = DuplicateWideText(text);
    return *this;
}

KvWString& KvWString::operator=(const char* text)
{
    m_text = MultiByteToWideText(text, m_codePage);
    return *this;
}

const wchar_t* KvWString::GetString() const
{
    return m_text ? m_text.get() : L"";
}

int KvWString::GetLength() const
{
    return m_text ? static_cast<int>(wcslen(m_text.get())) : 0;
}

wchar_t* KvWString::GetBuffer(int length)
{
    if (!m_editBuffer)
        m_editBuffer = EditCopy(m_text.get(), static_cast<size_t>(GetLength()), length);
    return m_editBuffer.get();
}

void KvWString::ReleaseBuffer()
{
    if (!m_editBuffer)
        return;
    // The text is read up to its first zero, so whoever shortens it must write a terminator. Units
    // past the old text were zeroed on allocation.
    m_text = DuplicateWideText(m_editBuffer.get());
    m_editBuffer.reset();
}
} // namespace KvOSAL
