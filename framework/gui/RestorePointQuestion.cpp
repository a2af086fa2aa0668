/*
 * Asks a localized two-button question and reports true only for the first button.
 */
#include "framework/gui/RestorePointQuestion.h"

#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoMessageBox.h"

bool AskGoOnWithoutRestorePoint(HWND owner, const CString& moduleName)
{
    const auto text = [&moduleName](const wchar_t* key) { return LoadLocalizedString(key, true, moduleName); };
    // The four texts are kept in locals so that the pointers passed to ShowMessageBox stay valid
    // until it returns.
    const CString message = text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_TEXT");
    const CString caption = text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_HEADLINE");
    const CString yes = text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_YES");
    const CString no = text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_NO");
    const int answer = ShowMessageBox(owner, message.GetString(), caption.GetString(), yes.GetString(), no.GetString());
    // The trace keeps the raw number, since every answer but the first button becomes the same
    // false.
    if (answer != CZoMessageBox::kResultButton1)
        CrashHandlerTraceW(TraceLevel::kInfo, L"no restore point, and the user chose to stop (answer %d)", answer);
    return answer == CZoMessageBox::kResultButton1;
}
