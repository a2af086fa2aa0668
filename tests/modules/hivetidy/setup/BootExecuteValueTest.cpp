// The BootExecute value of a sandbox key standing in for the Session Manager.
#include "modules/hivetidy/setup/BootExecuteValue.h"

#include "modules/hivetidy/setup/BootSetupRules.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace hivetidy;

namespace
{
// Exercises ArmBootExecute and RestoreBootExecute on a real registry value below a sandbox key.
// The tests store raw data through SessionManager::Set, call the function, and compare what Raw
// reads back, terminators included. Arming passes the old list to a callback before it writes, and
// the callback's answer decides whether it goes on. Each refusal has its own error code and must
// leave the stored data unchanged.
std::wstring Multi(std::initializer_list<std::wstring> strings)
{
    return JoinMultiString(strings);
}

// The sandbox has to be declared before the key, because members are initialized in that order and
// the key's path comes from sandbox.Below.
struct SessionManager
{
    TestSupport::RegistrySandbox sandbox{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
    BootExecuteKey key{HKEY_CURRENT_USER, sandbox.Below(L"Session Manager")};

    // The characters are stored exactly as given, with no terminator added, so that empty and
    // malformed data can be set up too. The size is in bytes, two for each character.
    bool Set(DWORD type, const std::wstring& characters) const
    {
        return sandbox.SetValue(L"Session Manager", L"BootExecute", type, characters.data(),
                                static_cast<DWORD>(characters.size() * sizeof(wchar_t)));
    }
    // Reads past the code under test and keeps the terminators in the result. A key that cannot be
    // opened and a value that cannot be read give different marker texts, so neither passes for an
    // empty value.
    std::wstring Raw(const wchar_t* name = L"BootExecute", DWORD* type = nullptr) const
    {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
            ERROR_SUCCESS)
            return L"(no key)";
        // 8192 characters leave room for the longest list stored here, 4102 characters; a smaller
        // buffer would turn that case into "(missing)".
        std::wstring buffer(8192, L'\0');
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        DWORD found = 0;
        const LSTATUS status =
            RegQueryValueExW(opened, name, nullptr, &found, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        RegCloseKey(opened);
        if (status != ERROR_SUCCESS)
            return L"(missing)";
        if (type)
            *type = found;
        buffer.resize(bytes / sizeof(wchar_t));
        return buffer;
    }
};
} // namespace

TEST(BootExecuteValue, ArmingKeepsThePreviousListFirstAndTouchesNothingElse)
{
    SessionManager manager;
    const std::wstring before = Multi({L"autocheck autochk *", L"Bootcompact.exe Bootcompact old.cfg"});
    ASSERT_TRUE(manager.Set(REG_MULTI_SZ, before));
    ASSERT_TRUE(manager.sandbox.SetString(L"Session Manager", L"SetupExecute", Multi({L"decoy"}), REG_MULTI_SZ));
    const std::wstring decoy = manager.Raw(L"SetupExecute");

    const std::wstring entry = BootExecuteEntry(L"2026-12-15 17-45-00");
    std::wstring kept;
    // The callback gets the whole old list, with the older Bootcompact entry still in it. Arming
    // then drops that entry and adds the new one at the end, so only the kept copy can bring the
    // first state back.
    ASSERT_EQ(ArmBootExecute(manager.key, entry,
                             [&](const std::wstring& previous) {
                                 kept = previous;
                                 // Nothing is written before the old list is safe.
                                 EXPECT_EQ(manager.Raw(), before);
                                 return true;
                             }),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(kept, before);
    DWORD type = 0;
    EXPECT_EQ(manager.Raw(L"BootExecute", &type), Multi({L"autocheck autochk *", entry}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(manager.Raw(L"SetupExecute"), decoy);

    ASSERT_EQ(RestoreBootExecute(manager.key, kept), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(manager.Raw(), before);
}

TEST(BootExecuteValue, AValueItCannotUseIsLeftAsItWas)
{
    const std::wstring older = L"Bootcompact.exe Bootcompact old.cfg";
    struct Case
    {
        const char* what;
        DWORD type;
        std::wstring stored;
        DWORD error;
    };
    // The 4093-character string has 4095 characters with its two terminators, 8190 bytes, so it
    // can still be read and fails only when the entry is to be added. The last one has 4102
    // characters, 8204 bytes, and already fails at reading.
    const Case cases[] = {
        {"two older entries", REG_MULTI_SZ, Multi({older, L"autocheck autochk *", older}), ERROR_ALREADY_EXISTS},
        {"a list of 4096 characters", REG_MULTI_SZ, Multi({std::wstring(4093, L'x')}), ERROR_BUFFER_OVERFLOW},
        {"empty list", REG_MULTI_SZ, std::wstring(2, L'\0'), ERROR_INVALID_DATA},
        {"no data", REG_MULTI_SZ, std::wstring(), ERROR_INVALID_DATA},
        {"wrong type", REG_SZ, std::wstring(L"autocheck autochk *\0", 20), ERROR_INVALID_DATA},
        {"above 8192 bytes", REG_MULTI_SZ, Multi({std::wstring(4100, L'y')}), ERROR_MORE_DATA},
    };
    for (const Case& c : cases)
    {
        SessionManager manager;
        ASSERT_TRUE(manager.Set(c.type, c.stored)) << c.what;
        // The callback must not be called for a list that is refused anyway, or a caller would
        // keep a copy for a change that never comes.
        bool asked = false;
        EXPECT_EQ(ArmBootExecute(manager.key, L"Bootcompact.exe Bootcompact new.cfg",
                                 [&](const std::wstring&) { return asked = true; }),
                  c.error)
            << c.what;
        EXPECT_FALSE(asked) << c.what;
        EXPECT_EQ(manager.Raw(), c.stored) << c.what;
    }

    SessionManager missing;
    // The key exists but the value does not; arming reports that and does not create a list of its
    // own.
    ASSERT_TRUE(missing.sandbox.CreateKey(L"Session Manager"));
    EXPECT_EQ(ArmBootExecute(missing.key, L"entry", nullptr), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing.Raw(), L"(missing)");

    SessionManager refused;
    const std::wstring before = Multi({L"autocheck autochk *"});
    ASSERT_TRUE(refused.Set(REG_MULTI_SZ, before));
    // A callback that returns false means the old list could not be kept, so arming stops with
    // ERROR_CANCELLED before it writes.
    EXPECT_EQ(ArmBootExecute(refused.key, L"entry", [](const std::wstring&) { return false; }),
              static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(refused.Raw(), before);
}
