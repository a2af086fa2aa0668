/*
 * Reads and writes one on-or-off value through the dialog services.
 */
#include "main/window/report/ReportDlgSetting.h"

#include "main/window/settings/DialogServices.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kValueName[] = L"REPORTDLG";
}

bool IsReportDialogEnabled()
{
    const DialogServices& services = GetDialogServices();
    // With no reader the dialog counts as on, the same default the reader is given.
    return services.readSetting ? services.readSetting(kValueName, true) : true;
}

bool SetReportDialogEnabled(bool enabled)
{
    const DialogServices& services = GetDialogServices();
    // A missing writer counts as a failed write.
    if (services.writeSetting && services.writeSetting(kValueName, enabled))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"REPORTDLG ### The value REPORTDLG=%d was not stored", enabled ? 1 : 0);
    return false;
}
