/*
 * Converts text between code pages and UTF-16 with the platform's converter, which is asked first
 * for the needed size and then converts into a temporary buffer. The output is emptied at the
 * start and assigned only after the second call succeeds, so a failure leaves it empty. The
 * returned pointer belongs to the output string and holds only until that string changes.
 */
#include "foundation/text/CodePageText.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace
{
constexpr size_t kMaxWideCharacters = size_t{1} << 30;
constexpr UINT kCodePageSymbol = 42;
constexpr UINT kFirstCodePageWithoutFlags = 50000;

const wchar_t* NarrowToWide(KvString& out, const char* text, size_t length, UINT codePage, bool skipMark)
{
    out.Empty();
    if (!text || length == 0)
        return nullptr;
    // The length test keeps memcmp from reading past a shorter text. A text of just the mark is
    // left with length 0, which the converter refuses, so the answer is null.
    if (skipMark && length > 2 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }
    if (length > static_cast<size_t>(INT_MAX))
        return nullptr;
    const DWORD flags = codePage == CP_UTF8 ? 0 : MB_PRECOMPOSED;
    const int count = static_cast<int>(length);
    const int needed = MultiByteToWideChar(codePage, flags, text, count, nullptr, 0);
    if (needed <= 0)
        return nullptr;
    std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1, 0);
    if (MultiByteToWideChar(codePage, flags, text, count, buffer.data(), needed) <= 0)
        return nullptr;
    out = KvString(buffer.data(), needed);
    return out.GetString();
}
} // namespace

const wchar_t* MultiByteToText(KvString& out, const char* text, UINT codePage, bool skipMark)
{
    return NarrowToWide(out, text, text ? strlen(text) : 0, codePage, skipMark);
}

const wchar_t* MultiByteToText(KvString& out, const std::string& text, UINT codePage, bool skipMark)
{
    return NarrowToWide(out, text.data(), text.size(), codePage, skipMark);
}

const char* TextToMultiByte(std::string& out, const wchar_t* text, UINT codePage, bool skipMark)
{
    out.clear();
    size_t length = text ? wcslen(text) : 0;
    if (length == 0 || length >= kMaxWideCharacters)
        return nullptr;
    // The converter refuses these flags for some code pages, UTF-8 (65001) among them, so those
    // get 0.
    const DWORD flags =
        codePage == kCodePageSymbol || codePage >= kFirstCodePageWithoutFlags ? 0 : WC_COMPOSITECHECK | WC_SEPCHARS;
    if (skipMark && (text[0] == 0xFEFF || text[0] == 0xFFFE))
    {
        ++text;
        --length;
    }
    // Tested again because a text of only a mark is empty by now.
    if (length == 0)
        return nullptr;
    const int count = static_cast<int>(length);
    const int needed = WideCharToMultiByte(codePage, flags, text, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return nullptr;
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, 0);
    if (WideCharToMultiByte(codePage, flags, text, count, buffer.data(), needed, nullptr, nullptr) <= 0)
        return nullptr;
    out.assign(buffer.data(), static_cast<size_t>(needed));
    return out.c_str();
}
