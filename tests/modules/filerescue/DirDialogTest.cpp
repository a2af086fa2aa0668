/*
 * Checks the folder dialog without opening it. The tests read the browse flags, then call the
 * browse callback directly with the messages the shell would send. The dialog's replaceable send
 * function records what would go to the browser window, so the order and content of the replies
 * can be compared.
 */
#include "modules/filerescue/page/DirDialog.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <vector>

using namespace filerescue;

namespace
{
struct Sent
{
    // For messages without text, the wParam field holds the lParam of the message.
    UINT message;
    WPARAM wParam;
    std::wstring text;
};

// Refuses every folder with a status line.
class RefusingDialog : public CDirDialog
{
  public:
    bool OnSelectionChanged(const std::wstring& path, std::wstring& status) override
    {
        seen = path;
        status = L"not here";
        return false;
    }
    std::wstring seen;
};
} // namespace

TEST(DirDialog, TheBrowserShowsTheStatusLineOnlyWhenAsked)
{
    CDirDialog dialog;
    // 89 is 64 + 16 + 8 + 1; the status line adds BIF_STATUSTEXT, 4, which gives 93.
    EXPECT_EQ(dialog.BrowseFlags(), 89u);
    dialog.statusText = true;
    EXPECT_EQ(dialog.BrowseFlags(), 93u);
}

TEST(DirDialog, TheCallbackSelectsTitlesAndAnswersEverySelection)
{
    RefusingDialog dialog;
    std::vector<Sent> sent;
    dialog.send = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        // Only these messages carry a string pointer in lParam; reading any other lParam as text
        // would dereference a plain number. The text is copied because the pointer need not
        // outlive the call.
        const bool text = message == BFFM_SETSELECTIONW || message == WM_SETTEXT || message == BFFM_SETSTATUSTEXTW;
        sent.push_back({message, text ? wParam : static_cast<WPARAM>(lParam),
                        text ? reinterpret_cast<const wchar_t*>(lParam) : L""});
        return 0;
    };
    dialog.initialSelection = L"C:\\users";
    dialog.windowTitle = L"Restore";
    dialog.statusText = true;
    CDirDialog::BrowseCallback(nullptr, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(&dialog));
    ITEMIDLIST* list = nullptr;
    ASSERT_EQ(SHParseDisplayName(L"C:\\users", nullptr, &list, 0, nullptr), S_OK);
    CDirDialog::BrowseCallback(nullptr, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list),
                               reinterpret_cast<LPARAM>(&dialog));
    // The shell allocated the item list, and the caller has to free it.
    CoTaskMemFree(list);

    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].message, static_cast<UINT>(BFFM_SETSELECTIONW));
    EXPECT_EQ(sent[0].message, 1127u);
    EXPECT_EQ(sent[0].text, L"C:\\users");
    EXPECT_EQ(sent[1].message, static_cast<UINT>(WM_SETTEXT));
    EXPECT_EQ(sent[1].text, L"Restore");
    EXPECT_EQ(sent[2].message, 1128u);
    EXPECT_EQ(sent[2].text, L"not here");
    EXPECT_EQ(sent[3].message, 1125u);
    // BFFM_ENABLEOK carries its flag in lParam, so FALSE here means a disabled OK button.
    EXPECT_EQ(sent[3].wParam, static_cast<WPARAM>(FALSE));
    // Case is ignored because the shell may return the folder in its own spelling.
    EXPECT_EQ(_wcsicmp(dialog.seen.c_str(), L"C:\\users"), 0) << dialog.seen;
}
