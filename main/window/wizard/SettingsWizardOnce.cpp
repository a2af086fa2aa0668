/*
 * Reads the stored flag, runs the modal wizard if it is unset and then stores it, so later calls
 * return false without a dialog.
 */
#include "main/window/wizard/SettingsWizardOnce.h"

#include "main/window/settings/DialogServices.h"
#include "main/window/wizard/SettingsWizardDlg.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kShownValue[] = L"SETTINGSWIZARD_SHOWN";
} // namespace

bool ShowSettingsWizardOnce(CWnd* owner)
{
    const DialogServices& services = GetDialogServices();
    if (services.readSetting(kShownValue, false))
        return false;
    CSettingsWizardDlg wizard(owner);
    const INT_PTR result = wizard.DoModal();
    // A failed write is only traced; the flag then stays unset.
    if (!services.writeSetting(kShownValue, true))
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### SETTINGSWIZARD - %ls not written", kShownValue);
    return result == IDOK;
}
