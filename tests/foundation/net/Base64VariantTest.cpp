#include "foundation/net/Base64Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Decoded(const std::string& text)
{
    std::vector<unsigned char> bytes(Base64VariantDecodedLength(text.size()) + 1, 0xEE);
    const size_t count = Base64VariantDecode(text.data(), text.size(), bytes.data());
    EXPECT_LE(count, Base64VariantDecodedLength(text.size())) << text;
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}
} // namespace

TEST(Base64Variant, EncodesWithStarAndDashAndDecodesBack)
{
    const struct
    {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"abc", "YWJj"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"\xFB\xFF", "*-8="},
        {"\xFF\xFF\xFF", "----"},
        {std::string("\xF8\x00\x3F", 3), "*AA-"},
        {"Altivo!", "QWx0aXZvIQ=="},
    };
    for (const auto& c : cases)
    {
        std::string narrow;
        EXPECT_EQ(Base64VariantEncode(c.bytes.data(), c.bytes.size(), narrow), c.text.size());
        EXPECT_EQ(narrow, c.text);
        EXPECT_EQ(narrow.size(), Base64VariantEncodedLength(c.bytes.size()));
        std::wstring wide = L"old";
        Base64VariantEncode(c.bytes.data(), c.bytes.size(), wide);
        EXPECT_EQ(wide, std::wstring(c.text.begin(), c.text.end()));
        EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
        std::vector<unsigned char> bytes(Base64VariantDecodedLength(wide.size()) + 1);
        const size_t count = Base64VariantDecode(wide.data(), wide.size(), bytes.data());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)), c.bytes);
    }
}

TEST(Base64Variant, DecodingCountsForeignCharactersAsZeroAndStopsAtTheFirstPad)
{
    // "YW\nJj": the line break takes a place in the group as the value 0.
    EXPECT_EQ(Decoded("YW\nJj"), "a`\t");
    EXPECT_EQ(Decoded("YQ==YWJj"), "a");
    EXPECT_EQ(Decoded("YWI=YWJj"), "ab");
    // The standard alphabet's "+" and "/" are foreign here.
    EXPECT_EQ(Decoded("+/8="), std::string("\x00\x0F", 2));
}
