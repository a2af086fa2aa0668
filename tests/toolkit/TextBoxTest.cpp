// The text box under the display: the three messages to its parent, editing
// by keys through the message pump (so its key pre-translation runs), the
// selection kept on the same characters while the box scrolls, and copy and
// paste through the clipboard.
#include "tests/support/PumpWait.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoTextBox.h"

#include "platform/MessagePump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr UINT kBoxId = 77;

// A parent that records the box's messages.
class RecordingParent : public ToolkitTest::CommandParent
{
  public:
    struct Message
    {
        UINT message;
        WPARAM wParam;
    };
    std::vector<Message> messages;

    // The wParam of the last message of the kind, ~0 when there was none. Asked by kind: the
    // display's focus is shared with other programs' windows, and a focus lost to one of them
    // may come between any two messages.
    WPARAM LastParam(UINT message) const
    {
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (m->message == message)
                return m->wParam;
        return ~WPARAM{0};
    }

    int Count(UINT message) const
    {
        int count = 0;
        for (const Message& m : messages)
            count += m.message == message ? 1 : 0;
        return count;
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CZoCtrl_TextBox::kTextChanged || message == CZoCtrl_TextBox::kEnterReleased ||
            message == CZoCtrl_TextBox::kFocusLost)
        {
            messages.push_back({message, wParam});
            return 0;
        }
        return CommandParent::WindowProc(message, wParam, lParam);
    }
};

std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"<closed>";
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT))
    {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(block)))
        {
            text = data;
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

bool SetClipboardText(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool set = false;
    if (block)
    {
        std::memcpy(GlobalLock(block), text.c_str(), bytes);
        GlobalUnlock(block);
        set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!set)
            GlobalFree(block);
    }
    CloseClipboard();
    return set;
}

class TextBoxTest : public ToolkitTest::SharedResources
{
  protected:
    void SetUp() override
    {
        ToolkitTest::SharedResources::SetUp();
        if (!ToolkitTest::HasDisplay())
            GTEST_SKIP() << "windows need a display";
        ASSERT_TRUE(parent.created);
        ASSERT_TRUE(box.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 290, 40}, &parent, kBoxId));
        box.SetKeyStateReader([this] { return keys; });
        // The fonts of a control made before the shared library started are made again.
        box.SetFont(L"Roboto", RGB(20, 30, 40), 14, false, false, false);
        box.Layout();
    }

    // One key pressed and released, through the pump as the user's keys come.
    void Press(UINT key, const ZoKeyState& state = ZoKeyState{})
    {
        keys = state;
        PostMessageW(box.GetSafeHwnd(), WM_KEYDOWN, key, 1);
        PostMessageW(box.GetSafeHwnd(), WM_KEYUP, key, 0xC0000001);
        // Until nothing is left: the box reads the keys' state as it handles them, and on a busy
        // machine one round of the pump can leave a key's last message (the character its press
        // made) to be handled with the next key's state.
        (void)TestSupport::PumpUntil([] {
            MSG waiting{};
            return !PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE);
        });
        keys = ZoKeyState{};
    }

    std::wstring Text() { return box.GetFullText().GetString(); }

    ZoKeyState keys;
    RecordingParent parent;
    CZoCtrl_TextBox box;
};

TEST_F(TextBoxTest, EveryKeyOfAnEditableBoxTellsTheParentOnceAndAReadOnlyBoxNever)
{
    box.SetTextSilently(L"ab");
    ASSERT_TRUE(parent.messages.empty()) << "a silent text tells nobody";
    Press('C');
    EXPECT_EQ(Text(), L"cab") << "the caret of a new box is at the start";
    Press(VK_OEM_5); // dead circumflex: no text yet
    Press(VK_RIGHT); // the accent turns into text at the caret
    Press(VK_RIGHT);
    Press(VK_RIGHT);
    Press(VK_RIGHT);                      // at the end: nothing moves
    Press('X', ZoKeyState{.ctrl = true}); // Ctrl+X: no edit
    EXPECT_EQ(Text(), L"c^ab");
    EXPECT_EQ(box.GetCaretIndex(), 4);
    ASSERT_EQ(parent.Count(CZoCtrl_TextBox::kTextChanged), 7);
    for (const auto& m : parent.messages)
        EXPECT_EQ(m.wParam, kBoxId);
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kEnterReleased), 0);

    Press(VK_RETURN);
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kEnterReleased), 1);
    EXPECT_EQ(parent.LastParam(CZoCtrl_TextBox::kEnterReleased), 0u);
    EXPECT_EQ(Text(), L"c^ab") << "Enter types nothing";

    parent.messages.clear();
    box.SetReadOnly(true);
    Press('D');
    Press(VK_BACK);
    EXPECT_EQ(Text(), L"c^ab");
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kTextChanged), 0);

    box.SetText(L"x");
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kTextChanged), 1) << "a program's text tells the parent";
}

TEST_F(TextBoxTest, TabTypesNothingAndLosingTheFocusIsTold)
{
    box.SetTextSilently(L"a\tb\nc");
    EXPECT_EQ(Text(), L"abc") << "tabs and line feeds of a program's text are removed";
    Press(VK_TAB);
    EXPECT_EQ(Text(), L"abc");
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kTextChanged), 0) << "the box never sees the Tab key";

    // Without a message in between: the display's own focus changes come as messages.
    parent.messages.clear();
    box.Activate();
    ASSERT_EQ(GetFocus(), box.GetSafeHwnd());
    box.SetSelection(0, 2);
    SetFocus(parent.GetSafeHwnd());
    EXPECT_EQ(parent.Count(CZoCtrl_TextBox::kFocusLost), 1);
    EXPECT_EQ(parent.LastParam(CZoCtrl_TextBox::kFocusLost), kBoxId);
    EXPECT_FALSE(box.IsCaretShown());
    EXPECT_EQ(box.GetSelectionEnd(), box.GetSelectionStart()) << "the selection goes with the focus";
}

TEST_F(TextBoxTest, TypingEditsAtTheCaretAndReplacesTheSelection)
{
    box.SetTextResetCaret(L"Hello world");
    EXPECT_EQ(box.GetCaretIndex(), 0);
    box.SetSelection(0, 5);
    Press('J', ZoKeyState{.shift = true});
    EXPECT_EQ(Text(), L"J world");
    EXPECT_EQ(box.GetCaretIndex(), 1);
    EXPECT_EQ(box.GetSelectionEnd(), box.GetSelectionStart());

    // A dead-key sequence that types two characters leaves the caret behind both.
    Press(VK_OEM_5);
    Press('X');
    EXPECT_EQ(Text(), L"J^x world");
    EXPECT_EQ(box.GetCaretIndex(), 3);
    Press(VK_OEM_5);
    Press(VK_BACK);
    EXPECT_EQ(Text(), L"J^x^ world") << "Backspace after a dead key types the accent";
    Press(VK_BACK);
    Press(VK_BACK);
    EXPECT_EQ(Text(), L"J^ world");

    // Delete and Backspace at the ends.
    for (int i = 0; i < 20; ++i)
        Press(VK_RIGHT);
    EXPECT_EQ(box.GetCaretIndex(), 8);
    Press(VK_DELETE);
    EXPECT_EQ(Text(), L"J^ world");
    for (int i = 0; i < 20; ++i)
        Press(VK_LEFT);
    Press(VK_BACK);
    EXPECT_EQ(Text(), L"J^ world");
    Press(VK_DELETE);
    EXPECT_EQ(Text(), L"^ world");
    box.SetSelection(1, 7);
    Press(VK_DELETE);
    EXPECT_EQ(Text(), L"^");
    EXPECT_EQ(box.GetCaretIndex(), 1);
}

TEST_F(TextBoxTest, ASelectionStaysOnItsCharactersWhenTheBoxScrolls)
{
    box.SetSelectionEnabled(true);
    const std::wstring longText(200, L'w');
    box.SetText(longText.c_str());
    box.SetSelection(0, 3);
    for (int i = 0; i < 200; ++i)
        Press(VK_RIGHT);
    // The arrows clear the selection; select again while the end is shown.
    ASSERT_GT(box.GetFirstVisibleIndex(), 0) << "a text wider than the box scrolls with the caret";
    ASSERT_GT(box.GetVisibleCount(), 0);
    EXPECT_EQ(box.GetFirstVisibleIndex() + box.GetVisibleCount(), 200);
    box.SetSelection(2, 5);
    Press('A');
    EXPECT_EQ(Text(), std::wstring(2, L'w') + L"a" + std::wstring(195, L'w'))
        << "typing replaces the characters selected, not those shown at the same place";

    // A double click selects the whole text, the part scrolled away included.
    SendMessageW(box.GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_EQ(box.GetSelectionStart(), 0);
    EXPECT_EQ(box.GetSelectionEnd(), 198);
}

TEST_F(TextBoxTest, AClickPutsTheCaretOnTheNearestBoundaryAndADragSelects)
{
    box.SetSelectionEnabled(true);
    box.SetTextSilently(L"abcdefgh");
    const int boundary3 = box.GetCharX(3);
    ASSERT_GT(boundary3, box.GetCharX(2));
    SendMessageW(box.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(boundary3 + 1, 10));
    EXPECT_EQ(box.GetCaretIndex(), 3);
    EXPECT_EQ(box.GetCaretX(), boundary3);
    EXPECT_TRUE(box.IsCaretShown());
    SendMessageW(box.GetSafeHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(box.GetCharX(6), 10));
    EXPECT_EQ(box.GetSelectionStart(), 3);
    EXPECT_EQ(box.GetSelectionEnd(), 6);
    SendMessageW(box.GetSafeHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(box.GetCharX(1), 10));
    EXPECT_EQ(box.GetSelectionStart(), 1) << "left of the click the start moves";
    EXPECT_EQ(box.GetSelectionEnd(), 3);
    SendMessageW(box.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(box.GetCharX(1), 10));
}

TEST_F(TextBoxTest, InsetsKeepTheTextInsideTheFrameAndClicksLandOnTheCharacterUnderThePointer)
{
    box.SetSelectionEnabled(true);
    box.SetTextSilently(L"abcdefgh");
    box.SetTextInsets(10, 5, 10, 5);
    const RECT label = box.GetLabel().GetRect();
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.top, 5);
    EXPECT_EQ(label.right, 280 - 10);
    EXPECT_EQ(label.bottom, 30 - 5);
    // The box's x of boundary 3 is the inset plus the label's x.
    const int boundary3 = box.GetCharX(3);
    SendMessageW(box.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + boundary3 + 1, 15));
    SendMessageW(box.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10 + boundary3 + 1, 15));
    EXPECT_EQ(box.GetCaretIndex(), 3);
    box.SetTextInsets(0, 0, 0, 0);
    EXPECT_EQ(box.GetLabel().GetRect().left, 0);
    EXPECT_EQ(box.GetLabel().GetRect().right, 280);
}

TEST_F(TextBoxTest, CopyAndPasteGoThroughTheClipboardButAPasswordIsNeverCopied)
{
    constexpr ZoKeyState kCtrl{.ctrl = true};
    box.SetTextResetCaret(L"copy me");
    box.SetSelection(5, 7);
    box.SetReadOnly(true);
    Press('C', kCtrl);
    EXPECT_EQ(ClipboardText(), L"me") << "a read-only box copies";
    Press('V', kCtrl);
    EXPECT_EQ(Text(), L"copy me") << "but never pastes";

    box.SetReadOnly(false);
    box.SetSelection(0, 4);
    Press('V', kCtrl);
    EXPECT_EQ(Text(), L"me me");
    EXPECT_EQ(box.GetCaretIndex(), 2);

    ASSERT_TRUE(SetClipboardText(L"unchanged"));
    box.SetPasswordMode(true);
    box.SetSelection(0, 2);
    Press('C', kCtrl);
    EXPECT_EQ(ClipboardText(), L"unchanged");
    box.SetSelection(0, 0);
    Press('V', kCtrl);
    EXPECT_EQ(Text(), L"meunchanged me") << "pasting into a password box stays allowed";
    EXPECT_EQ(box.GetLabel().GetText(), CString(std::wstring(14, CZoCtrl::kPasswordBullet).c_str()));
}
} // namespace
