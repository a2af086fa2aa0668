/*
 * Checks reading and changing privilege attributes by name, with narrow and wide names, on the
 * process token and on the token of an impersonating thread. The tests share the process token and
 * mostly work on SeBackupPrivilege, so each one sets or saves the state it starts from. A test
 * that gives the thread a token has to revert it, because the following tests run on the same
 * thread.
 */
#include "foundation/system/TokenPrivileges.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr wchar_t kBackup[] = L"SeBackupPrivilege";

// Reverts the thread to its own token at every exit of a test.
struct Impersonation
{
    // Remembers whether impersonation began, so that the destructor reverts only what this object
    // started.
    bool active = ImpersonateSelf(SecurityImpersonation) != FALSE;
    ~Impersonation()
    {
        if (active)
            RevertToSelf();
    }
};

// The attributes of the process token itself, whatever the thread does.
// (0 also for a privilege it does not list.)
DWORD ProcessAttributes(const wchar_t* name)
{
    LUID luid{};
    HANDLE token = nullptr;
    if (!LookupPrivilege(name, luid) || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    DWORD size = 0;
    // The first call passes no buffer and fails on purpose; it only reports the size needed.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    // Elements of 8 bytes keep the list aligned for TOKEN_PRIVILEGES. The extra one covers the
    // remainder: 100 bytes give 100 / 8 + 1 = 13 elements, or 104 bytes.
    std::vector<unsigned long long> buffer(size / 8 + 1);
    DWORD attributes = 0;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
    {
        const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < list->PrivilegeCount; ++i)
            if (list->Privileges[i].Luid.LowPart == luid.LowPart && list->Privileges[i].Luid.HighPart == luid.HighPart)
                attributes = list->Privileges[i].Attributes;
    }
    CloseHandle(token);
    return attributes;
}
} // namespace

TEST(TokenPrivileges, ReadsAndChangesTheProcessToken)
{
    LUID narrow{}, wide{};
    ASSERT_TRUE(LookupPrivilege("SeBackupPrivilege", narrow));
    ASSERT_TRUE(LookupPrivilege(kBackup, wide));
    EXPECT_EQ(narrow.LowPart, wide.LowPart);

    // Kept so that the last line can put the process token back for the tests that follow.
    const DWORD before = GetPrivilegeAttributes(kBackup);
    ASSERT_TRUE(SetPrivilegeAttributes("SeBackupPrivilege", SE_PRIVILEGE_ENABLED));
    EXPECT_TRUE(GetPrivilegeAttributes(kBackup) & SE_PRIVILEGE_ENABLED);
    ASSERT_TRUE(SetProcessPrivilegeAttributes(kBackup, 0));
    EXPECT_FALSE(GetPrivilegeAttributes("SeBackupPrivilege") & SE_PRIVILEGE_ENABLED);
    EXPECT_EQ(GetProcessPrivilegeError(), static_cast<DWORD>(ERROR_SUCCESS));
    (void)SetPrivilegeAttributes(kBackup, before);
}

TEST(TokenPrivileges, UnknownNamesAndPrivilegesNotHeld)
{
    EXPECT_EQ(GetPrivilegeAttributes(L"SeNoSuchPrivilege"), 0u);
    EXPECT_FALSE(SetPrivilegeAttributes(L"SeNoSuchPrivilege", SE_PRIVILEGE_ENABLED));
    EXPECT_FALSE(SetProcessPrivilegeAttributes("SeNoSuchPrivilege", SE_PRIVILEGE_ENABLED));

    // A privilege the token does not list reads 0; setting it adjusts the
    // unchanged list. The thread acts with a copy of the process token
    // without SeBackupPrivilege.
    LUID backup{};
    ASSERT_TRUE(LookupPrivilege(kBackup, backup));
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &process));
    LUID_AND_ATTRIBUTES removed{backup, 0};
    HANDLE restricted = nullptr;
    // Names one privilege to delete, which removes it from the new token's list instead of merely
    // disabling it.
    const BOOL made = CreateRestrictedToken(process, 0, 0, nullptr, 1, &removed, 0, nullptr, &restricted);
    // Closed before the result is asserted, so a failure does not leak the handle.
    CloseHandle(process);
    ASSERT_TRUE(made);
    HANDLE impersonation = nullptr;
    // A thread accepts only an impersonation token, and the restricted copy of a process token is
    // a primary one.
    ASSERT_TRUE(DuplicateToken(restricted, SecurityImpersonation, &impersonation));
    CloseHandle(restricted);
    ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
    // Read beforehand to show that the call below leaves the other privileges alone. From here to
    // RevertToSelf only EXPECT is used, since a failing ASSERT would skip the revert.
    const DWORD restore = GetPrivilegeAttributes(L"SeRestorePrivilege");
    EXPECT_EQ(GetPrivilegeAttributes(kBackup), 0u);
    EXPECT_TRUE(SetPrivilegeAttributes(kBackup, SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetPrivilegeAttributes(kBackup), 0u);
    EXPECT_EQ(GetPrivilegeAttributes(L"SeRestorePrivilege"), restore);
    RevertToSelf();
    CloseHandle(impersonation);
}

TEST(TokenPrivileges, AnImpersonatingThreadChangesItsOwnToken)
{
    // Switched off before the thread copies the token, so both start disabled and enabling one of
    // them shows which was changed.
    ASSERT_TRUE(SetProcessPrivilegeAttributes(kBackup, 0));
    Impersonation impersonation;
    ASSERT_TRUE(impersonation.active);
    ASSERT_TRUE(SetPrivilegeAttributes(kBackup, SE_PRIVILEGE_ENABLED));
    EXPECT_TRUE(GetPrivilegeAttributes(kBackup) & SE_PRIVILEGE_ENABLED);
    EXPECT_FALSE(ProcessAttributes(kBackup) & SE_PRIVILEGE_ENABLED) << "the process token stays as it was";
}

TEST(TokenPrivileges, LuidsSortByHighThenLowPart)
{
    std::map<LUID, int, LuidLess> order;
    // Inserted in reverse order. The low part comes first in the braces, so {5, 1} has the high
    // part 1 and sorts behind {9, 0} despite its smaller low part.
    order[LUID{5, 1}] = 3;
    order[LUID{9, 0}] = 2;
    order[LUID{2, 0}] = 1;
    std::vector<int> seen;
    for (const auto& entry : order)
        seen.push_back(entry.second);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
