#include "tracker/classic/TraceBalloon.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <utility>

namespace tracker
{
namespace
{
constexpr UINT kIconId = 2977;
constexpr UINT kCallbackMessage = 0x87A1;
constexpr UINT kBalloonTimeoutMs = 10000;

// Copies at most capacity - 1 characters and always terminates: a long
// prepared value only shortens the balloon, the trace line keeps it whole.
template <size_t N> void CopyCut(wchar_t (&target)[N], const std::wstring& text)
{
    wcsncpy_s(target, text.c_str(), _TRUNCATE);
}

// The balloon's title and text for a hit; false for a kind that brings none of its own.
bool Describe(const TrackerHit& hit, const std::wstring& productName, std::wstring& title, std::wstring& text)
{
    switch (hit.type)
    {
    case HitType::Start:
        title = L"GA: Pageview";
        text = productName;
        return true;
    case HitType::Page:
        title = L"GA: Message";
        text = hit.page;
        return true;
    case HitType::Transaction:
        title = L"GA: Transaction";
        text = productName + L" - " + hit.value;
        return true;
    case HitType::Item:
        title = L"GA: Item";
        text = productName + L" - " + hit.value;
        return true;
    case HitType::Event:
        title = L"GA: Event";
        text = hit.category + L": " + hit.action + L" - " + hit.label + L" (" + hit.value + L")";
        return true;
    default:
        return false;
    }
}
} // namespace

TraceBalloon::TraceBalloon(NotifyIconCall notifyIcon) : m_notifyIcon(std::move(notifyIcon)) {}

TraceBalloon::~TraceBalloon()
{
    // A worker that ended in a crash never removed its icon.
    Remove();
}

NOTIFYICONDATAW TraceBalloon::IconData(UINT flags) const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = GetDesktopWindow();
    data.uID = kIconId;
    data.uFlags = flags;
    return data;
}

void TraceBalloon::Show()
{
    if (!m_notifyIcon || m_shown)
        return;
    NOTIFYICONDATAW data = IconData(NIF_ICON | NIF_MESSAGE);
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = LoadIconW(nullptr, IDI_INFORMATION);
    if (!m_notifyIcon(NIM_ADD, &data))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: the trace balloon's icon was not added (%lu)",
                           GetLastError());
        return;
    }
    m_shown = true;
    data.uVersion = NOTIFYICON_VERSION;
    (void)m_notifyIcon(NIM_SETVERSION, &data);
}

void TraceBalloon::Report(const TrackerHit& hit, const std::wstring& productName)
{
    std::wstring title;
    std::wstring text;
    if (Describe(hit, productName, title, text))
    {
        m_title = std::move(title);
        m_text = std::move(text);
    }
    // A custom variable as the very first request has nothing before it to show again.
    if (m_title.empty())
        return;
    CrashHandlerTraceW(TraceLevel::kInfo, L"%ls - %ls", m_title.c_str(), m_text.c_str());
    if (!m_shown)
        return;
    NOTIFYICONDATAW data = IconData(NIF_INFO);
    data.uTimeout = kBalloonTimeoutMs;
    data.dwInfoFlags = NIIF_INFO;
    CopyCut(data.szInfoTitle, m_title);
    CopyCut(data.szInfo, m_text);
    (void)m_notifyIcon(NIM_MODIFY, &data);
}

void TraceBalloon::Remove()
{
    if (!m_shown)
        return;
    m_shown = false;
    NOTIFYICONDATAW data = IconData(0);
    (void)m_notifyIcon(NIM_DELETE, &data);
}
} // namespace tracker
