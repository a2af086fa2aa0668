#include "cockpit/rules/LinkRules.h"

#include <windows.h>

namespace
{
// The length of the UTF-8 sequence starting at text[index], 0 when it is not a valid one.
size_t SequenceLength(const std::string& text, size_t index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (index + length > text.size())
        return 0;
    for (size_t next = 1; next < length; ++next)
    {
        if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}
} // namespace

std::wstring RedecodeLinkText(const std::wstring& text)
{
    if (text.empty())
        return text;
    BOOL lossy = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return text;
    std::string narrowed(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrowed.data(), bytes, nullptr,
                        nullptr);
    bool multiByte = false;
    for (size_t index = 0; index < narrowed.size();)
    {
        const size_t length = SequenceLength(narrowed, index);
        if (length == 0)
            return text;
        multiByte = multiByte || length > 1;
        index += length;
    }
    if (!multiByte)
        return text;
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrowed.data(),
                                          static_cast<int>(narrowed.size()), nullptr, 0);
    if (chars <= 0)
        return text;
    std::wstring decoded(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrowed.data(), static_cast<int>(narrowed.size()),
                        decoded.data(), chars);
    return decoded;
}

std::wstring StarterFileName(const std::wstring& starterExe, const std::wstring& mainExe)
{
    const std::wstring name = !starterExe.empty() ? starterExe : !mainExe.empty() ? mainExe : kDefaultStarterName;
    if (name.find_first_of(L"\\/:\"<>|?*") != std::wstring::npos || name == L"." || name == L"..")
        return {};
    return name;
}
