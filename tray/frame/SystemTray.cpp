#include "tray/frame/SystemTray.h"

#include "tray/frame/HiddenWindowClass.h"

#include <shellapi.h>

#include <cwchar>

namespace
{
constexpr const wchar_t* kWindowClass = L"CSystemTray";
} // namespace

CSystemTray::CSystemTray()
{
    m_data.cbSize = sizeof m_data;
}

CSystemTray::~CSystemTray()
{
    DestroyWindow();
}

bool CSystemTray::EnsureWindow()
{
    if (GetSafeHwnd() != nullptr)
        return true;
    RegisterHiddenWindowClass(kWindowClass);
    return CreateEx(0, kWindowClass, L"", WS_POPUP, RECT{}, nullptr);
}

bool CSystemTray::Create(CWnd* parent, UINT callbackMessage, const wchar_t* tooltip, HICON icon, UINT id,
                         bool startHidden)
{
    if (!EnsureWindow())
        return false;
    m_data.hWnd = parent != nullptr && parent->GetSafeHwnd() != nullptr ? parent->GetSafeHwnd() : GetSafeHwnd();
    m_data.uID = id;
    m_data.uCallbackMessage = callbackMessage;
    m_data.hIcon = icon;
    m_data.uFlags = NIF_ICON | NIF_MESSAGE;
    if (tooltip != nullptr && *tooltip != L'\0')
    {
        wcsncpy_s(m_data.szTip, tooltip, kTooltipChars - 1);
        m_data.uFlags |= NIF_TIP;
    }
    m_hidden = startHidden;
    if (startHidden)
    {
        m_data.uFlags |= NIF_STATE;
        m_data.dwState = NIS_HIDDEN;
        m_data.dwStateMask = NIS_HIDDEN;
    }
    const bool failed = !Shell_NotifyIconW(NIM_ADD, &m_data);
    m_removed = failed;
    m_hidden = failed || startHidden;
    m_addPending = failed;
    return !failed;
}

bool CSystemTray::RemoveIcon()
{
    m_addPending = false;
    if (m_removed)
        return true;
    const UINT flags = m_data.uFlags;
    m_data.uFlags = 0;
    if (Shell_NotifyIconW(NIM_DELETE, &m_data))
    {
        m_hidden = true;
        m_removed = true;
    }
    m_data.uFlags = flags;
    return m_removed;
}

bool CSystemTray::SetIcon(UINT resourceId)
{
    if (resourceId == 0)
        return false;
    HICON icon = nullptr;
    if (const auto cached = m_iconCache.find(resourceId); cached != m_iconCache.end())
    {
        icon = cached->second;
    }
    else
    {
        icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        if (icon == nullptr)
            return false;
        m_iconCache[resourceId] = icon;
    }
    m_data.hIcon = icon;
    m_data.uFlags |= NIF_ICON;
    // A hidden or removed icon keeps the picture for when it is shown.
    if (m_hidden || m_removed)
        return true;
    const UINT flags = m_data.uFlags;
    m_data.uFlags = NIF_ICON;
    const bool changed = Shell_NotifyIconW(NIM_MODIFY, &m_data);
    m_data.uFlags = flags;
    return changed;
}

bool CSystemTray::DestroyWindow()
{
    RemoveIcon();
    for (auto& [id, icon] : m_iconCache)
        DestroyIcon(icon);
    m_iconCache.clear();
    m_data.hIcon = nullptr;
    return GetSafeHwnd() != nullptr ? CWnd::DestroyWindow() : true;
}
