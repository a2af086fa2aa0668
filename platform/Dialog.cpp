#include "platform/Dialog.h"

#include "platform/App.h"
#include "platform/MessagePump.h"

#include "outside/crashhandler/include/CrashHandler.h"

CDialog::CDialog(UINT templateId, HWND parent, HINSTANCE resources)
    : m_templateId(templateId), m_parent(parent), m_resources(resources)
{
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    const HINSTANCE resources = m_resources ? m_resources : GetResourceHandle();
    const HRSRC found = FindResourceW(resources, MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    const HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    const auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (!dialogTemplate)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### dialog template %u not found (%lu)", m_templateId,
                           GetLastError());
        return -1;
    }

    // The owner stays disabled for the whole run, as with the system's modal dialogs.
    const HWND owner = m_parent;
    const bool ownerDisabled = owner && ::IsWindowEnabled(owner) && !::EnableWindow(owner, FALSE);
    m_result = -1;
    m_ended = false;
    BeginCreation(this);
    const HWND dialog =
        CreateDialogIndirectParamW(resources, dialogTemplate, owner, DialogProc, reinterpret_cast<LPARAM>(this));
    EndCreation();
    if (!dialog)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### dialog %u not created (%lu)", m_templateId, GetLastError());
        if (ownerDisabled)
            ::EnableWindow(owner, TRUE);
        return -1;
    }

    if (!m_ended && ::IsWindow(dialog) && !::IsWindowVisible(dialog))
        ::ShowWindow(dialog, SW_SHOWNORMAL);
    while (!m_ended && ::IsWindow(dialog))
    {
        int quitCode = 0;
        if (!PumpMessage(&quitCode))
        {
            // WM_QUIT ends the program's loop, not only this one: it is posted again for the loop outside.
            PostQuitMessage(quitCode);
            m_result = -1;
            break;
        }
    }

    if (ownerDisabled)
        ::EnableWindow(owner, TRUE);
    // The owner takes the activation back before the dialog goes, so no other program's window gets it.
    if (owner && ::GetActiveWindow() == dialog)
        ::SetActiveWindow(owner);
    if (::IsWindow(dialog))
        ::DestroyWindow(dialog);
    return m_result;
}

void CDialog::EndDialog(INT_PTR result)
{
    m_result = result;
    m_ended = true;
    // Wakes the modal loop should it wait for a message.
    if (m_hWnd)
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::PreTranslateMessage(MSG* message)
{
    if (!m_hWnd || (message->hwnd != m_hWnd && !::IsChild(m_hWnd, message->hwnd)))
        return FALSE;
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST)
    {
        if (CWinApp* application = GetApplication();
            application && application->ProcessMessageFilter(MSGF_DIALOGBOX, message))
            return TRUE;
    }
    return ::IsDialogMessageW(m_hWnd, message);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG)
    {
        // The dialog manager's own initialisation first, as the system's dialogs do it.
        Default();
        *result = OnInitDialog();
        return true;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == 1)
    {
        if (LOWORD(wParam) == IDOK)
        {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL)
        {
            OnCancel();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}
