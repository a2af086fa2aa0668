#include "platform/Dialog.h"

#include "outside/crashhandler/include/CrashHandler.h"

CDialog::CDialog(UINT templateId, HWND parent, HINSTANCE resources)
    : m_templateId(templateId), m_parent(parent), m_resources(resources)
{
}

INT_PTR CDialog::DoModal()
{
    return DialogBoxParamW(m_resources ? m_resources : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId),
                           m_parent, DialogProc, reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT_PTR result)
{
    if (m_hWnd)
        ::EndDialog(m_hWnd, result);
}

void CDialog::SetMessageResult(LRESULT result)
{
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            OnOK();
        else if (LOWORD(wParam) == IDCANCEL)
            OnCancel();
        else
            return FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        if (auto* self = reinterpret_cast<CDialog*>(lParam); self && !self->m_hWnd)
            self->Bind(window);
    }
    // Messages before WM_INITDIALOG (WM_SETFONT) go to the dialog manager.
    auto* self = static_cast<CDialog*>(FromHandlePermanent(window));
    if (!self)
        return FALSE;

    INT_PTR result = FALSE;
    try
    {
        result = self->WindowProc(message, wParam, lParam);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### message 0x%04X failed", message);
        result = FALSE;
    }
    if (message == WM_NCDESTROY)
    {
        self->Unbind();
        try
        {
            self->PostNcDestroy();
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### cleanup after destruction failed");
        }
    }
    return result;
}
