/*
 * Leads the user through the stages of a removal run: a quiet batch, programs offered one by one,
 * leftover folders and the finish. Advance is the hub: it gives the current stage and the open
 * counts to AdvanceStage and carries out the action that comes back. The engine reports through
 * the host callbacks, which store names and leftovers under locks and post a message. OnWndMsg
 * takes those messages up, updates the texts and calls Advance when a part is done, so the
 * callbacks themselves touch no control.
 */
#include "modules/appremover/dialog/UninstallerDlg.h"

#include "modules/appremover/dialog/UninstallerLook.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/module/AppremoverRules.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/TextFormat.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/controls/ZoBufferedPaint.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <memory>

namespace appremover
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr COLORREF kTextColor = RGB(255, 255, 255);
constexpr int kTextFontSize = 14;
constexpr int kButtonFontSize = 12;
constexpr int kButtonHeight = 30;
constexpr UINT kMainFormat = 0x811;
constexpr UINT kFinishFormat = 0x810;
constexpr UINT kLineFormat = 0x822;
constexpr int kMainLeft = 10;
constexpr int kMainTop = 40;
constexpr int kLineHeight = 20;
constexpr int kGap = 10;
constexpr int kButtonSide = 24;
constexpr int kButtonBottom = 10;

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tests the control's own style bit, so the answer does not depend on the dialog being visible
// yet.
bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

CString Formatted(const std::wstring& pattern, std::initializer_list<TextArgument> arguments)
{
    return CString(FormatLocalizedText(KvString(pattern.c_str()), arguments).GetString());
}

std::wstring ModuleText(const wchar_t* key)
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}
} // namespace

CUninstallerDlg::CUninstallerDlg(CUninstaller* engine, HWND parent)
    : CDialog(kTemplateId, parent, GetOwnModuleHandle()), m_engine(engine), m_texts(ModuleText)
{
    InitSharedLibrary();
}

CUninstallerDlg::~CUninstallerDlg()
{
    // No worker may report to a dialog that is gone.
    if (m_engine != nullptr)
        m_engine->Stop();
    // m_rows holds the same pointers as the list, so it is emptied before the list drops its
    // items.
    m_rows.clear();
    m_leftoverList.RemoveAllItems();
    ShutdownSharedLibrary();
}

std::wstring CUninstallerDlg::Text(const wchar_t* key) const
{
    return m_texts ? m_texts(key) : std::wstring();
}

std::vector<std::pair<std::wstring, std::wstring>> CUninstallerDlg::Leftovers() const
{
    // Returns a copy, so callers can walk it without holding the lock while a callback appends.
    std::lock_guard<std::mutex> lock(m_leftoverLock);
    return m_leftovers;
}

void CUninstallerDlg::StyleButton(CZoCtrl_Button& button)
{
    button.SetDrawOnParent(true, this);
    StyleUninstallerButton(button, kButtonFontSize);
    button.SetBold(true);
    button.SetLabelText(Text(L"IDS_BUTTON_START").c_str(), 0);
}

void CUninstallerDlg::CreateControls()
{
    const COLORREF textColor = GetStyleColor(L"ABOUTDLG_COLOR_TEXT", kTextColor);
    const std::pair<CZoCtrl_Label*, UINT> labels[] = {
        {&m_mainText, kMainTextId}, {&m_stepText, kStepTextId}, {&m_freedText, kFreedTextId}};
    for (const auto& [label, id] : labels)
    {
        // Only the main text starts visible; Advance and ShowFreedSpace bring up the others when
        // they have something to show.
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD | (label == &m_mainText ? WS_VISIBLE : 0), kSmallRect, this, id);
        label->SetDrawOnParent(true, this);
        label->SetFontSize(kTextFontSize);
        label->SetTextColor(textColor);
        label->SetTextFormat(kLineFormat);
    }
    m_mainText.SetBold(true);
    m_mainText.SetTextFormat(kMainFormat);

    if (!m_startButton.GetSafeHwnd())
        (void)m_startButton.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kStartId);
    StyleButton(m_startButton);
    if (!m_manualButton.GetSafeHwnd())
        (void)m_manualButton.Create(L"", WS_CHILD, kSmallRect, this, kManualId);
    StyleButton(m_manualButton);

    if (!m_leftoverList.GetSafeHwnd())
        (void)m_leftoverList.Create(WS_CHILD, kSmallRect, this, kLeftoverListId, ListScrollImages());
    m_leftoverList.SetBackgroundColor(UninstallerBackground());
    m_leftoverList.SetTransparent(false);
}

BOOL CUninstallerDlg::OnInitDialog()
{
    SetWindowText(Text(L"IDS_TITLE").c_str());
    if (m_engine != nullptr)
    {
        // Single mode and the free-space baseline belong to this run.
        (void)m_engine->PrepareRun();
        // Taken once, before anything runs, so the total in the step text stays the same even if
        // the queue gets shorter.
        m_total = m_engine->QueueCount();
    }
    CreateControls();
    Advance();
    return FALSE;
}

void CUninstallerDlg::Advance()
{
    const StageCounts counts{m_engine ? m_engine->CountQuiet() : 0, m_engine ? m_engine->CountManual() : 0,
                             !Leftovers().empty()};
    const StageStep next = AdvanceStage(m_stage, counts);
    m_stage = next.stage;
    switch (next.action)
    {
    case StageAction::Welcome: {
        WelcomeFacts facts;
        facts.queued = m_engine->QueueCount();
        facts.manual = counts.manual;
        facts.quiet = counts.quiet;
        facts.firstName = m_engine->GetFirstQueuedName();
        facts.nextQuietName = m_engine->GetNextQuietName();
        m_mainText.SetText(BuildWelcomeText(facts, m_texts).c_str());
        break;
    }
    case StageAction::StartBatch:
        // Set before the batch starts, because OnUninstallEnd overwrites it; the other way round,
        // an old count could replace a newer one.
        m_quietLeft = counts.quiet;
        m_stepText.ShowWindow(SW_SHOW);
        m_startButton.ShowWindow(SW_HIDE);
        m_engine->StartBatchUninstall(this);
        break;
    case StageAction::OfferManual: {
        const std::wstring name = m_engine->GetFirstQueuedName();
        {
            std::lock_guard<std::mutex> lock(m_nameLock);
            m_currentName = name;
        }
        m_mainText.SetText(Formatted(Text(L"IDS_UNINSTALLER_MANUAL"), {name.c_str()}));
        // A manual program counts as a step when it is offered, a quiet one when it starts. From
        // m_step 0, three quiet programs take steps 1 to 3 and the first manual offer shows 4.
        ++m_step;
        m_stepText.SetText(Formatted(Text(L"IDS_UNINSTALLER_BATCH_STEP"), {m_step, m_total}));
        m_stepText.ShowWindow(SW_SHOW);
        // Both buttons share one rectangle, so showing one goes with hiding the other.
        m_manualButton.ShowWindow(SW_SHOW);
        m_startButton.ShowWindow(SW_HIDE);
        break;
    }
    case StageAction::ShowLeftovers:
        m_stepText.ShowWindow(SW_HIDE);
        ShowLeftoverRows();
        m_mainText.SetText(Text(L"IDS_UNINSTALLER_TRASH").c_str());
        m_leftoverList.ShowWindow(SW_SHOW);
        m_startButton.SetLabelText(Text(L"IDS_BUTTON_DONE").c_str(), 0);
        m_startButton.ShowWindow(SW_SHOW);
        break;
    case StageAction::Finish:
        m_mainText.SetText(Text(L"IDS_UNINSTALLER_FINISH").c_str());
        m_mainText.SetTextFormat(kFinishFormat);
        m_stepText.ShowWindow(SW_HIDE);
        m_leftoverList.ShowWindow(SW_HIDE);
        m_manualButton.ShowWindow(SW_HIDE);
        m_startButton.SetLabelText(Text(L"IDS_BUTTON_DONE").c_str(), 0);
        m_startButton.ShowWindow(SW_SHOW);
        break;
    }
    // An action may change the height of the main text or what is visible, so the layout is worked
    // out afresh.
    RepositionControls();
}

void CUninstallerDlg::ShowLeftoverRows()
{
    if (m_engine == nullptr || m_engine->Database() == nullptr)
        return;
    software::CSoftwareProducts* database = m_engine->Database();
    // What the machine uses is read once for the list and every Delete: a
    // machine may keep a hundred thousand Installer components and counted
    // files. Delete vets the folder itself on the disk again.
    const auto guard = std::make_shared<const LeftoverGuard>(LeftoverGuard::ForMachine(*database));
    // The lambda shares ownership of the guard, and each row keeps a copy, so the guard outlives
    // this function for as long as a row may call it.
    const CTrashFolderListItem::Vetting vet = [guard](const std::wstring& folder) { return guard->Vet(folder); };
    for (const auto& [folder, name] : Leftovers())
    {
        const LeftoverVerdict verdict = guard->Vet(folder);
        if (verdict.refusal != LeftoverRefusal::None)
        {
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"UNIN ### leftover folder of %ls not offered (%ls; held by %ls): \"%ls\"", name.c_str(),
                               RefusalName(verdict.refusal), verdict.heldBy.c_str(), folder.c_str());
            continue;
        }
        auto* row = new CTrashFolderListItem(verdict.folder, name, verdict.userData, vet, m_texts);
        m_rows.push_back(row);
        (void)m_leftoverList.AddItem(row, CTrashFolderListItem::kClassName, true);
    }
    m_leftoverList.Layout();
}

void CUninstallerDlg::RepositionControls()
{
    if (!m_startButton.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int textWidth = width - 2 * kMainLeft;
    // The height of the main text depends on the width it may fill, and it gets at least one line.
    // With a height of 60 the step text lands at 40 + 60 + 10 = 110 and the freed text at 130.
    const int mainHeight = std::max(m_mainText.GetTextHeight(textWidth), kLineHeight);
    Place(m_mainText, kMainLeft, kMainTop, textWidth, mainHeight);
    int y = kMainTop + mainHeight + kGap;
    Place(m_stepText, kMainLeft, y, textWidth, kLineHeight);
    Place(m_freedText, kMainLeft, y + kLineHeight, textWidth, kLineHeight);
    // The style can override the height of 30. In a client area 400 high the default gives a top
    // of 400 - 10 - 30 = 360, and the next line gets the 30 back from it.
    const int buttonTop = client.bottom - kButtonBottom - GetStyleInt(L"PRODUCTCTRL_BTNSOLVEALL_HEIGHT", kButtonHeight);
    const int buttonHeight = client.bottom - kButtonBottom - buttonTop;
    Place(m_startButton, kButtonSide, buttonTop, width - 2 * kButtonSide, buttonHeight);
    Place(m_manualButton, kButtonSide, buttonTop, width - 2 * kButtonSide, buttonHeight);
    // The list takes the room between the texts and the buttons.
    if (Shown(m_freedText))
        y += 2 * kLineHeight;
    // In a client area 400 high with a main text of 60, the list runs from 110, or from 150 below
    // the freed text, down to 350, so it is 240 or 200 high. Without freed text it takes the place
    // of the step text, which is hidden when the list is shown.
    Place(m_leftoverList, kMainLeft, y, textWidth, buttonTop - kGap - y);
    m_leftoverList.Layout();
    Invalidate(FALSE);
}

void CUninstallerDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    RepositionControls();
}

void CUninstallerDlg::OnPaint()
{
    // Buffered: the texts change while a run goes on, and must not flicker.
    PaintBuffered(GetSafeHwnd(), UninstallerBackground(), [this](HDC dc) {
        // The leftover list is left out: it was not set to draw on the parent and is a window of
        // its own.
        for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_mainText), static_cast<CZoCtrl*>(&m_stepText),
                                 static_cast<CZoCtrl*>(&m_freedText), static_cast<CZoCtrl*>(&m_startButton),
                                 static_cast<CZoCtrl*>(&m_manualButton)})
        {
            if (Shown(*control))
                control->DrawTo(dc, 1.0f);
        }
    });
}

void CUninstallerDlg::RecordLeftover(const software::UninstallEntry& entry)
{
    // An empty folder means the entry has nothing to offer. It is worked out before the lock is
    // taken, so the lock is held only for the append.
    const std::wstring folder = LeftoverFolderOf(entry);
    if (folder.empty())
        return;
    std::lock_guard<std::mutex> lock(m_leftoverLock);
    m_leftovers.emplace_back(folder, entry.DisplayName);
}

void CUninstallerDlg::OnUninstallStart(const software::UninstallEntry& entry)
{
    {
        // The callback may run on a worker thread, so it leaves the name here and posts; the lock
        // is released before the post.
        std::lock_guard<std::mutex> lock(m_nameLock);
        m_currentName = entry.DisplayName;
    }
    (void)PostFromAnyThread(UM_BATCH_STARTED);
}

void CUninstallerDlg::OnUninstallEnd(const software::UninstallEntry& entry)
{
    // Leftover and count are stored before the post, so the handler of UM_BATCH_ENDED finds both
    // up to date.
    RecordLeftover(entry);
    m_quietLeft = m_engine->CountQuiet();
    (void)PostFromAnyThread(UM_BATCH_ENDED);
}

// Host for a single run. It fills the same dialog state as the batch callbacks but posts its own
// messages, so OnWndMsg can tell a manual program from a quiet one.
void CUninstallerDlg::ManualHost::OnUninstallStart(const software::UninstallEntry& entry)
{
    {
        std::lock_guard<std::mutex> lock(m_dialog.m_nameLock);
        m_dialog.m_currentName = entry.DisplayName;
    }
    (void)m_dialog.PostFromAnyThread(UM_MANUAL_STARTED);
}

void CUninstallerDlg::ManualHost::OnUninstallEnd(const software::UninstallEntry& entry)
{
    m_dialog.RecordLeftover(entry);
    (void)m_dialog.PostFromAnyThread(UM_MANUAL_ENDED);
}

void CUninstallerDlg::ShowFreedSpace()
{
    const uint64_t freed = m_engine ? m_engine->FreedBytes() : 0;
    if (freed == 0)
        return;
    const CString size = FormatByteSize(freed, true);
    m_freedText.SetText(Formatted(Text(L"IDS_UNINSTALLER_FREED"), {size.GetString()}));
    m_freedText.ShowWindow(SW_SHOW);
}

bool CUninstallerDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    std::wstring name;
    // The name is copied under the lock, so formatting and layout run without it and a callback is
    // not held up by them.
    if (message >= UM_BATCH_STARTED && message <= UM_MANUAL_ENDED)
    {
        std::lock_guard<std::mutex> lock(m_nameLock);
        name = m_currentName;
    }
    switch (message)
    {
    case UM_BATCH_STARTED:
        m_mainText.SetText(Formatted(Text(L"IDS_UNINSTALLER_INFO"), {name.c_str()}));
        ++m_step;
        m_stepText.SetText(Formatted(Text(L"IDS_UNINSTALLER_BATCH_STEP"), {m_step, m_total}));
        RepositionControls();
        break;
    case UM_BATCH_ENDED:
        ShowFreedSpace();
        // More quiet programs follow, so the stage stays. With counts of 2, 1 and 0 after three
        // programs, only the third end gets past this test.
        if (m_quietLeft > 0)
        {
            RepositionControls();
            break;
        }
        if (m_stage == Stage::kFinished)
            OnCancel();
        Advance();
        break;
    case UM_MANUAL_STARTED:
        m_mainText.SetText(Formatted(Text(L"IDS_UNINSTALLER_INFO_MANUAL"), {name.c_str()}));
        m_manualButton.ShowWindow(SW_HIDE);
        RepositionControls();
        break;
    case UM_MANUAL_ENDED:
        ShowFreedSpace();
        if (m_stage == Stage::kFinished)
            OnCancel();
        Advance();
        break;
    default:
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    if (result != nullptr)
        *result = 0;
    return true;
}

BOOL CUninstallerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kStartId || id == kManualId)
    {
        // The buttons also tell of the mouse passing over them: only a click acts.
        if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
            return TRUE;
        if (id == kManualId)
        {
            m_engine->StartSingleUninstall(&m_manualHost);
            return TRUE;
        }
        // Start and Done are the same button: at the end it closes the dialog, before that each
        // click asks Advance for the next step.
        if (m_stage == Stage::kFinished)
        {
            OnCancel();
            return TRUE;
        }
        Advance();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Does not call the base class, so Enter does nothing while the start button is hidden during a
// run.
void CUninstallerDlg::OnOK()
{
    // Enter acts as the start button, and only while that shows.
    if (!Shown(m_startButton))
        return;
    if (m_stage == Stage::kFinished)
    {
        OnCancel();
        return;
    }
    Advance();
}

void CUninstallerDlg::OnCancel()
{
    // A running uninstaller is left to finish by itself; nothing queued starts any more.
    if (m_engine != nullptr)
    {
        // Stop comes first, so the batch is told to end before its entries are taken away.
        m_engine->Stop();
        m_engine->ClearQueue();
    }
    // The result is IDCANCEL even after a finished run, so a caller cannot tell finishing from
    // breaking off by it.
    EndDialog(IDCANCEL);
}
} // namespace appremover
