// Clipboard and shell descriptions under the test prefix. (The logon session id
// is not tested here: Wine's tokens carry a zero authentication id.)
#include "foundation/system/ShellSession.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"(clipboard not opened)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
    {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data)))
        {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}
} // namespace

TEST(ShellSession, TextReachesTheClipboardWhole)
{
    const std::wstring text = L"C:\\Temp\\a file \x00e4\x20ac.log";
    CopyTextToClipboard(text.c_str());
    EXPECT_EQ(ClipboardText(), text);
    CopyTextToClipboard(L"");
    EXPECT_EQ(ClipboardText(), L"");
    CopyTextToClipboard(nullptr);
    EXPECT_EQ(ClipboardText(), L"");
}

TEST(ShellSession, DescriptionIdOfFoldersAndTheFirstFailure)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    SHDESCRIPTIONID description{};
    const HRESULT folder = GetShellDescriptionId(windows, &description);
    // Where the shell offers the description, a folder is a file-system folder.
    if (SUCCEEDED(folder))
    {
        EXPECT_EQ(description.dwDescriptionId, static_cast<DWORD>(SHDID_FS_DIRECTORY));
    }

    EXPECT_TRUE(FAILED(GetShellDescriptionId(L"C:\\no such folder\\nor file", &description)));
    EXPECT_EQ(GetShellDescriptionId(nullptr, &description), E_INVALIDARG);
    EXPECT_EQ(GetShellDescriptionId(windows, nullptr), E_INVALIDARG);
}
