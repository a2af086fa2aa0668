/*
 * Finds another running copy of a program by its executable name and brings a window of a given
 * process to the front. The two steps are independent: the first yields a process id, the second
 * takes one and picks the window by a part of its title. The window is raised and restored first,
 * then measured and centred, and made the foreground window last.
 */
#include "main/app/ProcessWindows.h"

#include "foundation/system/ProcessSearch.h"
#include "foundation/system/ProcessWindowList.h"

#include <cwchar>

namespace
{
constexpr int kTitleChars = 500;

HWND FindWindowWithTitlePart(DWORD processId, const wchar_t* titlePart)
{
    for (HWND window : GetProcessTopLevelWindows(processId))
    {
        // One more than the limit leaves room for the terminating null, which GetWindowTextW
        // counts in its size.
        wchar_t title[kTitleChars + 1] = {};
        GetWindowTextW(window, title, kTitleChars + 1);
        if (wcsstr(title, titlePart))
            return window;
    }
    return nullptr;
}

// A window of another thread only takes the top and foreground from a thread
// that shares its input state.
class InputAttachment
{
  public:
    explicit InputAttachment(HWND window)
        : m_own(GetCurrentThreadId()), m_other(GetWindowThreadProcessId(window, nullptr)),
          m_attached(m_other != 0 && m_other != m_own && AttachThreadInput(m_own, m_other, TRUE))
    {
    }
    ~InputAttachment()
    {
        if (m_attached)
            AttachThreadInput(m_own, m_other, FALSE);
    }
    InputAttachment(const InputAttachment&) = delete;
    InputAttachment& operator=(const InputAttachment&) = delete;

  private:
    // The declaration order matters: m_attached is initialised from the two thread ids and must
    // stay behind them.
    DWORD m_own;
    DWORD m_other;
    bool m_attached;
};
} // namespace

long long FindOtherProcessId(const wchar_t* exeName)
{
    const DWORD self = GetCurrentProcessId();
    long long found = -1;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        if (CompareStringOrdinal(entry.szExeFile, -1, exeName, -1, TRUE) != CSTR_EQUAL)
            return true;
        // The own id is kept only as a fallback. With own id 40 and another copy 72, the snapshot
        // order 40, 72 goes on to 72, and 72, 40 stops at once.
        found = entry.th32ProcessID;
        return entry.th32ProcessID == self; // go on only past the own process
    });
    return found;
}

POINT CentredWindowPosition(const RECT& workArea, int width, int height)
{
    // In a work area of 1920 by 1040 a window of 800 by 600 goes to (560, 220).
    return POINT{(workArea.right - width) / 2, (workArea.bottom - height) / 2};
}

bool BringProcessWindowToFront(DWORD processId, const wchar_t* titlePart)
{
    // An empty title part is refused because wcsstr would find it in every title.
    if (processId == 0 || !titlePart || !*titlePart)
        return false;
    HWND window = FindWindowWithTitlePart(processId, titlePart);
    if (!window)
        return false;

    {
        const InputAttachment attachment(window);
        BringWindowToTop(window);
        // A minimised window is restored before it is measured below; otherwise GetWindowRect
        // would not give its normal size.
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    }
    RECT workArea{};
    RECT frame{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) && GetWindowRect(window, &frame))
    {
        const POINT position = CentredWindowPosition(workArea, frame.right - frame.left, frame.bottom - frame.top);
        SetWindowPos(window, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetForegroundWindow(window);
    return true;
}
