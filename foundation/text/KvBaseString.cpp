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

KvAString::KvAString(const wchar_t* text, UINT codePage)
    : m_text(WideToMultiByteText(text, codePage)), m_codePage(codePage)
{
}

const char* KvAString::GetString() const
{
    return m_text ? m_text.get() : "";
}

int KvAString::GetLength() const
{
    return m_text ? static_cast<int>(strlen(m_text.get())) : 0;
}

KvWString::KvWString(const char* ansiText)
{
    if (!ansiText || !*ansiText)
        return;
    const int size = MultiByteToWideChar(CP_ACP, 0, ansiText, -1, nullptr, 0);
    if (size <= 0)
        return;
    auto wide = std::make_unique<wchar_t[]>(size);
    if (MultiByteToWideChar(CP_ACP, 0, ansiText, -1, wide.get(), size) > 0)
        m_text = std::move(wide);
}

const wchar_t* KvWString::GetString() const
{
    return m_text ? m_text.get() : L"";
}

int KvWString::GetLength() const
{
    return m_text ? static_cast<int>(wcslen(m_text.get())) : 0;
}
} // namespace KvOSAL
