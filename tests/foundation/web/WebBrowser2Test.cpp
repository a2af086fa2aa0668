// The web-page host's rendering mode under the test prefix's HKEY_CURRENT_USER.
#include "foundation/web/WebBrowser2.h"
#include "foundation/web/BrowserEmulation.h"
#include "platform/Handles.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
std::optional<DWORD> ReadMode(HKEY root, const std::wstring& path, const wchar_t* name)
{
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
} // namespace

TEST(BrowserEmulation, ModesBelowStandardsModeAreRaisedAndHigherOnesStay)
{
    const TestSupport::RegistrySandbox sandbox;
    const std::wstring key = sandbox.Below(L"FEATURE_BROWSER_EMULATION");
    const struct
    {
        const wchar_t* program;
        std::optional<DWORD> before;
        DWORD after;
    } cases[] = {
        {L"none.exe", std::nullopt, 8000}, {L"zero.exe", 0, 8000},      {L"ie7.exe", 7000, 8000},
        {L"ie8.exe", 8000, 8000},          {L"ie11.exe", 11001, 11001},
    };
    for (const auto& c : cases)
    {
        if (c.before)
        {
            const DWORD before = *c.before;
            ASSERT_TRUE(sandbox.SetValue(L"FEATURE_BROWSER_EMULATION", c.program, REG_DWORD, &before, sizeof before));
        }
        BrowserEmulation::Raise(HKEY_CURRENT_USER, key.c_str(), c.program);
        EXPECT_EQ(ReadMode(HKEY_CURRENT_USER, key, c.program), c.after) << c.program;
    }
}

TEST(WebBrowser2, ConstructionSetsThisProgramsModeAndCreateRefusesWithATraceLine)
{
    // Only this program's own value is touched, and it is put back afterwards.
    const std::wstring key = BrowserEmulation::kFeatureKey;
    const wchar_t* const program = L"net_tests.exe";
    const std::optional<DWORD> before = ReadMode(HKEY_CURRENT_USER, key, program);
    {
        UniqueKey open;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, open.Receive(),
                                  nullptr),
                  ERROR_SUCCESS);
        const DWORD old = 7000;
        RegSetValueExW(open.Get(), program, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
    }

    CWebBrowser2 browser;
    EXPECT_EQ(ReadMode(HKEY_CURRENT_USER, key, program), 8000u);
    constexpr CLSID kBrowserControl = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
    EXPECT_TRUE(IsEqualCLSID(CWebBrowser2::GetClsid(), kBrowserControl));
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(browser.Create(L"page", WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 7));
    EXPECT_EQ(browser.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(log.Contains(L"CWebBrowser2::Create: no control site")) << log.NewText();

    UniqueKey open;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, open.Receive()), ERROR_SUCCESS);
    if (before)
        RegSetValueExW(open.Get(), program, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*before), sizeof *before);
    else
        RegDeleteValueW(open.Get(), program);
}
