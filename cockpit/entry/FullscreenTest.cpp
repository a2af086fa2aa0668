/*
 * Decides from the foreground window and its parents whether a full-screen program is in front.
 * FactsOf gathers what Windows tells about each window, the rules turn that into a size, with 0
 * for not full-screen, and the window picked from the chain is traced to its process. When the
 * process or its image path cannot be found out, the answer is false, so messages are shown rather
 * than held back.
 */
#include "cockpit/entry/FullscreenTest.h"

#include "cockpit/rules/FullscreenRules.h"
#include "foundation/paths/HostFiles.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <shlobj.h>

namespace cockpit
{
namespace
{
constexpr DWORD kImageNameLength = 520;
constexpr int kTitleLength = 255;

FullscreenWindowFacts FactsOf(HWND window)
{
    FullscreenWindowFacts facts;
    facts.exists = window != nullptr;
    if (!facts.exists)
        return facts;
    facts.isDesktopOrShell =
        window == GetDesktopWindow() || window == GetShellWindow() || window == FindWindowW(L"Shell_TrayWnd", nullptr);
    facts.enabled = IsWindowEnabled(window) != FALSE;
    facts.visible = IsWindowVisible(window) != FALSE;
    // The window may close between two calls; a failed query then makes it count as missing.
    if (!GetWindowRect(window, &facts.windowRect))
        facts.exists = false;
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        facts.exists = false;
    facts.monitorRect = monitor.rcMonitor;
    facts.style = GetWindowLongW(window, GWL_STYLE);
    return facts;
}
} // namespace

bool IsFullscreenAppRunning()
{
    std::vector<HWND> chain{GetForegroundWindow()};
    std::vector<int> sizes{FullscreenWindowSize(FactsOf(chain.back()))};
    // Parents are walked even if the foreground window already has a size; the first parent with
    // one ends the walk. Both vectors grow together, so decidingIndex, found from sizes, also fits
    // chain.
    for (HWND parent = chain.back() != nullptr ? GetParent(chain.back()) : nullptr; parent != nullptr;
         parent = GetParent(parent))
    {
        chain.push_back(parent);
        sizes.push_back(FullscreenWindowSize(FactsOf(parent)));
        if (sizes.back() != 0)
            break;
    }
    const FullscreenChainResult decision = DecideFullscreenChain(sizes);
    if (decision.size == 0)
        return false;
    const HWND window = chain[decision.decidingIndex];
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return false;
    // The limited right is enough for the image path and is granted for more processes than the
    // full query right.
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    wchar_t image[kImageNameLength] = {};
    DWORD length = kImageNameLength;
    if (!QueryFullProcessImageNameW(process.Get(), 0, image, &length))
        return false;
    const std::vector<std::wstring> systemFolders{GetSpecialFolder(CSIDL_WINDOWS).GetString(),
                                                  GetSpecialFolder(CSIDL_SYSTEM).GetString(),
                                                  GetSpecialFolder(CSIDL_SYSTEMX86).GetString()};
    if (IsImageBelowSystemFolder(image, systemFolders))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### IsFullscreenAppRunning ### IGNORE: %ls", image);
        return false;
    }
    wchar_t title[kTitleLength + 1] = {};
    GetWindowTextW(window, title, kTitleLength);
    CrashHandlerTraceW(TraceLevel::kError, L"CP ### IsFullscreenAppRunning ### Window: %ls (Process: %ls - %lu)", title,
                       image, processId);
    return true;
}
} // namespace cockpit
