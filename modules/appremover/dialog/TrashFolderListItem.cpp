/*
 * Builds, lays out, paints and serves one row. The constructor measures the folder and prepares
 * the text without any child window; CreateContent makes the labels and buttons and ends in
 * Layout, which later size changes call again. Painting fills the row and then draws the children
 * onto the same device context. A click arrives in OnCommand, which opens the folder in the shell
 * or calls DeleteFolder, and that changes the row to its deleted state or shows an error.
 */
#include "modules/appremover/dialog/TrashFolderListItem.h"

#include "modules/appremover/dialog/UninstallerLook.h"
#include "modules/appremover/engine/RemoveDir.h"

#include "foundation/system/FolderTools.h"
#include "foundation/system/SystemInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <algorithm>

namespace appremover
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr COLORREF kRowBackground = RGB(255, 255, 255);
constexpr int kNameFontSize = 14;
constexpr int kPathFontSize = 10;
constexpr int kButtonFontSize = 10;
constexpr UINT kNameFormat = 0x8824;
constexpr UINT kPathFormat = 0x4824;
constexpr int kTextLeft = 5;
constexpr int kNameHeight = 20;
constexpr int kButtonHeight = 18;
constexpr int kButtonPadding = 10;
constexpr int kButtonMinimumWidth = 50;

void Fill(HDC dc, const RECT& area, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// Negative sizes become 0, which happens when the row is narrower than the button column.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

CTrashFolderListItem::CTrashFolderListItem(std::wstring folder, std::wstring programName, bool userData, Vetting vet,
                                           TextSource texts)
    : m_folder(std::move(folder)), m_programName(std::move(programName)), m_userData(userData), m_vet(std::move(vet)),
      m_texts(std::move(texts))
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Measured once, so the row keeps showing the size found when it was built.
    GetFolderSize(m_folder, m_size, true);
    m_sizeText = FormatByteSize(m_size, true).GetString();
    wchar_t text[MAX_PATH * 2 + 64]{};
    // A text too long for the 584-character buffer is cut, not rejected; m_folder keeps the full
    // path for opening and deleting.
    _snwprintf_s(text, _TRUNCATE, L"%ls (%ls)", m_folder.c_str(), m_sizeText.c_str());
    m_displayText = text;
}

CTrashFolderListItem::~CTrashFolderListItem() = default;

void CTrashFolderListItem::CreateContent()
{
    SetBackgroundColor(GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kRowBackground));
    SetTransparent(false);
    // The children draw where the row draws: on the list's buffer when the list draws the row.
    CWnd* target = IsDrawnOnParent() ? GetDrawTarget() : this;
    const COLORREF textColor = UninstallerBackground();
    for (CZoCtrl_Label* label : {&m_nameLabel, &m_pathLabel})
    {
        // Existing windows are kept, so calling CreateContent again only renews style and text.
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
        label->SetDrawOnParent(true, target);
        label->SetTextColor(textColor);
    }
    m_nameLabel.SetFontSize(kNameFontSize);
    m_nameLabel.SetBold(true);
    m_nameLabel.SetTextFormat(kNameFormat);
    m_pathLabel.SetFontSize(kPathFontSize);
    m_pathLabel.SetTextFormat(kPathFormat);
    // Shortens the middle of a long path, so that its end stays readable.
    m_pathLabel.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    std::wstring name = m_programName;
    if (m_userData && m_texts)
        name += L" " + m_texts(L"IDS_UNINSTALLER_USERDATA");
    m_nameLabel.SetText(name.c_str());
    m_pathLabel.SetText(m_displayText.c_str());

    const std::pair<CZoCtrl_Button*, std::pair<UINT, const wchar_t*>> buttons[] = {
        {&m_openButton, {kOpenId, L"IDS_BUTTON_OPEN"}}, {&m_deleteButton, {kDeleteId, L"IDS_BUTTON_DELETE"}}};
    for (const auto& [button, what] : buttons)
    {
        if (!button->GetSafeHwnd())
            (void)button->Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, what.first);
        button->SetDrawOnParent(true, target);
        StyleUninstallerButton(*button, kButtonFontSize);
        button->SetLabelText(m_texts ? m_texts(what.second).c_str() : L"", 0);
    }
    // Last, because the button column is as wide as the captions set above need.
    Layout();
}

void CTrashFolderListItem::Layout()
{
    // The delete button is created last, so size messages that arrive before the children exist
    // are ignored.
    if (!m_deleteButton.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    // The column fits the wider caption: text widths 35 and 62 give max(50, 45, 72) = 72. In a row
    // 400 wide the buttons then start at 328 and the labels are 328 - 10 = 318 wide.
    int column = kButtonMinimumWidth;
    for (CZoCtrl_Button* button : {&m_openButton, &m_deleteButton})
    {
        CZoCtrl_Label* label = button->GetLabel(0);
        if (label != nullptr)
            column = std::max(column, label->GetTextWidth(0, nullptr) + kButtonPadding);
    }
    const int right = client.right - column;
    Place(m_openButton, right, 1, column, kButtonHeight);
    // With a height of 18 the buttons cover y 1 to 18 and 20 to 37; in a row 40 high that leaves y
    // 39 for the separator line.
    Place(m_deleteButton, right, 1 + kButtonHeight + 1, column, kButtonHeight);
    Place(m_nameLabel, kTextLeft, 0, right - 2 * kTextLeft, kNameHeight);
    Place(m_pathLabel, kTextLeft, kNameHeight, right - 2 * kTextLeft, client.bottom - kNameHeight - 1);
}

void CTrashFolderListItem::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl_ListItemCtrl::OnSize(type, cx, cy);
    Layout();
}

void CTrashFolderListItem::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    const COLORREF accent = UninstallerBackground();
    // After a deletion the buttons are hidden, and the coloured column behind them goes too.
    if (m_openButton.GetSafeHwnd() && (m_openButton.GetStyle() & WS_VISIBLE) != 0)
    {
        // The button's left edge counts from the row, so rect.left shifts it to where the row is
        // being drawn.
        const RECT column = m_openButton.GetRect();
        Fill(dc, RECT{rect.left + column.left, rect.top, rect.right, rect.bottom}, accent);
    }
    Fill(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, accent);
    for (CZoCtrl* child : {static_cast<CZoCtrl*>(&m_nameLabel), static_cast<CZoCtrl*>(&m_pathLabel),
                           static_cast<CZoCtrl*>(&m_openButton), static_cast<CZoCtrl*>(&m_deleteButton)})
    {
        if (child->GetSafeHwnd() && (child->GetStyle() & WS_VISIBLE) != 0)
            child->DrawTo(dc, alpha);
    }
}

BOOL CTrashFolderListItem::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The buttons also tell of the mouse passing over them: only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kDeleteId:
        DeleteFolder();
        return TRUE;
    case kOpenId:
        ShellExecuteW(nullptr, L"open", m_folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return TRUE;
    default:
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    }
}

void CTrashFolderListItem::DeleteFolder()
{
    // Listed a while ago: a link or another program's folder may have come since.
    const LeftoverVerdict verdict = m_vet ? m_vet(m_folder) : LeftoverVerdict{};
    bool removed = false;
    // Removes verdict.folder, the path the vetting returned, and not m_folder as it was listed.
    if (verdict.refusal == LeftoverRefusal::None)
        removed = RemoveDir(verdict.folder);
    else
        CrashHandlerTraceW(TraceLevel::kError,
                           L"UNIN ### leftover folder refused on delete (%ls; held by %ls): \"%ls\"",
                           RefusalName(verdict.refusal), verdict.heldBy.c_str(), m_folder.c_str());
    if (removed)
    {
        // The row stays in the list; without its buttons it cannot start a second deletion.
        m_openButton.ShowWindow(SW_HIDE);
        m_deleteButton.ShowWindow(SW_HIDE);
        m_pathLabel.SetText(m_texts ? m_texts(L"IDS_UNINSTALLER_DELETED").c_str() : L"");
        Invalidate(FALSE);
        return;
    }
    // Reached by a refused folder and by a failed removal alike; the user gets one message, and
    // only the trace names the refusal.
    const std::wstring message = m_texts ? m_texts(L"IDS_UNINSTALLER_ERROR_DELETE_FOLDER") : std::wstring();
    (void)ShowMessageBox(::GetAncestor(GetSafeHwnd(), GA_ROOT), message.c_str(), L"", L"OK", nullptr);
    Invalidate(FALSE);
}
} // namespace appremover
