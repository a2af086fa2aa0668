/*
 * Copies the caller's text and removes the unwanted characters from the copy in one erase and
 * remove_if pass, so those left keep their order and empty or fully stripped text gives an empty
 * value.
 */
#include "foundation/web/HeaderValue.h"

#include <algorithm>

namespace
{
bool IsControl(wchar_t character)
{
    constexpr wchar_t kDelete = 0x7F;
    constexpr wchar_t kLastC1 = 0x9F;
    constexpr wchar_t kLineSeparator = 0x2028;
    constexpr wchar_t kParagraphSeparator = 0x2029;
    return character < L' ' || (character >= kDelete && character <= kLastC1) || character == kLineSeparator ||
           character == kParagraphSeparator;
}
} // namespace

std::wstring HeaderValue(const std::wstring& text)
{
    std::wstring value = text;
    value.erase(std::remove_if(value.begin(), value.end(), IsControl), value.end());
    return value;
}
