// The shared registry reader and environment expansion, against Wine's real
// registry in a key of the test's own.
#include "foundation/registry/RegRead.h"
#include "foundation/system/Environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
const std::wstring kParent = L"Software\\AltivoTest";

// HKCU\Software\AltivoTest\RegRead-<pid>, removed with its values at the end.
class ReaderKey
{
  public:
    ReaderKey() : m_path(kParent + L"\\RegRead-" + std::to_wstring(GetCurrentProcessId()))
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_key.Receive(),
                        nullptr);
    }
    ~ReaderKey()
    {
        m_key.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, kParent.c_str()); // only when no other test uses it
    }
    ReaderKey(const ReaderKey&) = delete;
    ReaderKey& operator=(const ReaderKey&) = delete;

    HKEY Get() const { return m_key.Get(); }
    const std::wstring& Path() const { return m_path; }
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD bytes) const
    {
        ASSERT_EQ(RegSetValueExW(m_key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS)
            << name;
    }

  private:
    std::wstring m_path;
    UniqueKey m_key;
};

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    GetEnvironmentVariableW(name, value, MAX_PATH);
    return value;
}
} // namespace

TEST(RegRead, StringValuesByTypeLengthAndExpansion)
{
    const ReaderKey key;
    ASSERT_TRUE(key.Get());
    const wchar_t multi[] = L"first\0second\0";
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    const DWORD number = 5;
    key.Set(L"sz", REG_SZ, L"text", sizeof L"text");
    key.Set(L"expand", REG_EXPAND_SZ, L"%WINDIR%\\x", sizeof L"%WINDIR%\\x");
    key.Set(L"multi", REG_MULTI_SZ, multi, sizeof multi);
    key.Set(L"unterminated", REG_SZ, unterminated, sizeof unterminated);
    key.Set(L"dword", REG_DWORD, &number, sizeof number);
    key.Set(nullptr, REG_SZ, L"default", sizeof L"default");

    struct Case
    {
        const wchar_t* name;
        size_t maxChars;
        bool expand;
        std::optional<std::wstring> text;
        DWORD type;
    };
    const std::wstring expanded = Variable(L"WINDIR") + L"\\x";
    const Case cases[] = {
        {L"sz", 4, false, L"text", REG_SZ},
        {L"sz", 3, false, std::nullopt, 0}, // one character too long
        {L"sz", kAnyValueLength, true, L"text", REG_SZ},
        {L"expand", 64, false, L"%WINDIR%\\x", REG_EXPAND_SZ},
        {L"expand", 64, true, expanded, REG_SZ},
        {L"multi", 64, false, L"first", REG_MULTI_SZ},
        {L"unterminated", 3, false, L"abc", REG_SZ},
        {L"dword", 64, false, std::nullopt, 0},
        {L"missing", 64, false, std::nullopt, 0},
        {nullptr, 64, false, L"default", REG_SZ},
    };
    for (const Case& c : cases)
    {
        const std::wstring label = c.name ? c.name : L"(default)";
        const auto value = ReadStringValue(key.Get(), c.name, c.maxChars, c.expand);
        ASSERT_EQ(value.has_value(), c.text.has_value()) << label << " max " << c.maxChars;
        if (value)
        {
            EXPECT_EQ(value->text, *c.text) << label;
            EXPECT_EQ(value->type, c.type) << label;
        }
    }
    EXPECT_FALSE(ReadStringValue(nullptr, L"sz", 64, false));

    // The same below a sub-key path, through an owned key.
    const UniqueKey parent = OpenRegKey(HKEY_CURRENT_USER, kParent, KEY_READ);
    const std::wstring own = key.Path().substr(kParent.size() + 1);
    const auto below = ReadStringValue(parent.Get(), own.c_str(), L"sz", KEY_READ, 64, false);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->text, L"text");
    EXPECT_FALSE(ReadStringValue(parent.Get(), L"NoSuchKey", L"sz", KEY_READ, 64, false));
    EXPECT_FALSE(OpenRegKey(HKEY_CURRENT_USER, kParent + L"\\NoSuchKey", KEY_READ));
}

TEST(RegRead, RawDataIsBoundedAndAlwaysEndsInATerminator)
{
    const ReaderKey key;
    ASSERT_TRUE(key.Get());
    const wchar_t unterminated[] = {L'x', L'y'};
    const BYTE binary[] = {1, 2, 3};
    key.Set(L"unterminated", REG_SZ, unterminated, sizeof unterminated);
    key.Set(L"binary", REG_BINARY, binary, sizeof binary);
    key.Set(L"empty", REG_SZ, nullptr, 0);
    key.Set(L"zero", REG_SZ, L"", sizeof L"");

    const auto text = ReadValueData(key.Get(), L"unterminated", 64);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text->data.data())), L"xy");

    const auto exact = ReadValueData(key.Get(), L"binary", sizeof binary);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::vector<BYTE>(exact->data.begin(), exact->data.begin() + exact->bytes),
              std::vector<BYTE>(binary, binary + sizeof binary));
    EXPECT_FALSE(ReadValueData(key.Get(), L"binary", sizeof binary - 1)) << "a longer value is refused, not cut";
    EXPECT_FALSE(ReadValueData(key.Get(), L"missing", MAXDWORD));
    EXPECT_FALSE(ReadValueData(nullptr, L"binary", MAXDWORD));

    EXPECT_TRUE(HasValue(key.Get(), L"binary"));
    EXPECT_FALSE(HasValue(key.Get(), L"missing"));
    EXPECT_TRUE(HasEmptyValue(key.Get(), L"empty"));
    EXPECT_TRUE(HasEmptyValue(key.Get(), L"zero"));
    EXPECT_FALSE(HasEmptyValue(key.Get(), L"unterminated"));
    EXPECT_FALSE(HasEmptyValue(key.Get(), L"missing"));

    const auto counts = QueryKeyCounts(key.Get());
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->values, 4u);
    EXPECT_EQ(counts->subKeys, 0u);
    EXPECT_FALSE(QueryKeyCounts(nullptr));

    // Longer than a short value's room: read whole with its terminator, or refused past the limit.
    const std::vector<BYTE> longer(4000, 7);
    key.Set(L"longer", REG_BINARY, longer.data(), static_cast<DWORD>(longer.size()));
    const auto whole = ReadValueData(key.Get(), L"longer", MAXDWORD);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, longer.size());
    EXPECT_EQ(std::vector<BYTE>(whole->data.begin(), whole->data.begin() + whole->bytes), longer);
    EXPECT_EQ(whole->data.size(), longer.size() + 2 * sizeof(wchar_t));
    EXPECT_EQ(whole->data.back(), 0);
    EXPECT_FALSE(ReadValueData(key.Get(), L"longer", static_cast<DWORD>(longer.size() - 1)));
    const auto unbounded = ReadValueData(key.Get(), L"unterminated", MAXDWORD);
    ASSERT_TRUE(unbounded);
    EXPECT_EQ(unbounded->data.size(), sizeof unterminated + 2 * sizeof(wchar_t))
        << "room as the size asked first gives";
}

TEST(Environment, ExpansionHasNoLengthLimitAndKeepsUnknownNames)
{
    // Longer than the fixed buffers the callers used to expand into.
    const std::wstring longValue(5000, L'v');
    ASSERT_TRUE(SetEnvironmentVariableW(L"ALTIVO_LONG_VALUE", longValue.c_str()));
    SetEnvironmentVariableW(L"ALTIVO_NOT_SET", nullptr);
    const struct
    {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"%WINDIR%\\notepad.exe", Variable(L"WINDIR") + L"\\notepad.exe"},
        {L"%ALTIVO_NOT_SET%\\a", L"%ALTIVO_NOT_SET%\\a"},
        {L"a%ALTIVO_LONG_VALUE%b", L"a" + longValue + L"b"},
        {L"no variable", L"no variable"},
        {L"100%", L"100%"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironment(c.text), c.expected) << c.text.substr(0, 40);
    SetEnvironmentVariableW(L"ALTIVO_LONG_VALUE", nullptr);
}
