// CRegistry's lists, raw data and counts against Wine's registry, inside a
// sandbox key that each test creates and removes.
#include "foundation/registry/Registry.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Texts = std::vector<KvString>;

KvString K(const std::wstring& text)
{
    return KvString(text.c_str());
}

std::vector<std::wstring> Plain(const Texts& texts)
{
    std::vector<std::wstring> plain;
    for (const KvString& text : texts)
        plain.emplace_back(text.GetString());
    return plain;
}

// A CRegistry on the sandbox key (or a key below it).
struct Selected
{
    explicit Selected(const TestSupport::RegistrySandbox& sandbox, const std::wstring& relative = std::wstring())
    {
        EXPECT_TRUE(registry.SetKey(K(sandbox.Below(relative)), false));
    }
    CRegistry registry;
};

std::vector<BYTE> RawData(const TestSupport::RegistrySandbox& sandbox, const wchar_t* name, DWORD& type)
{
    DWORD size = 0;
    type = 0;
    if (RegGetValueW(sandbox.Root(), sandbox.Path().c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return {};
    std::vector<BYTE> data(size);
    RegGetValueW(sandbox.Root(), sandbox.Path().c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
    data.resize(size);
    return data;
}
} // namespace

TEST(RegistryLists, MultiStringKeepsOnlyTheNonEmptyTexts)
{
    TestSupport::RegistrySandbox sandbox;
    Selected s(sandbox);
    ASSERT_TRUE(s.registry.WriteMultiString(L"List", {K(L""), K(L"a"), K(L""), K(L"bc")}));

    DWORD type = 0;
    const std::vector<BYTE> raw = RawData(sandbox, L"List", type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    const wchar_t expected[] = {L'a', 0, L'b', L'c', 0, 0};
    ASSERT_EQ(raw.size(), 12u);
    EXPECT_EQ(memcmp(raw.data(), expected, sizeof expected), 0);
    EXPECT_EQ(Plain(s.registry.ReadMultiString(L"List")), (std::vector<std::wstring>{L"a", L"bc"}));

    // Nothing to write: nothing written, not even an empty list.
    EXPECT_FALSE(s.registry.WriteMultiString(L"Empty", {K(L""), K(L"")}));
    EXPECT_FALSE(s.registry.WriteMultiString(L"Empty", {}));
    EXPECT_FALSE(s.registry.ValueExists(L"Empty"));
}

TEST(RegistryLists, MultiStringOfAnotherTypeOrMissingIsEmpty)
{
    TestSupport::RegistrySandbox sandbox;
    sandbox.SetString(L"", L"Single", L"a");
    // Stored by another writer without its final terminator.
    const wchar_t unterminated[] = {L'x', 0, L'y', L'z'};
    sandbox.SetValue(L"", L"Unterminated", REG_MULTI_SZ, unterminated, sizeof unterminated);
    Selected s(sandbox);
    EXPECT_TRUE(s.registry.ReadMultiString(L"Single").empty());
    EXPECT_TRUE(s.registry.ReadMultiString(L"Missing").empty());
    EXPECT_EQ(Plain(s.registry.ReadMultiString(L"Unterminated")), (std::vector<std::wstring>{L"x", L"yz"}));

    CRegistry missingKey;
    ASSERT_TRUE(missingKey.SetKey(K(sandbox.Path()), false));
    ASSERT_EQ(RegDeleteTreeW(sandbox.Root(), sandbox.Path().c_str()), ERROR_SUCCESS);
    EXPECT_TRUE(missingKey.ReadMultiString(L"Single").empty());
}

TEST(RegistryLists, CountsAndSizesAnswerMinusOneForWhatIsMissing)
{
    TestSupport::RegistrySandbox sandbox;
    ASSERT_TRUE(sandbox.CreateKey(L"Full\\One"));
    ASSERT_TRUE(sandbox.CreateKey(L"Full\\Two"));
    ASSERT_TRUE(sandbox.CreateKey(L"Bare"));
    const INT64 eight = 8;
    sandbox.SetValue(L"Full", L"Eight", REG_BINARY, &eight, sizeof eight);
    sandbox.SetValue(L"Full", L"Nothing", REG_BINARY, nullptr, 0);

    struct Case
    {
        const wchar_t* key;
        LONG subKeys;
        LONG values;
        LONG eightSize;
        bool eightExists;
    };
    const Case cases[] = {
        {L"Full", 2, 2, 8, true},
        {L"Bare", 0, 0, -1, false},
        {L"Gone", -1, -1, -1, false},
    };
    ASSERT_TRUE(sandbox.CreateKey(L"Gone"));
    std::vector<std::unique_ptr<Selected>> selected;
    for (const Case& c : cases)
        selected.push_back(std::make_unique<Selected>(sandbox, c.key));
    // Selected while it existed, gone when asked.
    ASSERT_EQ(RegDeleteKeyW(sandbox.Root(), sandbox.Below(L"Gone").c_str()), ERROR_SUCCESS);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key);
        CRegistry& registry = selected[i]->registry;
        EXPECT_EQ(registry.GetSubKeyCount(), c.subKeys);
        EXPECT_EQ(registry.GetValueCount(), c.values);
        EXPECT_EQ(registry.GetValueSize(L"Eight"), c.eightSize);
        EXPECT_EQ(registry.ValueExists(L"Eight"), c.eightExists);
    }
    Selected full(sandbox, L"Full");
    EXPECT_EQ(full.registry.GetValueSize(L"Nothing"), 0) << "an empty value is there";
    EXPECT_TRUE(full.registry.ValueExists(L"Nothing"));
}

TEST(RegistryLists, ReadBinaryTellsTheSizeAndCopiesWhatFits)
{
    TestSupport::RegistrySandbox sandbox;
    Selected s(sandbox);
    const BYTE bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(s.registry.WriteBinary(L"Bytes", bytes, sizeof bytes));
    DWORD type = 0;
    EXPECT_EQ(RawData(sandbox, L"Bytes", type).size(), sizeof bytes);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    EXPECT_EQ(s.registry.ReadBinary(L"Bytes", nullptr, 0), 5u) << "the size to allocate";
    BYTE small[2] = {};
    EXPECT_EQ(s.registry.ReadBinary(L"Bytes", small, sizeof small), 5u) << "the size needed";
    BYTE large[16] = {};
    EXPECT_EQ(s.registry.ReadBinary(L"Bytes", large, sizeof large), 5u);
    EXPECT_EQ(memcmp(large, bytes, sizeof bytes), 0);
    EXPECT_EQ(s.registry.ReadBinary(L"Missing", large, sizeof large), 0u);

    CRegistry noKey;
    EXPECT_EQ(noKey.ReadBinary(L"Bytes", large, sizeof large), 0u);
    EXPECT_FALSE(noKey.WriteBinary(L"Bytes", bytes, sizeof bytes)) << "nothing is written at the root";
}

TEST(RegistryLists, EnumerationsListNamesAndTellANormalEnd)
{
    TestSupport::RegistrySandbox sandbox;
    ASSERT_TRUE(sandbox.CreateKey(L"Full\\Alpha"));
    ASSERT_TRUE(sandbox.CreateKey(L"Full\\Beta"));
    sandbox.SetString(L"Full", L"First", L"1");
    sandbox.SetString(L"Full", L"Second", L"2");
    ASSERT_TRUE(sandbox.CreateKey(L"Bare"));

    std::vector<KvString> names{K(L"left over")};
    Selected full(sandbox, L"Full");
    EXPECT_TRUE(full.registry.EnumSubKeys(names));
    EXPECT_EQ(Plain(names), (std::vector<std::wstring>{L"Alpha", L"Beta"}));
    EXPECT_EQ(full.registry.GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(full.registry.EnumValues(names));
    EXPECT_EQ(Plain(names), (std::vector<std::wstring>{L"First", L"Second"}));

    Selected bare(sandbox, L"Bare");
    names = {K(L"left over")};
    EXPECT_TRUE(bare.registry.EnumValues(names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(bare.registry.EnumSubKeys(names));
    EXPECT_TRUE(names.empty());

    ASSERT_EQ(RegDeleteKeyW(sandbox.Root(), sandbox.Below(L"Bare").c_str()), ERROR_SUCCESS);
    names = {K(L"left over")};
    EXPECT_FALSE(bare.registry.EnumSubKeys(names)) << "the key is gone";
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(bare.registry.GetLastError(), ERROR_FILE_NOT_FOUND);

    CRegistry noKey;
    EXPECT_FALSE(noKey.EnumValues(names));
}

TEST(RegistryLists, CreateKeySelectsAndResetForgets)
{
    TestSupport::RegistrySandbox sandbox;
    CRegistry registry;
    ASSERT_TRUE(registry.CreateKey(K(sandbox.Below(L"One\\Two\\Three"))));
    EXPECT_TRUE(sandbox.KeyExists(L"One\\Two\\Three"));
    EXPECT_EQ(std::wstring(registry.GetKeyPath().GetString()), sandbox.Below(L"One\\Two\\Three"));
    ASSERT_TRUE(registry.WriteDword(L"Made", 3));
    EXPECT_FALSE(registry.CreateKey(K(L""))) << "never the root itself";
    EXPECT_EQ(std::wstring(registry.GetKeyPath().GetString()), sandbox.Below(L"One\\Two\\Three"));

    ASSERT_TRUE(registry.SetRootKey(HKEY_LOCAL_MACHINE));
    registry.Reset();
    EXPECT_FALSE(registry.HasKey());
    EXPECT_EQ(registry.ReadDword(L"Made", 0), 0u);
    // The root is the user's hive again: selecting the path finds the value.
    ASSERT_TRUE(registry.SetKey(K(sandbox.Below(L"One\\Two\\Three")), false));
    EXPECT_EQ(registry.ReadDword(L"Made", 0), 3u);
}
