// The administration page of a program: only an https host that install.cfg
// names, and never one with a user part.
#include "modules/common/software/AdminPage.h"

#include <gtest/gtest.h>

using namespace software;

TEST(AdminPageTest, TheAdministrationPageNeedsAnHttpsHostOfInstallCfg)
{
    EXPECT_EQ(AdminEditUrl(L"https://admin.corvanti.test", 42),
              L"https://admin.corvanti.test/zosvc/administration/editSoftware/42");
    EXPECT_EQ(AdminEditUrl(L"HTTPS://admin.test/else?x", 7), L"https://admin.test/zosvc/administration/editSoftware/7");
    for (const wchar_t* refused : {L"", L"http://admin.test", L"https://", L"https://user@evil.test", L"admin.test"})
        EXPECT_EQ(AdminEditUrl(refused, 1), L"") << std::wstring(refused).size();
}
