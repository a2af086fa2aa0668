#include "main/window/AltivoDlg.h"

#include "main/app/CommandLine.h"
#include "main/app/NamedSemaphores.h"
#include "main/app/ProcessWindows.h"
#include "main/resources/resource.h"
#include "main/services/HelpFile.h"
#include "main/window/AutoUpdateDlg.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/FileVersionInfo.h"
#include "framework/module/Stopwatch.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "platform/WaitCursor.h"

namespace
{
constexpr DWORD kMachinePollMs = 50;
constexpr COLORREF kBackground = RGB(0xF4, 0xF6, 0xF8);
constexpr COLORREF kHeadline = RGB(0x1F, 0x4E, 0x79);
constexpr COLORREF kText = RGB(0x30, 0x30, 0x30);
constexpr int kMargin = 24;
constexpr int kLineHeight = 22;
} // namespace

CAltivoDlg::CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent)
    : CDialog(IDD_ALTIVO_DIALOG, parent), m_machine(machine), m_commandLine(commandLine)
{
    const CString product = GetHostProductName();
    m_title = product.IsEmpty() ? KvString(L"Altivo") : KvString(product.GetString());

    // The check runs while the window is still being prepared; its answer waits for the window.
    (void)GetUpdateCheck();
    m_updateThread = std::make_unique<WorkerThread>(AutoUpdateThread, this, CrashHandlerThreadFilter,
                                                    "CAltivoDlg::AutoUpdateThread");
    if (!m_updateThread->IsRunning() && m_updateThread->Start())
        (void)m_updateThread->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
}

CAltivoDlg::~CAltivoDlg()
{
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Destroy BEGIN");
    if (m_updateCheck)
        m_updateCheck->Cancel();
    if (m_updateThread)
    {
        if (m_updateThread->IsRunning())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Wait for autoupdate thread to end");
            (void)m_updateThread->Stop(1, WorkerThread::kNoTimeLimit);
        }
        m_updateThread.reset();
    }
    if (m_updateCheck)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### destroy updater");
        m_updateCheck.reset();
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Destroy DONE");
}

CAltivoAutoUpdate* CAltivoDlg::GetUpdateCheck()
{
    if (!m_updateCheck)
        m_updateCheck = std::make_unique<CAltivoAutoUpdate>();
    return m_updateCheck.get();
}

DWORD __cdecl CAltivoDlg::AutoUpdateThread(ThreadParam* parameter)
{
    auto* dialog = dynamic_cast<CAltivoDlg*>(parameter);
    if (!dialog)
        return 0;
    try
    {
        (void)dialog->m_updateCheck->Check();
        while (!dialog->m_ready && !IsCurrentThreadStopRequested())
            Sleep(kUpdatePollMs);
        if (dialog->m_ready && dialog->GetSafeHwnd())
            dialog->PostMessage(kUpdateFound);
    }
    catch (...)
    {
        // Without an answer there is no update.
    }
    return 0;
}

bool CAltivoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kUpdateFound)
    {
        OnUpdateFound();
        *result = 0;
        return true;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CAltivoDlg::OnUpdateFound()
{
    if (!GetUpdateCheck()->Check())
        return;
    const CWaitCursor wait;
    ShowWindow(SW_HIDE);
    if (m_machine)
    {
        m_machine->RemoveAllHostsAsync();
        WaitWhile([this] { return !m_machine->HasNoHosts(); });
        m_machine->Cancel(-1);
    }
    CAutoUpdateDlg update(GetUpdateCheck(), m_hWnd);
    const INT_PTR result = update.DoModal();
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### update dialog ended (%d)", static_cast<int>(result));
    if (m_machine)
        WaitWhile([this] { return m_machine->IsBusy(); });
    m_allowClose = true;
    OnCancel();
}

BOOL CAltivoDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area.
    return TRUE;
}

void CAltivoDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Invalidate(FALSE);
}

BOOL CAltivoDlg::OnHelpInfo(HELPINFO*)
{
    ShowProgramHelp(m_hWnd);
    return TRUE;
}

BOOL CAltivoDlg::OnQueryEndSession()
{
    return TRUE;
}

BOOL CAltivoDlg::OnInitDialog()
{
    Stopwatch stopwatch = Stopwatch::StartNew();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### START INIT");

    ApplyInitialSize();
    SetWindowText(m_title.GetString());
    (void)BringProcessWindowToFront(GetCurrentProcessId(), m_title.GetString());

    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### INIT DONE (%dms)",
                       static_cast<int>(stopwatch.GetElapsedMilliseconds()));
    if (!m_commandLine.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### CMDLINE %s", m_commandLine.GetString());
    CheckCommandLine();

    m_ready = true;
    ShowWindow(SW_SHOW);
    if (!CreateNamedSemaphore(AltivoSemaphore::kWindowShown))
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### window-shown marker not created (%lu)", GetLastError());
    return TRUE;
}

void CAltivoDlg::ApplyInitialSize()
{
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const int workHeight = workArea.bottom - workArea.top;
    if (workHeight < m_minimumHeight)
        m_minimumHeight = kSmallScreenMinimumHeight;
    const int height = kInitialHeight < workHeight ? kInitialHeight : workHeight;
    SetWindowPos(nullptr, 0, 0, kWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAltivoDlg::CheckCommandLine()
{
    const KvString module = ParseScanModule(m_commandLine.GetString());
    if (!module.IsEmpty())
    {
        (void)TrackEvent(L"PROGRAM", L"STARTED_WITH_SCAN", L"", L"", L"", 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Scan of module %s requested", module.GetString());
        m_statusLines.push_back(L"Scan requested: " + module);
        // No product hosts a module yet, so the check has nowhere to run.
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### No product hosts module %s", module.GetString());
    }
    else if (HasScanAll(m_commandLine.GetString()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Full scan requested");
        m_statusLines.push_back(L"Full scan requested");
    }
    // The product pages come with the main window; until then the window only says so.
    m_statusLines.push_back(L"This version does not show the product pages yet.");
}

void CAltivoDlg::WaitWhile(const std::function<bool()>& pending)
{
    // Messages keep flowing: the product threads post to this window while they wind down.
    while (pending())
    {
        PumpPendingMessages();
        Sleep(kMachinePollMs);
    }
}

void CAltivoDlg::OnClose()
{
    const CWaitCursor wait;
    ShowWindow(SW_HIDE);
    if (m_machine)
    {
        m_machine->Cancel(-1);
        m_machine->RemoveAllHostsAsync();
        WaitWhile([this] { return !m_machine->HasNoHosts(); });
        WaitWhile([this] { return m_machine->IsBusy(); });
    }
    m_allowClose = true;
    OnCancel();
}

void CAltivoDlg::OnOK()
{
    // Enter does nothing.
}

void CAltivoDlg::OnCancel()
{
    // Escape does nothing; only the ways out above end the dialog.
    if (m_allowClose)
        EndDialog(IDCANCEL);
}

void CAltivoDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = kMinimumWidth;
    info->ptMinTrackSize.y = m_minimumHeight;
}

void CAltivoDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    const HDC dc = paint.GetSafeHdc();
    RECT client{};
    GetClientRect(&client);
    {
        const UniqueBrush background(CreateSolidBrush(kBackground));
        FillRect(dc, &client, background.Get());
    }

    SetBkMode(dc, TRANSPARENT);
    const HFONT font = GetFont();
    const SelectedObject selectedFont(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, kHeadline);
    int y = kMargin;
    TextOutW(dc, kMargin, y, m_title.GetString(), m_title.GetLength());
    SetTextColor(dc, kText);
    for (const KvString& line : m_statusLines)
    {
        y += kLineHeight;
        TextOutW(dc, kMargin, y, line.GetString(), line.GetLength());
    }
}
