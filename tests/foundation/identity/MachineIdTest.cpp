// The machine identifier: how a new one is made, and where it is kept, with
// both places in a registry sandbox and the system's sources replaced.
#include "foundation/identity/MachineId.h"
#include "platform/Handles.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr wchar_t kKey[] = L"CLSID\\{9AA4E164-7A41-4125-B08E-1277A158A13B}";

DWORD Tick()
{
    return 123456789;
}
LONGLONG Seconds()
{
    return 1700000000;
}
bool NamePc(std::wstring& name)
{
    name = L"PC";
    return true;
}

MachineIdSources FixedSources()
{
    MachineIdSources sources;
    sources.tickCount = Tick;
    sources.unixSeconds = Seconds;
    sources.computerName = NamePc;
    return sources;
}

class MachineIdPlacesSandbox
{
  public:
    MachineIdPlacesSandbox()
    {
        m_places.first = {HKEY_CURRENT_USER, (m_registry.Below(L"Classes\\") + kKey).c_str()};
        m_places.second = {HKEY_CURRENT_USER, (m_registry.Below(L"User\\") + kKey).c_str()};
    }
    MachineIdPlaces& Places() { return m_places; }

    // The raw value of a place in the 32-bit view: its bytes, empty when absent.
    static std::string Stored(const MachineIdPlace& place)
    {
        HKEY raw = nullptr;
        if (RegOpenKeyExW(place.root, place.key.GetString(), 0, KEY_READ | KEY_WOW64_32KEY, &raw) != ERROR_SUCCESS)
            return {};
        const UniqueKey key(raw);
        std::string bytes(256, '\0');
        DWORD size = static_cast<DWORD>(bytes.size());
        if (RegQueryValueExW(key.Get(), L"ID", nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
            ERROR_SUCCESS)
            return {};
        bytes.resize(size);
        return bytes;
    }
    static void Store(const MachineIdPlace& place, DWORD type, const std::string& bytes)
    {
        HKEY raw = nullptr;
        ASSERT_EQ(RegCreateKeyExW(place.root, place.key.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                  nullptr, &raw, nullptr),
                  ERROR_SUCCESS);
        const UniqueKey key(raw);
        // A zero character right after a string makes the registry store it too.
        const std::string padded = bytes + std::string("#\0#\0", 4);
        ASSERT_EQ(RegSetValueExW(key.Get(), L"ID", 0, type, reinterpret_cast<const BYTE*>(padded.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ASSERT_EQ(Stored(place), bytes);
    }

  private:
    TestSupport::RegistrySandbox m_registry{HKEY_CURRENT_USER, KEY_WOW64_32KEY};
    MachineIdPlaces m_places;
};

std::string WideBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}
} // namespace

TEST(MachineId, NewIdentifiersFillThirtyTwoCharacters)
{
    const struct
    {
        DWORD tick;
        LONGLONG seconds;
        const wchar_t* name;
        const wchar_t* id;
    } cases[] = {
        // 9 + 10 digits leave 13 characters: 80, 67, 80, 67, 80, 67 and the first digit of 80.
        {123456789, 1700000000, L"PC", L"12345678917000000008067806780678"},
        {123456789, 1700000000, L"A", L"12345678917000000006565656565656"},
        {12345678, 1700000000, L"A", L"12345678170000000065656565656565"},
        // Past about 24.8 days of uptime the tick count reads negative.
        {0x80000000u, 1700000000, L"A", L"-2147483648170000000065656565656"},
        // An unreadable name: the codes of "0f1e2d3c4b5a6978" in turn.
        {123456789, 1700000000, L"", L"12345678917000000004810249101501"},
    };
    for (const auto& c : cases)
    {
        const CString id = MakeMachineId(c.tick, c.seconds, c.name);
        EXPECT_EQ(id.GetLength(), kMachineIdChars) << c.name;
        EXPECT_EQ(std::wstring(id.GetString()), c.id) << c.name;
    }
}

TEST(MachineId, OnlyAStoredValueOfExactlySixtyFourBytesIsKept)
{
    const std::wstring stored = L"abcdefghijklmnopqrstuvwxyz012345";
    const struct
    {
        DWORD type;
        std::string bytes;
        bool kept;
    } cases[] = {
        {REG_SZ, WideBytes(stored), true},
        // Any type: only the length counts.
        {REG_BINARY, WideBytes(stored), true},
        {REG_SZ, WideBytes(stored.substr(0, 31)), false},
        {REG_SZ, WideBytes(stored + L"6"), false},
    };
    for (const auto& c : cases)
    {
        MachineIdPlacesSandbox sandbox;
        MachineIdPlacesSandbox::Store(sandbox.Places().first, c.type, c.bytes);
        const CString id = ResolveMachineId(sandbox.Places(), FixedSources());
        const std::wstring expected = c.kept ? stored : L"12345678917000000008067806780678";
        EXPECT_EQ(std::wstring(id.GetString()), expected) << c.bytes.size();
        // A replaced value is written back as 64 bytes without terminating zero.
        EXPECT_EQ(MachineIdPlacesSandbox::Stored(sandbox.Places().first), c.kept ? c.bytes : WideBytes(expected));
        EXPECT_TRUE(MachineIdPlacesSandbox::Stored(sandbox.Places().second).empty());
    }
}

TEST(MachineId, TheUserPlaceTakesOverWhenTheFirstCannotBeWritten)
{
    MachineIdPlacesSandbox sandbox;
    // A handle that names no key: neither opened nor created.
    sandbox.Places().first.root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    const CString made = ResolveMachineId(sandbox.Places(), FixedSources());
    EXPECT_EQ(MachineIdPlacesSandbox::Stored(sandbox.Places().second), WideBytes(made.GetString()));

    // The next call finds it there, whatever the sources would make now.
    MachineIdSources later = FixedSources();
    later.tickCount = [] { return DWORD{42}; };
    EXPECT_EQ(ResolveMachineId(sandbox.Places(), later), made);

    // Neither place writable: a new identifier all the same, kept nowhere.
    sandbox.Places().second.root = sandbox.Places().first.root;
    EXPECT_EQ(std::wstring(ResolveMachineId(sandbox.Places(), later).GetString()).substr(0, 2), L"42");
}
