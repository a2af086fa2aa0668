// Netboost.dll's module object, one per DLL, for the framework's entry points.
// The close-browsers questions (the module's and each cluster's) are the
// toolkit's box, owned by the host's window in front when it has one.
#include "modules/netboost/module/NetboostGuiModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "toolkit/controls/ZoMessageBox.h"

#include "foundation/paths/LocalizedTexts.h"

namespace
{
// A window of another process never owns the box: its input would be tied to ours.
HWND HostWindowInFront()
{
    HWND window = GetForegroundWindow();
    DWORD processId = 0;
    if (window != nullptr)
        GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId() ? window : nullptr;
}

bool AskOkCancel(const std::wstring& text, const std::wstring& caption)
{
    const CString ok = LoadLocalizedString(L"IDS_INTOPT_BTN_OK", true, netboost::kIdentifier);
    const CString cancel = LoadLocalizedString(L"IDS_INTOPT_BTN_CANCEL", true, netboost::kIdentifier);
    return ShowMessageBox(HostWindowInFront(), text.c_str(), caption.c_str(), ok.GetString(), cancel.GetString()) == 0;
}
} // namespace

IModule* NewModule()
{
    netboost::ModuleSeams seams;
    seams.askCloseBrowsers = AskOkCancel;
    netboost::SetCloseQuestion([] {
        return AskOkCancel(
            LoadLocalizedString(L"IDS_INTOPT_BROWSER_IS_RUNNING", true, netboost::kIdentifier).GetString(),
            LoadLocalizedString(L"IDS_INTOPT_TITLE", true, netboost::kIdentifier).GetString());
    });
    return ModuleInstance::Shared<netboost::CNetboostGuiModule>(seams);
}
