/*
 * Exercises the lookup, creation and storage of the computer identifier without touching the
 * machine's real places. Each storage case builds an IdentitySandbox, prepares or disables places
 * through it, calls ResolveComputerId, and then reads the registry keys and the file back directly
 * to see where the identifier ended up. The remaining tests need no sandbox: they check how an
 * adapter address is chosen, what form the machine's own texts take, and how three texts become
 * one digest.
 */
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/Md5.h"
#include "foundation/registry/RegistryValues.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace
{
// The three identifier places in sandbox keys and a sandbox file, all removed again.
class IdentitySandbox
{
  public:
    // m_key is built from m_registry, which works because m_registry is declared, and so
    // constructed, before it.
    IdentitySandbox() : m_key(m_registry.Path())
    {
        m_places.classesRoot = HKEY_CURRENT_USER;
        m_places.classesKey = (m_key + L"\\Classes\\CLSID\\{9F24FAD3-A1D0-4cb9-A4D4-1904EBE96E66}").c_str();
        m_places.file = m_folder.Path(L"corvanti\\ComputerID.dat").c_str();
        m_places.userRoot = HKEY_CURRENT_USER;
        m_places.userKey = (m_key + L"\\User\\CLSID\\{9F24FAD3-A1D0-4cb9-A4D4-1904EBE96E66}").c_str();
    }
    IdentitySandbox(const IdentitySandbox&) = delete;
    IdentitySandbox& operator=(const IdentitySandbox&) = delete;

    // The reference is mutable so that a test can disable a place before it resolves.
    ComputerIdPlaces& Places() { return m_places; }

    // A null root, as set by a test that disables the classes place, reads as empty, and so does a
    // key that can't be opened.
    static std::wstring ReadKey(HKEY root, const CString& path, REGSAM view)
    {
        HKEY raw = nullptr;
        if (!root || RegOpenKeyExW(root, path.GetString(), 0, KEY_READ | view, &raw) != ERROR_SUCCESS)
            return {};
        const UniqueKey key(raw);
        return RegReadStringValue(key.Get(), L"ID").GetString();
    }
    // The view must match the one the classes place is written in, or the key would look absent;
    // the user place is read without a view flag.
    std::wstring Classes() const { return ReadKey(m_places.classesRoot, m_places.classesKey, KEY_WOW64_32KEY); }
    std::wstring User() const { return ReadKey(m_places.userRoot, m_places.userKey, 0); }
    std::wstring File() const
    {
        // The empty default makes a missing file, section or entry read as an empty text.
        wchar_t value[256] = {};
        GetPrivateProfileStringW(L"ID", L"CID", L"", value, 256, m_places.file.GetString());
        return value;
    }
    void WriteFile(const wchar_t* id)
    {
        // WritePrivateProfileStringW creates a missing file but not a missing folder, so the
        // folder has to come first.
        CreateDirectoryW(m_folder.Path(L"corvanti").c_str(), nullptr);
        WritePrivateProfileStringW(L"ID", L"CID", id, m_places.file.GetString());
    }
    void WriteUser(const wchar_t* id)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
        // function returning void.
        ASSERT_EQ(RegWriteStringValue(m_places.userRoot, m_places.userKey, L"ID", id, false), 0);
    }

  private:
    TestSupport::SandboxFolder m_folder;
    // Both views are removed: the classes place is written in the 32-bit one.
    TestSupport::RegistrySandbox m_registry;
    // Must stay below m_registry, whose path initialises it.
    std::wstring m_key;
    ComputerIdPlaces m_places;
};

// Accepts exactly 32 hexadecimal digits in lower case; the empty text fails on its length and
// "AB..." on its first letter.
bool IsDigest(const CString& text)
{
    if (text.GetLength() != 32)
        return false;
    for (const wchar_t* c = text.GetString(); *c; ++c)
        if (!((*c >= L'0' && *c <= L'9') || (*c >= L'a' && *c <= L'f')))
            return false;
    return true;
}

constexpr wchar_t kStoredId[] = L"0123456789abcdef0123456789abcdef";

TEST(ComputerIdentity, AnIdentifierBelowTheClassesRootIsCopiedUpAndThenReadFromThere)
{
    for (const bool inFile : {true, false})
    {
        // A fresh sandbox for each pass, so the copy made in the first can't answer the lookup of
        // the second.
        IdentitySandbox sandbox;
        if (inFile)
            sandbox.WriteFile(kStoredId);
        else
            sandbox.WriteUser(kStoredId);

        ComputerIdSource source = ComputerIdSource::None;
        EXPECT_EQ(ResolveComputerId(sandbox.Places(), &source), CString(kStoredId));
        EXPECT_EQ(source, inFile ? ComputerIdSource::File : ComputerIdSource::CurrentUser);
        EXPECT_EQ(sandbox.Classes(), kStoredId);

        // The same call now reports ClassesRoot, which shows that the copy made by the first call
        // is found ahead of the place filled by the test.
        EXPECT_EQ(ResolveComputerId(sandbox.Places(), &source), CString(kStoredId));
        EXPECT_EQ(source, ComputerIdSource::ClassesRoot);
    }
}

TEST(ComputerIdentity, ANewIdentifierGoesToTheFirstPlaceThatTakesIt)
{
    struct Case
    {
        bool classesWritable;
        bool fileWritable;
        const char* expectedPlace;
    };
    // Each row rules out one more place from the front: with the classes root refused the file
    // takes the identifier, and with both refused the user key does.
    const Case cases[] = {
        {true, true, "classes"},
        {false, true, "file"},
        {false, false, "user"},
    };
    for (const Case& test : cases)
    {
        IdentitySandbox sandbox;
        if (!test.classesWritable)
            sandbox.Places().classesRoot = nullptr; // no key can be made there
        if (!test.fileWritable)
            sandbox.Places().file = CString();

        ComputerIdSource source = ComputerIdSource::None;
        const CString id = ResolveComputerId(sandbox.Places(), &source);
        EXPECT_EQ(source, ComputerIdSource::New) << test.expectedPlace;
        EXPECT_TRUE(IsDigest(id)) << id.GetString();
        // As a std::string the name is compared by its characters; comparing the const char
        // pointers would compare addresses.
        const std::string place = test.expectedPlace;
        // The three checks together show that a new identifier is stored in one place only and the
        // other two stay empty.
        EXPECT_EQ(sandbox.Classes(), place == "classes" ? id.GetString() : L"") << place;
        EXPECT_EQ(sandbox.File(), place == "file" ? id.GetString() : L"") << place;
        EXPECT_EQ(sandbox.User(), place == "user" ? id.GetString() : L"") << place;

        // Found again in the place it was stored.
        EXPECT_EQ(ResolveComputerId(sandbox.Places(), &source), id) << place;
    }
}

TEST(ComputerIdentity, TheAdapterTextComesFromTheFirstEthernetAdapterWithAGatewayAndARealAddress)
{
    auto adapter = [](UINT type, const wchar_t* gateway, std::initializer_list<BYTE> bytes) {
        AdapterCandidate candidate;
        candidate.type = type;
        candidate.gateway = gateway;
        int i = 0;
        for (BYTE b : bytes)
            candidate.address[i++] = b;
        return candidate;
    };
    constexpr UINT kEthernet = 6;
    constexpr UINT kWireless = 71;
    struct Case
    {
        std::vector<AdapterCandidate> adapters;
        const wchar_t* expected;
    };
    // The rows with last byte 32 and 33 mark the border for an otherwise zero address: 32 is
    // refused, 33 gives 21 in hexadecimal. The wireless and gateway-less rows use an address above
    // that border, so only the type or the empty gateway rules them out. In the last row the zero
    // address is skipped and FE wins over AA by list order.
    const Case cases[] = {
        {{}, L"SOMEWHERE"},
        {{adapter(kEthernet, L"10.0.0.1", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})}, L"00:1A:2B:3C:4D:5E"},
        {{adapter(kEthernet, L"10.0.0.1", {0, 0, 0, 0, 0, 0})}, L"SOMEWHERE"},
        {{adapter(kEthernet, L"10.0.0.1", {0, 0, 0, 0, 0, 32})}, L"SOMEWHERE"},
        {{adapter(kEthernet, L"10.0.0.1", {0, 0, 0, 0, 0, 33})}, L"00:00:00:00:00:21"},
        {{adapter(kWireless, L"10.0.0.1", {1, 2, 3, 4, 5, 60})}, L"SOMEWHERE"},
        {{adapter(kEthernet, L"", {1, 2, 3, 4, 5, 60})}, L"SOMEWHERE"},
        {{adapter(kEthernet, L"10.0.0.1", {0, 0, 0, 0, 0, 0}), adapter(kEthernet, L"10.0.0.1", {0xfe, 1, 2, 3, 4, 5}),
          adapter(kEthernet, L"10.0.0.1", {0xaa, 1, 2, 3, 4, 5})},
         L"FE:01:02:03:04:05"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SelectAdapterAddressText(test.adapters), CString(test.expected)) << test.expected;
}

TEST(ComputerIdentity, TheMachineSourcesGiveTextsOfTheirForm)
{
    // The values differ from machine to machine, so only length and digits are checked: 16
    // hexadecimal digits with upper-case letters.
    const CString processor = GetProcessorSignatureText();
    ASSERT_EQ(processor.GetLength(), 16);
    for (const wchar_t* c = processor.GetString(); *c; ++c)
        EXPECT_TRUE(iswxdigit(*c) && !iswlower(*c)) << processor.GetString();

    // Whatever Wine reports of the host's adapters, the text has one of its two forms.
    const CString adapter = SelectAdapterAddressText(ReadAdapterCandidates());
    // 17 characters are six pairs of digits and five colons.
    EXPECT_TRUE(adapter == CString(L"SOMEWHERE") || adapter.GetLength() == 17) << adapter.GetString();

    // The three texts are joined in this order with no separator before they are digested.
    EXPECT_EQ(MakeComputerId(L"SOMEWHERE", L"SOMEBODY", L"0_0"), GetTextMD5(L"SOMEWHERESOMEBODY0_0"));
}
} // namespace
