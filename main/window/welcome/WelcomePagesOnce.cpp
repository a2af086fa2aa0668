#include "main/window/welcome/WelcomePagesOnce.h"

#include "main/window/settings/DialogServices.h"
#include "main/window/welcome/WelcomeDlg.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>

namespace
{
// A decimal number; 0 for text that is not one.
int PageCount(const KvString& text)
{
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.GetString(), &end, 10);
    if (end == text.GetString() || value <= 0 || value > 1000)
        return 0;
    return static_cast<int>(value);
}
} // namespace

void ShowWelcomePagesOnce(CWnd* owner)
{
    const KvString type = ReadDialogInstallValue(L"install", L"welcometype", L"");
    if (type.IsEmpty())
        return;
    const int pages = PageCount(ReadDialogInstallValue(L"install", L"welcomepages", L"0"));
    if (pages > 0)
    {
        CWelcomeDlg welcome(pages, CString(type.GetString()), owner ? owner->GetSafeHwnd() : nullptr);
        if (welcome.HasPicture())
            (void)welcome.DoModal();
        else
            CrashHandlerTraceW(TraceLevel::kWarning, L"DLG ### WELCOME - no picture %ls",
                               welcome.GetPicturePath().GetString());
    }
    if (!WriteDialogInstallValue(L"install", L"welcometype", L""))
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### WELCOME - welcometype not cleared");
}
