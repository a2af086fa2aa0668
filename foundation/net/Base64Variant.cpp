/*
 * Turns bytes into groups of 4 characters and back through two templates, so that narrow and wide
 * text share one path and the public overloads merely pass their arguments on. Both directions
 * pack a group into the low 24 bits of an unsigned, the first byte or character highest. Decode is
 * not told the size of its target, so the caller has to size it with Base64VariantDecodedLength
 * beforehand.
 */
#include "foundation/net/Base64Variant.h"

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";
constexpr char kPad = '=';

template <typename Text> size_t Encode(const unsigned char* bytes, size_t count, Text& out)
{
    out.clear();
    out.reserve(Base64VariantEncodedLength(count));
    size_t at = 0;
    for (; at + 3 <= count; at += 3)
    {
        const unsigned group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const size_t rest = count - at;
    if (rest > 0)
    {
        // The absent bytes count as 0. A single byte 0x4D becomes the group 0x4D0000, whose upper
        // two 6-bit values are 19 and 16, so the text is "TQ==".
        const unsigned group = (bytes[at] << 16) | (rest == 2 ? bytes[at + 1] << 8 : 0);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : kPad);
        out.push_back(kPad);
    }
    return out.size();
}

unsigned ValueOf(unsigned character)
{
    if (character >= 'A' && character <= 'Z')
        return character - 'A';
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 26;
    if (character >= '0' && character <= '9')
        return character - '0' + 52;
    if (character == '*')
        return 62;
    if (character == '-')
        return 63;
    // A negative char arrives here as a huge unsigned value, fits none of the ranges and counts as
    // 0 too.
    return 0;
}

template <typename Char> size_t Decode(const Char* text, size_t length, unsigned char* target)
{
    size_t written = 0;
    unsigned group = 0;
    for (size_t i = 0; text && i < length; ++i)
    {
        const size_t position = i % 4;
        // At position 2 the group holds one whole byte, at position 3 two: "TWE=" gives 0x4D and
        // 0x61. A text that ends inside a group without "=" yields no bytes for that group.
        if (text[i] == static_cast<Char>(kPad))
        {
            // Positions 0 and 1 hold no whole byte; the older generation still
            // wrote one there, and texts in the field were decoded that way.
            target[written++] = static_cast<unsigned char>(group >> 16);
            if (position == 3)
                target[written++] = static_cast<unsigned char>(group >> 8);
            return written;
        }
        group |= ValueOf(static_cast<unsigned>(text[i])) << (18 - 6 * position);
        if (position == 3)
        {
            target[written++] = static_cast<unsigned char>(group >> 16);
            target[written++] = static_cast<unsigned char>(group >> 8);
            target[written++] = static_cast<unsigned char>(group);
            // The next characters are merged in with OR, so bits left from this group would spoil
            // them.
            group = 0;
        }
    }
    return written;
}
} // namespace

size_t Base64VariantEncodedLength(size_t byteCount)
{
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 characters.
    return (byteCount + 2) / 3 * 4;
}

size_t Base64VariantDecodedLength(size_t characterCount)
{
    // Three quarters, rounded up. 8 characters give 6, although "TWFuTQ==" decodes to 4 bytes
    // because of its padding.
    return characterCount - characterCount / 4;
}

size_t Base64VariantEncode(const void* bytes, size_t count, std::string& out)
{
    return Encode(static_cast<const unsigned char*>(bytes), count, out);
}

size_t Base64VariantEncode(const void* bytes, size_t count, std::wstring& out)
{
    return Encode(static_cast<const unsigned char*>(bytes), count, out);
}

size_t Base64VariantDecode(const char* text, size_t length, unsigned char* target)
{
    return Decode(text, length, target);
}

size_t Base64VariantDecode(const wchar_t* text, size_t length, unsigned char* target)
{
    return Decode(text, length, target);
}
